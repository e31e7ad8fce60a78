/*
 * Runs the file dialog against a scripted host, a dialog handler that returns a prepared path and
 * answer and keeps the request it was given. The tests check what the dialog asks for, which
 * answers it accepts, and that a refused answer yields no path. The handler is installed globally,
 * so each one is removed again before the next is set.
 */
#include "kzframework/kzfiledialog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/dialogs.h"
#include "support/testsupport.h"

namespace {

// Installs a handler for the test's lifetime and records what it was asked.
struct ScopedFileAnswer {
    Platform::DialogRequest asked;
    int calls = 0;
    ScopedFileAnswer(std::string path, int answer) {
        // The handler captures this, so the object must stay in place while installed; path and
        // answer are captured by value.
        Platform::SetDialogHandler([this, path, answer](const Platform::DialogRequest& request) {
            asked = request;
            // The pointer refers to the caller's storage, which may be gone when a test reads the
            // copy.
            asked.chosenPath = nullptr;
            ++calls;
            // The path is written even for a cancelling answer, so the dialog has to go by the
            // answer too.
            if (request.chosenPath) *request.chosenPath = path;
            return answer;
        });
    }
    ~ScopedFileAnswer() { Platform::SetDialogHandler(nullptr); }
};

}  // namespace

TEST(FileDialogTest, WithoutAHostNoFileIsChosen) {
    FileDialog dialog;
    dialog.Show("Project file (*.json)|*.json|", false);
    EXPECT_FALSE(dialog.IsAccepted());
    EXPECT_EQ(dialog.GetPath(), "");
    std::string path = "earlier.json";
    EXPECT_FALSE(ChooseProjectJsonFile(path));
    EXPECT_EQ(path, "earlier.json");
}

TEST(FileDialogTest, TheHostSeesTheFileTypesAndChoosesAFile) {
    QvTest::ScratchDir dir;
    const std::string file = (dir / "project.json").string();
    std::ofstream(file) << "{}";
    ScopedFileAnswer host(file, 1);
    FileDialog dialog;
    // The filter alternates label and pattern, each ended by a bar, so these four fields give two
    // pairs.
    dialog.Show("Images (*.tif)|*.tif|Everything|*.*|", true);
    EXPECT_EQ(host.asked.kind, Platform::DialogKind::SaveFile);
    EXPECT_EQ(host.asked.title, "Save dialog");
    ASSERT_EQ(host.asked.fileTypes.size(), 2u);
    EXPECT_EQ(host.asked.fileTypes[0], std::make_pair(std::string("Images (*.tif)"), std::string("*.tif")));
    EXPECT_EQ(host.asked.fileTypes[1], std::make_pair(std::string("Everything"), std::string("*.*")));
    EXPECT_EQ(host.asked.fileTypeIndex, 1);
    EXPECT_TRUE(dialog.IsAccepted());

    std::string path = "earlier.json";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ChooseProjectJsonFile(path));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Opening file: " + file + "\n");
    EXPECT_EQ(path, file);
    EXPECT_EQ(host.asked.kind, Platform::DialogKind::OpenFile);
    EXPECT_EQ(host.asked.title, "Open dialog");
    ASSERT_EQ(host.asked.fileTypes.size(), 1u);
    EXPECT_EQ(host.asked.fileTypes[0].second, "*.json");
}

TEST(FileDialogTest, CancelledOrImpossibleAnswersAreNotAccepted) {
    QvTest::ScratchDir dir;
    // a.json exists, so the first two cases fail by their answers 0 and -1; the other four answer
    // 1 and fail by their path.
    const struct {
        const char* name;
        std::string path;
        int answer;
        bool save;
    } cases[] = {
        {"cancel", (dir / "a.json").string(), 0, false},
        {"escape", (dir / "a.json").string(), -1, false},
        {"missing file", (dir / "missing.json").string(), 1, false},
        {"missing folder", (dir / "nowhere" / "a.json").string(), 1, true},
        {"empty", "", 1, true},
        {"too long", std::string(3000, 'a'), 1, true},
    };
    std::ofstream(dir / "a.json") << "{}";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFileAnswer host(c.path, c.answer);
        FileDialog dialog;
        dialog.Show("Project file (*.json)|*.json|", c.save);
        EXPECT_FALSE(dialog.IsAccepted());
        EXPECT_EQ(dialog.GetPath(), "");
    }
    // An over-long filter is cut, not overrun.
    ScopedFileAnswer host("", 0);
    FileDialog dialog;
    // The first label alone is 5000 characters, so the cut leaves no complete pair: the host is
    // still asked once, with an empty type list.
    dialog.Show(std::string(5000, 'x') + "|*.x|", false);
    EXPECT_EQ(host.calls, 1);
    EXPECT_TRUE(host.asked.fileTypes.empty());
}
