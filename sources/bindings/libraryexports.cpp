/*
 * Adapts library calls to forms the host can take. The two map functions build a fresh map with
 * int keys and return it by value, so the host does not hold the library's own container. The
 * script functions throw NullArgument before the library is called, and otherwise return its
 * answer unchanged.
 */
#include "bindings/libraryexports.h"

#include "bindings/coreadapters.h"
#include "application/core/core.h"
#include "application/services/media/corenarrationservices.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "bindings/nullargument.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "datalibraries/volumelibrary.h"

namespace QvBindings {

SupplementalFileManager* NewSupplementalFileManager(Core* core) {
    auto* manager = new SupplementalFileManager(core ? MakeSupplementalFileServices(*core) : SupplementalFileManager::Services{});
    NoteMadeOverCore(manager, core);
    return manager;
}

std::string LibraryEntryTypeString(int type) {
    // The integer is tested before the cast, so GetTypeString is called with one of the two named
    // enumerators and no other value.
    if (type != VolumeLibrary::LibraryEntry::DENSE && type != VolumeLibrary::LibraryEntry::SPARSE) return {};
    return VolumeLibrary::LibraryEntry::GetTypeString(static_cast<VolumeLibrary::LibraryEntry::Type>(type));
}

std::map<int, std::vector<std::filesystem::path>> FilesByFormat(SupplementalLibrary& library) {
    std::map<int, std::vector<std::filesystem::path>> files;
    for (auto& [format, paths] : library.GetFiles()) files[static_cast<int>(format)] = std::move(paths);
    return files;
}

std::map<int, std::filesystem::path> PathsByIndex(const SupplementalLibrary& library) {
    std::map<int, std::filesystem::path> paths;
    // Inverting the map can lose entries: if two paths share an index, the one visited later
    // replaces the earlier.
    for (const auto& [path, index] : library.GetIndexMap()) paths[index] = path;
    return paths;
}

bool CreateScript(TeleprompterScriptLibrary& library, const std::string& name, const char* text) {
    // The library would store null as an empty script.
    if (!text) throw NullArgument("null string");
    return library.CreateScript(name, text);
}

bool ReplaceScriptText(TeleprompterScriptLibrary& library, const std::string& name, const char* text) {
    if (!text) throw NullArgument("null string");
    return library.ReplaceScriptText(name, text);
}

}  // namespace QvBindings
