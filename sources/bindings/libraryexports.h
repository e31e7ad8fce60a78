#pragma once
// What the library exports add to the engine's libraries: the supplemental library's maps
// keyed as the host reads them, the entry type's text for any integer, and the teleprompter
// texts checked for null before the library sees them.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class SupplementalLibrary;
class TeleprompterScriptLibrary;

class Core;
class SupplementalFileManager;

namespace QvBindings {

// A slide manager serving the Core's session, or one of its own without a Core.
SupplementalFileManager* NewSupplementalFileManager(Core* core);

// "dense" for 0, "sparse" for 1, an empty text for any other value.
std::string LibraryEntryTypeString(int type);

// Format code to the library's paths of that format.
std::map<int, std::vector<std::filesystem::path>> FilesByFormat(SupplementalLibrary& library);
// Index to path (the library keeps path to index).
std::map<int, std::filesystem::path> PathsByIndex(const SupplementalLibrary& library);

// A null text is reported as "null string" and the library is not touched.
bool CreateScript(TeleprompterScriptLibrary& library, const std::string& name, const char* text);
bool ReplaceScriptText(TeleprompterScriptLibrary& library, const std::string& name, const char* text);

}  // namespace QvBindings
