#pragma once
// Text work done before a stage reaches the compiler: the define list, the define block,
// the split at the version directive and the numbered listing. No OpenGL here.
#include <string>
#include <string_view>
#include <vector>

namespace KZ {

struct ShaderDefine {
    std::string name;
    std::string value;  // may be empty
};

// Parses "NAME[=VALUE];NAME..." into `out` (emptied first). Blanks may stand around names,
// "=" and values; a final ";" is allowed. Any other character after an entry ends the
// list and the rest is ignored. An entry that does not begin with a letter or "_" (an
// empty entry between two ";") or a name running into a digit ("A1") makes the whole list
// malformed: returns false, `out` is left empty and `error` (when given) says where.
bool ParseDefineList(std::string_view text, std::vector<ShaderDefine>& out, std::string* error = nullptr);

// "#define NAME[ VALUE]\n" for each entry.
std::string MakeDefineBlock(const std::vector<ShaderDefine>& defines);

// Length of the leading part of a stage text up to and including its "#version" line,
// with the blanks and comments before it; 0 when the text has no leading version directive.
size_t FindVersionHeaderLength(std::string_view text);

// The text handed to the compiler: header, define block, then (only when there are
// defines) a "#line" directive giving the body its line numbers of the file, then the body.
std::string AssembleStageSource(std::string_view text, const std::vector<ShaderDefine>& defines);

// The numbered listing of an assembled source, "%3d:\t%s\n" per line; numbering starts
// at 1 without defines and at -k with k defines, so body lines keep the file's numbers.
std::string MakeListing(std::string_view source, int defineCount);

}  // namespace KZ
