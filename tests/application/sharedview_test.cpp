/*
 * Checks the decisions and texts of SharedView by calling its functions directly with plain
 * values, so no session or open project is needed. The first tests cover transforms, slot names,
 * markup and colour text, each as input against exact output. The last one fills a
 * ProjectFollowInput, passes it to DecideProjectFollow and reads back the action and paths, so the
 * choice can be tested without opening a project. The tests share no state and can run in any
 * order.
 */
#include "application/frame/sharedview.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include <glm/mat4x4.hpp>

#include "application/frame/qvapplication.h"

namespace {

TEST(SharedViewTest, OnlyFiniteNonZeroTransformsAreUsable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    glm::mat4 withNaN(1.0f);
    // One bad element is enough to refuse a matrix. glm indexes by column first, so this is the y
    // part of the translation.
    withNaN[3][1] = nan;
    glm::mat4 withInf(1.0f);
    withInf[0][0] = inf;
    glm::mat4 translation(1.0f);
    translation[3] = glm::vec4(1, 2, 3, 1);
    glm::mat4 single(0.0f);
    // A single tiny element still counts as non-zero: 1e-30 is far above the smallest normal
    // float, so a check with a tolerance around zero would wrongly refuse this matrix.
    single[2][3] = 1e-30f;
    const struct {
        glm::mat4 m;
        bool usable;
    } table[] = {{glm::mat4(0.0f), false}, {withNaN, false},    {withInf, false},
                 {glm::mat4(1.0f), true},  {translation, true}, {single, true}};
    // The printed index tells which table row failed, since both sides of the comparison are only
    // true or false.
    for (size_t i = 0; i < std::size(table); ++i) EXPECT_EQ(SharedView::IsUsableTransform(table[i].m), table[i].usable) << i;
}

TEST(SharedViewTest, ShortNameListsGiveEmptyNames) {
    const std::vector<std::string> names = {"ann", "bob"};
    EXPECT_EQ(SharedView::NameForSlot(names, 1), "bob");
    // With two names, slot 1 is the last valid index and slot 2 the first past the end. Slots
    // beyond the list, negative slots and an empty list must give an empty string and never index
    // the vector.
    EXPECT_EQ(SharedView::NameForSlot(names, 2), "");
    EXPECT_EQ(SharedView::NameForSlot(names, 31), "");
    EXPECT_EQ(SharedView::NameForSlot(names, -1), "");
    EXPECT_EQ(SharedView::NameForSlot({}, 0), "");
}

TEST(SharedViewTest, NamesAreEscapedBeforeEnteringMarkup) {
    EXPECT_EQ(SharedView::EscapeMarkup("plain name"), "plain name");
    // Angle brackets become the look-alike characters U+2039 and U+203A, three bytes each in
    // UTF-8. The literal is split before the b because b is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(SharedView::EscapeMarkup("<b>x</b>"), "\xE2\x80\xB9" "b\xE2\x80\xBAx\xE2\x80\xB9/b\xE2\x80\xBA");
    // Newline, tab and the delete character each turn into one space, so the text keeps its length
    // and stays on one line.
    EXPECT_EQ(SharedView::EscapeMarkup("a\nb\tc\x7f"), "a b c ");
    EXPECT_EQ(SharedView::EscapeMarkup("%s%n"), "%s%n");  // printf-like text is harmless: lines are passed as data
    // Bytes of 0x80 and above pass unchanged; treating them as control characters would break
    // UTF-8 names.
    EXPECT_EQ(SharedView::EscapeMarkup("J\xC3\xBCrgen"), "J\xC3\xBCrgen");

    // The room line cuts at 24 characters (not bytes) and keeps the markup closed.
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    // The colour arrives as ARGB and is written as RGBA, so 0xff102030 becomes 102030ff. Of the 30
    // letters the first 24, a to x, remain, followed by a space before the closing tags.
    EXPECT_EQ(SharedView::UserRoomLine(static_cast<int32_t>(0xff102030), thirty),
              "<b><c#102030ff>abcdefghijklmnopqrstuvwx </c></b>");
    std::string wide;
    for (int i = 0; i < 30; ++i) wide += "\xC3\xBC";
    // Thirty two-byte characters are 60 bytes; 24 of them make 48. A cut by bytes would leave only
    // 12 characters.
    EXPECT_EQ(SharedView::FirstCharacters(wide, 24).size(), 48u);
    // This name has exactly 24 characters, so nothing is cut although each escaped bracket takes
    // three bytes. None of its tags survive, and the only real markup is the pair the line adds
    // itself.
    EXPECT_EQ(SharedView::UserRoomLine(0, "</c></b><c#FF0000FF>evil"),
              "<b><c#00000000>\xE2\x80\xB9/c\xE2\x80\xBA\xE2\x80\xB9/b\xE2\x80\xBA\xE2\x80\xB9" "c#FF0000FF\xE2\x80\xBA"
              "evil </c></b>");

    // An empty second text leaves out the n element altogether instead of writing an empty one.
    EXPECT_EQ(SharedView::UserLabelText("ann", ""), "<b>ann</b>");
    EXPECT_EQ(SharedView::UserLabelText("ann", "lab <n>"), "<b>ann</b><n>lab \xE2\x80\xB9n\xE2\x80\xBA");
}

TEST(SharedViewTest, ColoursBecomeRgbaHexText) {
    // The alpha byte 0a moves from the front to the end, and each byte keeps its leading zero, so
    // the text has eight digits.
    EXPECT_EQ(argbInt2rgbaHexStr(static_cast<int>(0x0a0b0c0d)), "0b0c0d0a");
    EXPECT_EQ(argbInt2rgbaHexStr(static_cast<int>(0xff102030)), "102030ff");
    EXPECT_EQ(argbInt2rgbaHexStr(0), "00000000");
    EXPECT_EQ(argbInt2rgbaHexStr(-1), "ffffffff");
    EXPECT_EQ(GetBuildNumber(), -1);
}

TEST(SharedViewTest, FollowingSharedProjectNames) {
    const std::map<std::string, std::string> library = {{"brain", "/lib/brain.qvg"}, {"cells", "/lib/cells.qvg"}};
    // A null open name means that no project is open, which the input stores as a flag separate
    // from the name. The lookup refers to the map above, so an input must not outlive it.
    auto input = [&](std::string main, std::string attached, const char* open, const char* openAttached) {
        SharedView::ProjectFollowInput in;
        in.sharedMain = std::move(main);
        in.sharedAttached = std::move(attached);
        in.hasOpenProject = open != nullptr;
        in.openName = open ? open : "";
        in.hasAttachedProject = openAttached != nullptr;
        in.attachedName = openAttached ? openAttached : "";
        in.libraryPath = [&](const std::string& name) {
            const auto found = library.find(name);
            // An empty path is how the lookup reports an unknown name.
            return found == library.end() ? std::string() : found->second;
        };
        in.placeholderMain = "/data/empty.qvg";
        in.placeholderAttached = "/data/empty2.qvg";
        return in;
    };
    using A = SharedView::ProjectFollow;
    // The none marker with nothing open: nothing happens.
    EXPECT_EQ(SharedView::DecideProjectFollow(input("\n", "", nullptr, nullptr)).action, A::Nothing);
    // The same project already open: nothing.
    EXPECT_EQ(SharedView::DecideProjectFollow(input("brain", "", "brain", nullptr)).action, A::Nothing);
    // A known project: close, then open it by its library path.
    A known = SharedView::DecideProjectFollow(input("brain", "cells", nullptr, nullptr));
    EXPECT_EQ(known.action, A::Open);
    EXPECT_EQ(known.mainPath, "/lib/brain.qvg");
    EXPECT_EQ(known.attachedPath, "/lib/cells.qvg");
    EXPECT_FALSE(known.placeholders);
    // A name the library lacks (or one that looks like a path) is never used as a path: the
    // placeholders open, the attached one only when the attached name is known.
    for (const char* unknown : {"missing", "../../etc/passwd", "/lib/brain.qvg"}) {
        A placeholder = SharedView::DecideProjectFollow(input(unknown, "cells", "brain", nullptr));
        EXPECT_EQ(placeholder.action, A::Open) << unknown;
        EXPECT_TRUE(placeholder.placeholders) << unknown;
        EXPECT_EQ(placeholder.mainPath, "/data/empty.qvg") << unknown;
        // The attached name is known here, yet its library path is not used: once the main name is
        // unknown, both projects come from the placeholders.
        EXPECT_EQ(placeholder.attachedPath, "/data/empty2.qvg") << unknown;
    }
    A noAttached = SharedView::DecideProjectFollow(input("missing", "", nullptr, nullptr));
    EXPECT_TRUE(noAttached.placeholders);
    EXPECT_EQ(noAttached.attachedPath, "");
    // The none marker while a project is open: close only.
    A closeOnly = SharedView::DecideProjectFollow(input("\n", "", "brain", nullptr));
    EXPECT_EQ(closeOnly.action, A::Close);
    EXPECT_TRUE(closeOnly.mainPath.empty());
    // An empty shared name closes the open project unless a narration plays.
    EXPECT_EQ(SharedView::DecideProjectFollow(input("", "", "brain", nullptr)).action, A::Close);
    SharedView::ProjectFollowInput playing = input("", "", "brain", nullptr);
    playing.narrationPlaying = true;
    // Only the narration flag differs from the check before, which gave Close.
    EXPECT_EQ(SharedView::DecideProjectFollow(playing).action, A::Nothing);
}

}  // namespace
