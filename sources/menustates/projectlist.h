#pragma once
// What the project list shows, without any GUI: the folders and projects of one library folder,
// their order, where each card sits (list rows or a grid of cards), the alphabet index of the
// first row of each letter, where a letter scrolls to and which letter a scroll position
// lights. The main menu turns this into cards; tests and the benchmark use it as it is.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datalibraries/volumelibrary.h"

struct ProjectListEntry {
    enum Kind : int32_t { k_dense = 1, k_sparse = 2, k_folder = 3, k_syncedFolder = 4 };
    Kind kind = k_dense;
    // The text shown and the argument of the card's button: the project's library name or the
    // folder's last element.
    std::string name;
    // The project file, or the folder's whole library path ("A\B").
    std::string path;
    // The library entry it came from (index into the source's entries); -1 for a folder.
    int64_t source = -1;
    bool IsFolder() const { return kind == k_folder || kind == k_syncedFolder; }
};

namespace ProjectList {

// Library folders are written "A\B"; the top level is the empty text.
constexpr char k_folderSeparator = '\\';
std::string ParentFolder(const std::string& folder);
std::string LastFolderElement(const std::string& folder);
std::string JoinFolder(const std::string& folder, const std::string& element);

// The keywords of the exhibit setting, split at every comma; empty pieces stay (and let every
// project through).
std::vector<std::string> SplitKeywords(const std::string& text);

struct Source {
    std::vector<std::string> folders;
    std::vector<std::string> syncedFolders;
    std::vector<VolumeLibrary::LibraryEntry> entries;
};
struct Filter {
    std::string currentFolder;
    bool exhibitMode = false;
    std::vector<std::string> keywords;
};
// The folders directly inside the current folder and the projects shown in it (unsorted).
std::vector<ProjectListEntry> Collect(const Source& source, const Filter& filter);

// True when `a` goes before `b`: folders first, then names compared in upper case, A to Z for
// 0 and Z to A otherwise.
bool CompareEntries(int32_t sortDescending, const ProjectListEntry& a, const ProjectListEntry& b);
void Sort(std::vector<ProjectListEntry>& entries, int32_t sortDescending);

constexpr float k_rowStep = 85.0f;
constexpr float k_cellWidth = 200.0f;
constexpr float k_gridFirstRow = 50.0f;
constexpr float k_gridItemLength = 1.1754944e-38f;

struct Layout {
    bool grid = false;
    int32_t columns = 1;
    // Between columns and between rows of the grid; the row step in the list.
    float step = k_rowStep;
    float firstRow = 0.0f;
};
// The grid over a view of that width in points: 0.8 of it is used, a column per 200 points,
// at least one. One column steps a whole cell from row to row.
Layout GridLayout(float viewWidthPoints);
Layout ListLayout();

struct Card {
    size_t entry = 0;  // index into the sorted entries
    float x = 0.0f;
    float y = 0.0f;
};
struct Placement {
    std::vector<Card> cards;
    // Key (one character) to the offset in points of the first row holding a project whose
    // name begins with it; "^" is the top (0).
    std::map<std::string, float> letterOffsets;
    float scrollLength = 0.0f;
};
// Where every shown entry's card sits. `hidden` says which entries get no card (a missing
// project file, the sample project); folders are asked too. `viewHeightPoints` is the grid's
// visible height used for the end of the scroll range.
Placement Place(const std::vector<ProjectListEntry>& sorted, const Layout& layout,
                const std::function<bool(const ProjectListEntry&)>& hidden, float viewHeightPoints);
// The grid's visible height: T of the scroll end, from the view's pixel height and point size.
float GridVisibleHeight(int32_t pixelHeight, float pointsPerPixelY);

// The alphabet key of a project name: "#" for a digit, the upper-case first character below
// 128, none (empty) otherwise.
std::string LetterKey(const std::string& name);
// The offset (points) a letter button scrolls to: its own row; "^" and "#" without rows the
// top; another letter without rows the next key after it, or the last row when none follows.
float LetterScrollOffset(const std::map<std::string, float>& offsets, const std::string& key);
// The key lit for a scroll position (points): the last key whose row starts at or above it
// (within one point), "^" above the first.
std::string HighlightKey(const std::map<std::string, float>& offsets, float scrollPoints);

// The 28 keys of the alphabet bar, in order, and where each button sits (rel anchors).
const std::vector<std::string>& AlphabetKeys();
struct AlphabetAnchor {
    float left = 0.0f;
    float top = 0.0f;
};
AlphabetAnchor AlphabetButtonAnchor(size_t index);

}  // namespace ProjectList
