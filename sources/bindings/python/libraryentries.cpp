// The volume library and its entries.
#include <string>

#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

using L = VolumeLibrary;
using E = VolumeLibrary::LibraryEntry;

// A free function over the call E::GetTypeString, which needs no entry object: the script passes a
// type value and gets its text.
std::string TypeString(E::Type type) { return E::GetTypeString(type); }
// Taking the address of a member function loses its default arguments, so a shorter call needs a
// function of its own. This one calls GetFolders with nothing given and leaves the rest to the
// engine's defaults; the functions below do the same for their members.
std::vector<std::string> Folders(const L& library) { return library.GetFolders(); }
void UpdateFolder(L& library, const std::string& from, const std::string& to) { library.UpdateFolder(from, to); }
void AddFolder(L& library, const std::string& folder) { library.AddFolder(folder); }
void AddFolderSynced(L& library, const std::string& folder, bool synced) { library.AddFolder(folder, synced); }
void DeleteFolder(L& library, const std::string& folder) { library.DeleteFolder(folder); }
void DeleteFolderEntries(L& library, const std::string& folder, bool entries) { library.DeleteFolder(folder, entries); }
// The longest of the three shortened deletes. It passes both flags through, DeleteFolderEntries
// passes the first and DeleteFolder none, so a changed default in the engine changes what the
// shorter script calls do.
void DeleteFolderSynced(L& library, const std::string& folder, bool entries, bool synced) {
    library.DeleteFolder(folder, entries, synced);
}
bool Put(L& library, const E& entry) { return library.PutEntry(entry); }
bool PutHashed(L& library, const E& entry, const std::string& hash) { return library.PutEntry(entry, hash); }
// The entry comes back by value, so the script's result is separate from the path and name texts
// passed in.
E FromPath(L& library, const std::string& path, const std::string& name) { return library.CreateEntryFromPath(path, name); }
E FromPathIn(L& library, const std::string& path, const std::string& name, const std::string& folder) {
    return library.CreateEntryFromPath(path, name, folder);
}

}  // namespace

// Appends to the table and leaves what is already there. In a Def, the member itself stands for
// the full argument list, and the wrappers follow from longer to shorter: AddFolder has the
// member, then folder with synced, then folder alone. A new engine parameter with a default needs
// a wrapper for the old argument list, or scripts that use that length stop matching.
void AddLibraryEntries(Table& table) {
    AddClass<"VolumeLibrary", L>(table, true);
    // The forms marked k_releaseGil run without the interpreter lock, so the functions they name
    // must work on C++ values and touch no Python object. The lookups and the two callback entries
    // are not marked.
    table.insert(table.end(), {
        Fn<"new_VolumeLibrary", &New<L>::Make, k_releaseGil>(),
        Fn<"VolumeLibrary_GetFilePath", &L::GetFilePath>(),
        Fn<"VolumeLibrary_SetRemoteProjectOpenedCallback", &L::SetRemoteProjectOpenedCallback>(),
        Fn<"VolumeLibrary_GetLibraryEntries", &L::GetLibraryEntries>(),
        Fn<"VolumeLibrary_GetEntry", &L::GetEntry>(),
        Fn<"VolumeLibrary_GetProjectByHash", &L::GetProjectByHash>(),
        Fn<"VolumeLibrary_GetHashByProject", &L::GetHashByProject>(),
        Fn<"VolumeLibrary_GetEntryFromPath", &L::GetEntryFromPath>(),
        Def<"VolumeLibrary_GetFolders", Form<&L::GetFolders>, Form<&Folders>>(),
        Def<"VolumeLibrary_UpdateFolder", Form<&L::UpdateFolder, k_releaseGil>, Form<&UpdateFolder, k_releaseGil>>(),
        Def<"VolumeLibrary_AddFolder", Form<&L::AddFolder, k_releaseGil>, Form<&AddFolderSynced, k_releaseGil>,
            Form<&AddFolder, k_releaseGil>>(),
        Def<"VolumeLibrary_DeleteFolder", Form<&L::DeleteFolder, k_releaseGil>,
            Form<&DeleteFolderSynced, k_releaseGil>, Form<&DeleteFolderEntries, k_releaseGil>,
            Form<&DeleteFolder, k_releaseGil>>(),
        Fn<"VolumeLibrary_HasEntry", &L::HasEntry>(),
        Def<"VolumeLibrary_PutEntry", Form<&L::PutEntry, k_releaseGil>, Form<&PutHashed, k_releaseGil>,
            Form<&Put, k_releaseGil>>(),
        Fn<"VolumeLibrary_HasProjectFile", &L::HasProjectFile>(),
        Fn<"VolumeLibrary_RenameEntry", &L::RenameEntry, k_releaseGil>(),
        Fn<"VolumeLibrary_DeleteEntry", &L::DeleteEntry, k_releaseGil>(),
        Fn<"VolumeLibrary_ReloadLibrary", &L::ReloadLibrary, k_releaseGil>(),
        Fn<"VolumeLibrary_SaveLibrary", &L::SaveLibrary, k_releaseGil>(),
        Def<"VolumeLibrary_CreateEntryFromPath", Form<&L::CreateEntryFromPath, k_releaseGil>,
            Form<&FromPathIn, k_releaseGil>, Form<&FromPath, k_releaseGil>>(),
        Fn<"VolumeLibrary_TriggerRemoteProjectOpenedCallback", &L::TriggerRemoteProjectOpenedCallback>(),
    });
    AddClass<"LibraryEntry", E>(table, true);
    // Making an entry keeps the interpreter lock, unlike making the library above.
    table.push_back(Fn<"new_LibraryEntry", &New<E>::Make>());
    table.push_back(Fn<"LibraryEntry_GetTypeString", &TypeString>());
    // Each field is bound through a pointer to its data member, so a field renamed or retyped in
    // the engine fails to compile here or changes the type scripts see. The text is the name
    // scripts rely on and has to stay.
    AddField<"LibraryEntry_type", &E::type>(table);
    AddField<"LibraryEntry_path", &E::path>(table);
    AddField<"LibraryEntry_displayPath", &E::displayPath>(table);
    AddField<"LibraryEntry_notes", &E::notes>(table);
    AddField<"LibraryEntry_name", &E::name>(table);
    AddField<"LibraryEntry_voxelSize", &E::voxelSize>(table);
    AddField<"LibraryEntry_thumbnail", &E::thumbnail>(table);
    AddField<"LibraryEntry_creationDate", &E::creationDate>(table);
    AddField<"LibraryEntry_dataType", &E::dataType>(table);
    AddField<"LibraryEntry_grade", &E::grade>(table);
    AddField<"LibraryEntry_mandatory", &E::mandatory>(table);
    AddField<"LibraryEntry_local", &E::local>(table);
}

}  // namespace PyExtension
