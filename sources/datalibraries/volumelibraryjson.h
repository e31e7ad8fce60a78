#pragma once
// The JSON form of the volume library's index: what the reader makes of a file's text
// (versions, legacy fix-ups) and the text the writer gives.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datalibraries/volumelibrary.h"

namespace VolumeLibraryJson {

struct Content {
    std::map<std::string, VolumeLibrary::LibraryEntry> entries;
    std::map<std::string, std::string> hashes;
    std::vector<std::string> folders;
    std::vector<std::string> syncedFolders;
};

// Parses `text`; `oldestLayout` when it came from "ProjectLibrary.json". `citation` is called
// for every entry that carries one. False with the parser's messages.
bool Read(const std::string& text, bool oldestLayout, Content& content, std::string& reason,
          const std::function<void(const VolumeLibrary::LibraryEntry&, const std::string&)>& citation);
// The styled text of the index: three spaces of indentation, a line break at the end.
std::string Write(const std::map<std::string, VolumeLibrary::LibraryEntry>& entries,
                  const std::map<std::string, std::string>& hashes, const std::vector<std::string>& folders,
                  const std::vector<std::string>& syncedFolders);

}  // namespace VolumeLibraryJson
