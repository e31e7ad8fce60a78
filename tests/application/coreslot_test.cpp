// A slot's published field is what a service built over Core's live handle reads: it must
// never show an object before its constructor has finished or after its destructor began.
#include <gtest/gtest.h>

#include "application/core/core.h"
#include "application/core/coreslot.h"

namespace {

struct Watched;
Watched** s_field = nullptr;
Watched* s_seenInConstructor = reinterpret_cast<Watched*>(1);
Watched* s_seenInDestructor = reinterpret_cast<Watched*>(1);

struct Watched {
    Watched() { s_seenInConstructor = *s_field; }
    ~Watched() { s_seenInDestructor = *s_field; }
};

TEST(CoreSlotTest, APublishedFieldHoldsTheObjectOnlyBetweenItsConstructionAndDestruction) {
    Watched* field = reinterpret_cast<Watched*>(2);
    s_field = &field;
    {
        CoreSlot<Watched> slot;
        slot.PublishTo(&field);
        EXPECT_EQ(field, nullptr) << "an empty slot publishes null";
        Watched* first = slot.Create();
        EXPECT_EQ(s_seenInConstructor, nullptr);
        EXPECT_EQ(field, first);
        // A second Create destroys the first object before the next one is made.
        Watched* second = slot.Create();
        EXPECT_EQ(s_seenInDestructor, nullptr);
        EXPECT_EQ(s_seenInConstructor, nullptr);
        EXPECT_EQ(field, second);
        s_seenInDestructor = reinterpret_cast<Watched*>(1);
        slot.Reset();
        EXPECT_EQ(s_seenInDestructor, nullptr);
        EXPECT_EQ(field, nullptr);
        slot.Create();
    }
    // The slot's own end destroys the object and clears the field first.
    EXPECT_EQ(s_seenInDestructor, nullptr);
    EXPECT_EQ(field, nullptr);
    s_field = nullptr;
}

// The live handle answers as Core's getters do, and a copy taken from it is the same set.
TEST(CoreSlotTest, CoresLiveHandleAnswersAsItsGetters) {
    Core core;
    const SessionObjects live = core.Objects();
    EXPECT_EQ(live.volumeLibrary, core.GetVolumeLibrary());
    EXPECT_NE(live.volumeLibrary, nullptr);
    EXPECT_EQ(live.cards, core.GetCardManager());
    EXPECT_EQ(live.camera, nullptr) << "a Core without a window has no camera";
    EXPECT_EQ(core.Live().projects, &core.GetOpenProjects());
    EXPECT_EQ(live.settings, &core.GetSettings());
    const SessionObjects copy = core.Objects();
    EXPECT_EQ(copy.volumeLibrary, live.volumeLibrary);
    EXPECT_EQ(copy.projects, live.projects);
}

}  // namespace
