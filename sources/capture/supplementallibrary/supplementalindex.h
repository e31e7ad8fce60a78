#pragma once
// The texts of the supplemental library: its index file and the "indices.json" of a slide
// show, read and written without touching the disk, and the checks that keep paths from
// outside inside the library.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace SupplementalIndex {

struct Entry {
    std::filesystem::path path;
    int index = 0;
};

// The styled text of the index: an array of {"index", "path"} in map order, "null" when empty.
std::string Write(const std::map<std::filesystem::path, int>& indices);
std::string Write(const std::vector<Entry>& entries);

// Reads an index file's text: any root whose elements are objects ("{}" and "null" hold none).
// An element whose "index" is not an integer or whose "path" is not a text is refused with
// the whole file; so is a path that is not a library path below `folder`.
bool Read(const std::string& text, const std::string& folder, std::vector<Entry>& entries, std::string& reason);

// Reads the "indices.json" of a slide show: the entries whose path stays inside the unpacked
// folder, in the file's order; elements of another form and paths that climb out, are
// absolute or empty are left out (`dropped` counts them).
std::vector<Entry> ReadSlideIndices(const std::string& text, int* dropped = nullptr);

// A relative path of plain names: no root, no empty, "." or ".." part, no backslash.
bool IsPlainRelative(const std::filesystem::path& path);
// A plain relative path whose first part is `folder` and that names something below it.
bool IsLibraryPath(const std::filesystem::path& path, const std::string& folder);

}  // namespace SupplementalIndex
