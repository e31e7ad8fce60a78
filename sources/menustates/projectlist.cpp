/*
 * Turns the folders and projects of a library into positioned cards for one folder. Collect picks
 * the entries, Sort orders them, and Place walks that order, so it must be given sorted input for
 * its letter offsets to mark where a letter begins. Those offsets then feed LetterScrollOffset,
 * which goes from a letter to a scroll position, and HighlightKey, which goes back. Apart from the
 * constant key list, nothing is kept between calls.
 */
#include "menustates/projectlist.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ProjectList {

std::string ParentFolder(const std::string& folder) {
    // The last separator decides: "A\B\C" gives "A\B", while "A" has none and gives the empty top
    // level.
    const size_t cut = folder.rfind(k_folderSeparator);
    return cut == std::string::npos ? std::string() : folder.substr(0, cut);
}

std::string LastFolderElement(const std::string& folder) {
    const size_t cut = folder.rfind(k_folderSeparator);
    return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

std::string JoinFolder(const std::string& folder, const std::string& element) {
    return folder.empty() ? element : folder + k_folderSeparator + element;
}

std::vector<std::string> SplitKeywords(const std::string& text) {
    // Starting with one piece makes an empty text yield one empty keyword instead of none; "a,,b"
    // yields three, and spaces are kept.
    std::vector<std::string> keywords(1);
    for (char c : text) {
        if (c == ',')
            keywords.emplace_back();
        else
            keywords.back() += c;
    }
    return keywords;
}

std::vector<ProjectListEntry> Collect(const Source& source, const Filter& filter) {
    std::vector<ProjectListEntry> entries;
    entries.reserve(source.folders.size() + source.syncedFolders.size() + source.entries.size());
    auto addFolders = [&](const std::vector<std::string>& folders, ProjectListEntry::Kind kind) {
        // The empty path must be skipped: its parent is empty too, so it would be listed inside
        // the top level.
        for (const std::string& folder : folders)
            if (!folder.empty() && ParentFolder(folder) == filter.currentFolder)
                entries.push_back({kind, LastFolderElement(folder), folder, -1});
    };
    addFolders(source.folders, ProjectListEntry::k_folder);
    addFolders(source.syncedFolders, ProjectListEntry::k_syncedFolder);
    for (size_t i = 0; i < source.entries.size(); ++i) {
        const VolumeLibrary::LibraryEntry& entry = source.entries[i];
        // An empty keyword is found in any notes and lets the project pass, whereas an empty
        // keyword list matches nothing and drops every project.
        if (filter.exhibitMode &&
            std::none_of(filter.keywords.begin(), filter.keywords.end(),
                         [&](const std::string& k) { return entry.notes.find(k) != std::string::npos; }))
            continue;
        if (entry.displayPath != filter.currentFolder) continue;
        // The index refers to source.entries, so it survives sorting but holds only while that
        // vector keeps its order.
        entries.push_back({entry.type == VolumeLibrary::LibraryEntry::SPARSE ? ProjectListEntry::k_sparse
                                                                             : ProjectListEntry::k_dense,
                           entry.name, entry.path, static_cast<int64_t>(i)});
    }
    return entries;
}

namespace {

// Upper-case byte comparison without building upper-case copies.
bool UpperLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // toupper needs a value in unsigned char range; a plain char may be negative, which is
        // undefined.
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    // With an equal beginning the shorter name goes first: "Scan" before "scan2".
    return a.size() < b.size();
}

}  // namespace

bool CompareEntries(int32_t sortDescending, const ProjectListEntry& a, const ProjectListEntry& b) {
    if (b.IsFolder() && !a.IsFolder()) return false;
    if (a.IsFolder() && !b.IsFolder()) return true;
    // Descending swaps the arguments instead of negating the result, so names that differ only in
    // case compare false both ways, as std::sort requires of equal elements.
    return sortDescending == 0 ? UpperLess(a.name, b.name) : UpperLess(b.name, a.name);
}

void Sort(std::vector<ProjectListEntry>& entries, int32_t sortDescending) {
    std::sort(entries.begin(), entries.end(), [sortDescending](const ProjectListEntry& a, const ProjectListEntry& b) {
        return CompareEntries(sortDescending, a, b);
    });
}

Layout GridLayout(float viewWidthPoints) {
    Layout layout;
    layout.grid = true;
    layout.firstRow = k_gridFirstRow;
    // A NaN, infinite or non-positive width counts as 0 and ends as one column; the 1.0e6 cap
    // keeps the cast to int32_t in range. For 1100 points, 880 are usable, 4.4 floors to 4
    // columns, and the step is 80 / 3 + 200, about 226.7.
    const float usable = std::isfinite(viewWidthPoints) && viewWidthPoints > 0.0f ? viewWidthPoints * 0.8f : 0.0f;
    layout.columns = std::max<int32_t>(1, static_cast<int32_t>(std::min(std::floor(usable * 0.005f), 1.0e6f)));
    // The free width shared between the gaps; one column has no gap, and its rows are a
    // whole cell apart.
    layout.step = layout.columns == 1 ? k_cellWidth
                                      : (usable - k_cellWidth * layout.columns) / (layout.columns - 1) + k_cellWidth;
    return layout;
}

Layout ListLayout() { return Layout{}; }

float GridVisibleHeight(int32_t pixelHeight, float pointsPerPixelY) {
    // 1000 pixels at 0.5 points each give (800 - 25) * 0.5 = 387.5, cut to 387.
    return std::trunc((pixelHeight * 0.8f - 25.0f) * pointsPerPixelY);
}

std::string LetterKey(const std::string& name) {
    if (name.empty()) return {};
    const unsigned char c = static_cast<unsigned char>(name[0]);
    if (c >= '0' && c <= '9') return "#";
    if (c >= 128) return {};
    return std::string(1, static_cast<char>(std::toupper(c)));
}

Placement Place(const std::vector<ProjectListEntry>& sorted, const Layout& layout,
                const std::function<bool(const ProjectListEntry&)>& hidden, float viewHeightPoints) {
    Placement placement;
    placement.cards.reserve(sorted.size());
    float x = 0.0f;
    float y = layout.firstRow;
    // Counts placed cards, not entries, so a hidden entry leaves no gap in the grid.
    int64_t n = 1;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const ProjectListEntry& entry = sorted[i];
        if (hidden && hidden(entry)) continue;
        if (!entry.IsFolder()) {
            const std::string key = LetterKey(entry.name);
            // emplace keeps an offset that is already there, so the first row of a key wins.
            if (!key.empty()) placement.letterOffsets.emplace(key, y);
        }
        placement.cards.push_back({i, x, y});
        if (!layout.grid) {
            y += k_rowStep;
        } else {
            x += layout.step;
            // With 3 columns, cards 1 to 3 sit at 0, step and 2 * step, and card 4 starts the next
            // row.
            if (n % layout.columns == 0) {
                x = 0.0f;
                y += layout.step;
            }
        }
        ++n;
    }
    placement.scrollLength = layout.grid ? std::max(0.0f, y + layout.step - 0.5f * viewHeightPoints) : y;
    // Assigned after the loop, so it replaces the offset of a project whose name begins with "^".
    placement.letterOffsets["^"] = 0.0f;
    return placement;
}

float LetterScrollOffset(const std::map<std::string, float>& offsets, const std::string& key) {
    if (const auto found = offsets.find(key); found != offsets.end()) return found->second;
    if (key == "^" || key == "#" || key.empty() || offsets.empty()) return 0.0f;
    const signed char first = static_cast<signed char>(key[0]);
    // The map runs in key order, not row order: with B at 0 and D at 170, a missing C scrolls to
    // 170.
    for (const auto& [k, offset] : offsets)
        if (!k.empty() && static_cast<signed char>(k[0]) > first) return offset;
    float last = 0.0f;
    for (const auto& [k, offset] : offsets) last = std::max(last, offset);
    return last;
}

std::string HighlightKey(const std::map<std::string, float>& offsets, float scrollPoints) {
    const std::string* chosen = nullptr;
    float chosenOffset = 0.0f;
    // A descending sort gives later letters smaller offsets, so the whole map is searched for the
    // largest one reached. With A at 50 and B at 250, a scroll of 249.5 already lights B.
    for (const auto& [key, offset] : offsets) {
        if (key == "^" || offset - 1.0f > scrollPoints) continue;
        // The strict comparison leaves the earlier key lit when several letters share a grid row.
        if (!chosen || offset > chosenOffset) {
            chosen = &key;
            chosenOffset = offset;
        }
    }
    return chosen ? *chosen : std::string("^");
}

const std::vector<std::string>& AlphabetKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k{"^", "#"};
        for (char c = 'A'; c <= 'Z'; ++c) k.emplace_back(1, c);
        return k;
    }();
    return keys;
}

AlphabetAnchor AlphabetButtonAnchor(size_t index) {
    if (index == 0) return {2.0f, 1.4081633f};
    if (index == 1) return {6.0f, 1.4081633f};
    const size_t letter = index - 2;
    // Integer division puts two letters on a row: A and B (index 2 and 3) on row 1, C on row 2.
    const float row = static_cast<float>(letter / 2 + 1);
    return {letter % 2 == 0 ? 2.0f : 6.0f, 1.0f + 0.40816328f + 0.20408164f * 35.0f * row};
}

}  // namespace ProjectList
