#pragma once
// The index files of the libraries: reading them whole, keeping a damaged one aside and
// replacing them through "<name>.tmp" and "<name>.bak" with every step checked, so that no
// save and no failure loses the last good index. Processes that share an index take turns:
// each step holds a lock on the index's folder.
#include <filesystem>
#include <string>

namespace Json {
class Value;
}

namespace IndexFile {

// Reads the whole file; false (with the reason) when it is missing, unreadable or larger
// than any index the libraries write.
bool ReadAll(const std::filesystem::path& path, std::string& text, std::string& reason);

// Writes `text` to path.tmp, moves the old index to path.bak, the new one into place and
// removes the backup. When a step fails the backup is moved back and false is returned.
bool Replace(const std::filesystem::path& path, const std::string& text);

// After a save that stopped between its two renames only the backup is left: it becomes the
// index again. True when the index exists afterwards.
bool RestoreInterruptedSave(const std::filesystem::path& path);

// Moves an index that could not be read to a free name "<path>.damaged", "<path>.damaged2" ...
// so that the next save does not replace it. False when it could not be moved.
bool KeepAside(const std::filesystem::path& path, std::filesystem::path* keptAs = nullptr);

// Parses index text with comments allowed and not kept. jsoncpp throws on some input (nesting
// beyond its stack limit): that is a refusal with its reason too, never an exception.
bool ParseJson(const std::string& text, Json::Value& root, std::string& reason);

}  // namespace IndexFile
