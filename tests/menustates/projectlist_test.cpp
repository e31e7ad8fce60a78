// The project list without a GUI: what one library folder shows, in which order, where the
// cards sit, the alphabet index, where a letter scrolls and which letter a position lights.
#include <gtest/gtest.h>

#include <cmath>

#include "menustates/projectlist.h"

namespace projectlisttest {

using Entry = VolumeLibrary::LibraryEntry;

// The folder is the library path with backslashes between elements, and "" puts the project at the
// root. The type keeps its default unless a test sets it afterwards.
Entry Project(const std::string& name, const std::string& folder = "", const std::string& notes = "") {
    Entry e;
    e.name = name;
    e.path = "/data/" + name + ".qvg";
    e.displayPath = folder;
    e.notes = notes;
    return e;
}

// Joins the names with single spaces, so one string comparison checks both content and order; an
// empty list gives "".
std::string Names(const std::vector<ProjectListEntry>& entries) {
    std::string text;
    for (const ProjectListEntry& e : entries) text += (text.empty() ? "" : " ") + e.name;
    return text;
}

// The library of the examples: folders B and a, projects zeta, Alpha and 10x.
ProjectList::Source Example() {
    ProjectList::Source source;
    source.folders = {"B", "a"};
    source.entries = {Project("zeta"), Project("Alpha"), Project("10x")};
    return source;
}

// The second argument of Sort is 0 for ascending and 1 for descending. Descending reverses each
// group by itself, so folders stay in front. Only the pair a and B tells caseless order from byte
// order, which would put B first.
TEST(ProjectList, FoldersComeFirstAndNamesSortWithoutCaseBothWays) {
    std::vector<ProjectListEntry> entries = ProjectList::Collect(Example(), {});
    ProjectList::Sort(entries, 0);
    EXPECT_EQ(Names(entries), "a B 10x Alpha zeta");
    ProjectList::Sort(entries, 1);
    EXPECT_EQ(Names(entries), "B a zeta Alpha 10x");
    // Synced folders sort with the plain ones.
    ProjectList::Source source = Example();
    source.syncedFolders = {"Cloud"};
    entries = ProjectList::Collect(source, {});
    ProjectList::Sort(entries, 0);
    EXPECT_EQ(Names(entries), "a B Cloud 10x Alpha zeta");
    // The name alone would not show that the entry kept its kind through collecting and sorting.
    EXPECT_EQ(entries[2].kind, ProjectListEntry::k_syncedFolder);
}

TEST(ProjectList, AFolderShowsItsOwnFoldersAndProjectsOnly) {
    ProjectList::Source source;
    // The list is flat: each nested folder has its own element with its full path, and Collect has
    // to pick the direct children of the current one.
    source.folders = {"Lab", "Lab\\2020", "Lab\\2020\\May", "Other"};
    source.entries = {Project("top"), Project("inLab", "Lab"), Project("in2020", "Lab\\2020"), Project("deep", "Lab\\2020\\May")};
    source.entries[1].type = Entry::SPARSE;
    const struct {
        std::string folder;
        std::string shown;
    } cases[] = {
        {"", "Lab Other top"},
        {"Lab", "2020 inLab"},
        {"Lab\\2020", "May in2020"},
        {"Lab\\2020\\May", "deep"},
        {"Nowhere", ""},
    };
    // A folder card is named by the last element of its path: inside "Lab", "Lab\\2020" shows as
    // 2020, while May and deep lie one level lower and stay out. An unknown folder gives an empty
    // list.
    for (const auto& c : cases) {
        ProjectList::Filter filter;
        filter.currentFolder = c.folder;
        std::vector<ProjectListEntry> entries = ProjectList::Collect(source, filter);
        ProjectList::Sort(entries, 0);
        EXPECT_EQ(Names(entries), c.shown) << c.folder;
    }
    ProjectList::Filter lab;
    lab.currentFolder = "Lab";
    // There is no Sort here, so the indexes below rely on Collect itself putting folders before
    // projects.
    const std::vector<ProjectListEntry> inLab = ProjectList::Collect(source, lab);
    ASSERT_EQ(inLab.size(), 2u);
    EXPECT_EQ(inLab[0].path, "Lab\\2020") << "a folder's card carries its whole library path";
    EXPECT_EQ(inLab[1].kind, ProjectListEntry::k_sparse);
    // Folder paths step up and down element by element.
    EXPECT_EQ(ProjectList::JoinFolder(ProjectList::JoinFolder("", "Lab"), "2020"), "Lab\\2020");
    // The parent of a top-level folder is "", the same value that stands for the root in
    // JoinFolder and in the filter.
    EXPECT_EQ(ProjectList::ParentFolder(ProjectList::ParentFolder("Lab\\2020")), "");
}

TEST(ProjectList, ExhibitModeListsProjectsWhoseNotesHoldAKeyword) {
    ProjectList::Source source;
    // A keyword may stand anywhere in the notes. Project d has none, so in exhibit mode it appears
    // only where a keyword is empty, because an empty string is found in any text.
    source.entries = {Project("a", "", "a demo file"), Project("b", "", "for the show"), Project("c", "", "private"),
                      Project("d", "", "")};
    const struct {
        const char* keywords;
        bool exhibit;
        const char* shown;
    } cases[] = {
        {"demo,show", true, "a b"},
        {"demo,show", false, "a b c d"},
        {"", true, "a b c d"},           // one empty keyword lets everything through
        {"demo,,show", true, "a b c d"},  // so does an empty piece
        {"Demo", true, ""},              // case-sensitive
    };
    for (const auto& c : cases) {
        ProjectList::Filter filter;
        filter.exhibitMode = c.exhibit;
        filter.keywords = ProjectList::SplitKeywords(c.keywords);
        std::vector<ProjectListEntry> entries = ProjectList::Collect(source, filter);
        ProjectList::Sort(entries, 0);
        EXPECT_EQ(Names(entries), c.shown) << c.keywords << (c.exhibit ? " exhibit" : "");
    }
}

TEST(ProjectList, ListRowsGiveTheAlphabetIndexAndHiddenEntriesTakeNoRow) {
    std::vector<ProjectListEntry> entries = ProjectList::Collect(Example(), {});
    ProjectList::Sort(entries, 0);
    // Rows are 85 apart starting at 0: a, B, 10x, Alpha and zeta lie at 0, 85, 170, 255 and 340.
    // The folders take rows but give no keys, so "A" points at Alpha and not at folder a.
    const ProjectList::Placement list = ProjectList::Place(entries, ProjectList::ListLayout(), nullptr, 0.0f);
    const std::map<std::string, float> expected{{"#", 170.0f}, {"A", 255.0f}, {"Z", 340.0f}, {"^", 0.0f}};
    EXPECT_EQ(list.letterOffsets, expected);
    EXPECT_EQ(list.scrollLength, 5 * 85.0f);

    // A missing project takes no row, no key and no count; a name starting with "_" has its
    // key; bytes of 128 and more have none.
    entries.push_back({ProjectListEntry::k_dense, "_under", "/u.qvg"});
    // The first byte is 0xC3, so this name gets a row but no key. The hex escape ends at the t
    // because that is no hex digit; a letter from a to f there would be read as part of it.
    entries.push_back({ProjectListEntry::k_dense, "\xc3\x89tude", "/e.qvg"});
    entries.push_back({ProjectListEntry::k_dense, "gone", "/gone.qvg"});
    // Place follows the given order, so the appended entries must be sorted in first. Names
    // compare upper-cased, which puts "_" after Z: the visible order is a, B, 10x, Alpha, zeta,
    // _under, Étude. The hidden "gone" falls between Alpha and zeta and must not push _under off
    // row 5.
    ProjectList::Sort(entries, 0);
    const ProjectList::Placement hidden = ProjectList::Place(
        entries, ProjectList::ListLayout(), [](const ProjectListEntry& e) { return e.name == "gone"; }, 0.0f);
    EXPECT_EQ(hidden.cards.size(), 7u);
    EXPECT_EQ(hidden.letterOffsets.count("G"), 0u);
    EXPECT_EQ(hidden.letterOffsets.at("_"), 5 * 85.0f);
    EXPECT_EQ(hidden.letterOffsets.size(), 5u) << "#, A, Z, _ and ^";
    EXPECT_EQ(hidden.scrollLength, 7 * 85.0f);
}

TEST(ProjectList, GridColumnsAndStepsFollowTheViewWidth) {
    // A column needs 250 of view width and gives a step of 200. At 1100, four columns fit and 100
    // is spare, which is 80 in step units; over three gaps that adds 26.66667 to the step.
    const struct {
        float width;
        int columns;
        float step;
    } cases[] = {
        {1000.0f, 4, 200.0f},
        {500.0f, 2, 200.0f},
        {1250.0f, 5, 200.0f},
        {1100.0f, 4, 226.66667f},  // the spare width goes into the gaps
        {150.0f, 1, 200.0f},       // one column: no gap to divide by
        {250.0f, 1, 200.0f},       // exactly one cell wide
        {0.0f, 1, 200.0f},
        {NAN, 1, 200.0f},
    };
    for (const auto& c : cases) {
        const ProjectList::Layout layout = ProjectList::GridLayout(c.width);
        EXPECT_EQ(layout.columns, c.columns) << c.width;
        // A NaN step would fail here too, since no comparison with NaN is true.
        EXPECT_NEAR(layout.step, c.step, 1e-3) << c.width;
        EXPECT_EQ(layout.firstRow, 50.0f);
    }
}

TEST(ProjectList, OneGridColumnPutsEveryCardOnItsOwnRowWithAFiniteScrollLength) {
    std::vector<ProjectListEntry> entries = ProjectList::Collect(Example(), {});
    ProjectList::Sort(entries, 0);
    // With one column there are no gaps, so dividing the spare width by columns minus one would
    // give a step that is not finite and spoil each position derived from it.
    const ProjectList::Placement one = ProjectList::Place(entries, ProjectList::GridLayout(150.0f), nullptr, 300.0f);
    ASSERT_EQ(one.cards.size(), 5u);
    for (size_t i = 0; i < one.cards.size(); ++i) {
        EXPECT_EQ(one.cards[i].x, 0.0f) << i;
        EXPECT_EQ(one.cards[i].y, 50.0f + 200.0f * i) << i;
    }
    EXPECT_TRUE(std::isfinite(one.scrollLength));
    // The fifth card starts at 850; the sum comes to 1100.
    EXPECT_EQ(one.scrollLength, 50.0f + 5 * 200.0f + 200.0f - 150.0f);

    // Four columns: the first row holds a, B, 10x and Alpha, zeta starts the second.
    const ProjectList::Placement four = ProjectList::Place(entries, ProjectList::GridLayout(1000.0f), nullptr, 1000.0f);
    // Card 3 is in column 3, at 3 * 200. Card 4 wraps to column 0 of the second row, at 50 + 200.
    EXPECT_EQ(four.cards[3].x, 600.0f);
    EXPECT_EQ(four.cards[4].x, 0.0f);
    EXPECT_EQ(four.cards[4].y, 250.0f);
    // 10x and Alpha share the first row and therefore the offset 50, while "^" goes to 0, above
    // the first row's margin.
    const std::map<std::string, float> keys{{"#", 50.0f}, {"A", 50.0f}, {"Z", 250.0f}, {"^", 0.0f}};
    EXPECT_EQ(four.letterOffsets, keys);
    EXPECT_EQ(four.scrollLength, 0.0f) << "everything fits: no scrolling";
}

TEST(ProjectList, LettersScrollToTheirRowTheNextOneOrTheTop) {
    // The map orders its keys by byte: "#", then the letters, then "^". The key after a missing
    // "M" is therefore "Z", and past the last letter it is "^".
    const std::map<std::string, float> az{{"A", 0.0f}, {"Z", 340.0f}, {"^", 0.0f}};
    const std::map<std::string, float> digits{{"#", 170.0f}, {"A", 255.0f}, {"^", 0.0f}};
    const struct {
        const std::map<std::string, float>* offsets;
        const char* key;
        float expected;
    } cases[] = {
        {&az, "A", 0.0f},      {&az, "Z", 340.0f},     {&az, "M", 340.0f},  // the next letter with rows
        {&az, "#", 0.0f},                                                   // no digits: the top
        {&digits, "#", 170.0f}, {&digits, "Y", 0.0f},                       // after the last letter: "^", the top
        {&az, "^", 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(ProjectList::LetterScrollOffset(*c.offsets, c.key), c.expected) << c.key;
    // Without even a "^" key there is no entry to fall back on, and the result is still the top.
    EXPECT_EQ(ProjectList::LetterScrollOffset({}, "Q"), 0.0f);
}

TEST(ProjectList, TheLitLetterIsTheLastRowAtOrAboveThePosition) {
    // Since "^" sorts last but has offset 0, the choice has to go by offset; taking the last key
    // in map order that is not below the position would light "^" at 340. A row counts as reached
    // slightly early: 169 lights "#" at 170, 168 does not.
    const std::map<std::string, float> keys{{"#", 170.0f}, {"A", 255.0f}, {"Z", 340.0f}, {"^", 0.0f}};
    const struct {
        float position;
        const char* lit;
    } cases[] = {
        {0.0f, "^"},   {168.0f, "^"}, {169.0f, "#"}, {200.0f, "#"},
        {254.5f, "A"}, {339.0f, "Z"},
        {340.0f, "Z"},  // scrolled to the last letter, that letter is lit (not the top's "^")
        {900.0f, "Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProjectList::HighlightKey(keys, c.position), c.lit) << c.position;
}

TEST(ProjectList, TheAlphabetBarHasTwentyEightKeysInTwoColumns) {
    const std::vector<std::string>& keys = ProjectList::AlphabetKeys();
    // Stops the test before the fixed indexes below could read past the end.
    ASSERT_EQ(keys.size(), 28u);
    EXPECT_EQ(keys[0], "^");
    EXPECT_EQ(keys[1], "#");
    EXPECT_EQ(keys[27], "Z");
    // Keys fill the two columns row by row: an even index goes left, an odd one right, and the row
    // is index / 2. The 14 rows are 100 / 14 = 7.1428571 apart, so index 27 lies in row 13 at
    // about 94.27.
    const struct {
        size_t index;
        float left;
        float top;
    } cases[] = {{0, 2.0f, 1.4081633f}, {1, 6.0f, 1.4081633f}, {2, 2.0f, 8.5510206f}, {3, 6.0f, 8.5510206f},
                 {27, 6.0f, 1.4081633f + 7.1428571f * 13}};
    for (const auto& c : cases) {
        const ProjectList::AlphabetAnchor a = ProjectList::AlphabetButtonAnchor(c.index);
        EXPECT_EQ(a.left, c.left) << c.index;
        EXPECT_NEAR(a.top, c.top, 1e-4) << c.index;
    }
}

}  // namespace projectlisttest
