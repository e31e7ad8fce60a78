// An object handed to a service later, in Core's completion step: the service sees it once Core
// has made every object, and never after it goes, even when the service outlives Core.
#include <gtest/gtest.h>

#include "application/core/core.h"
#include "projects/projectsession.h"

namespace {

TEST(LaterObjectTest, ACellReadsItsObjectOnceHandedAndNullBeforeTheObjectGoes) {
    LaterObject<VolumeLibrary> kept;
    VolumeLibrary* library = nullptr;
    {
        Core core;
        library = core.Objects().volumeLibrary;
        ASSERT_NE(library, nullptr);
        kept = core.HandLater(&SessionObjects::volumeLibrary);
        EXPECT_EQ(kept.Get(), library) << "a cell handed after the completion step reads its object at once";
        // A copy shares the cell: the service and its copies see the same object.
        const LaterObject<VolumeLibrary> copy = kept;
        EXPECT_EQ(static_cast<VolumeLibrary*>(copy), library);
        // Cells of services already gone do not keep Core from handing the others theirs.
        for (int i = 0; i < 200; ++i) (void)core.HandLater(&SessionObjects::cards);
        EXPECT_EQ(kept.Get(), library);
    }
    EXPECT_EQ(kept.Get(), nullptr) << "a service that outlives Core must not point at its library";
}

// The projects' session is made before every other object; without a window it is handed the
// libraries in the completion step all the same, as the project code asks it for them.
TEST(LaterObjectTest, TheProjectSessionOfACoreWithoutAWindowIsHandedItsLibrary) {
    Core core;
    ProjectSession* session = core.GetProjectSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->GetVolumeLibrary(), core.Objects().volumeLibrary);
    EXPECT_EQ(session->GetCamera(), nullptr) << "a Core without a window has no camera";
}

}  // namespace
