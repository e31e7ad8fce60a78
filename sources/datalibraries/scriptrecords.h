#pragma once
// The records file of the script libraries and the string form their files use: a 32-bit
// little-endian signed count of records, then per record the strings name, path and (for
// teleprompter scripts) a third text; each string is a 32-bit little-endian signed byte count
// followed by the bytes. Nothing else: no magic, no version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScriptRecord {
    std::string path;
    std::string name;
    std::string reserved;  // teleprompter only; kept as read
};

namespace ScriptRecords {

// Reads a whole records file. Every count and length is checked against the bytes left
// before anything is sized from it; on failure `records` holds the records read before it
// and `reason` names the value that failed.
bool Parse(const void* data, size_t size, bool withReserved, std::vector<ScriptRecord>& records, std::string& reason);
std::string Serialise(const std::vector<ScriptRecord>& records, bool withReserved);

// One string in the string form, and back: the whole of `bytes` must be one string.
std::string EncodeString(const std::string& text);
bool DecodeString(const void* data, size_t size, std::string& text);

// Whether `name` can stand in a script's file name: not empty, at most 255 bytes, no "/",
// "\", NUL or control byte, not "." or "..".
bool IsCleanName(const std::string& name);

}  // namespace ScriptRecords
