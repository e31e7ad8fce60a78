#pragma once
// The files of a library project that a rename moves: every file of the project beside its
// container (NAME.* and .NAME.*), all renamed or none.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace VolumeLibraryFiles {

using Moves = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// Archives a metadata working folder that a run which did not close the project left behind:
// it holds the newest state under a name made from the old project name, which a renamed
// project would never open again. True when nothing is left in a working folder.
bool SettleMetadata(const std::filesystem::path& projectFile);

// Renames `oldFile` to `newFile` in its folder with every file of its project (NAME.* and
// .NAME.*, the files of a project named "NAME.something" aside). Nothing is replaced: when a
// file of the new name is there already (NEW.* or .NEW.*, which the renamed project would
// take for its own), or a rename fails, the ones done are undone and `why` says which.
// `moved` lists the renames done (for UndoRenames).
bool RenameProjectFiles(const std::filesystem::path& oldFile, const std::filesystem::path& newFile, Moves& moved,
                        std::string& why);
void UndoRenames(Moves& moved);

}  // namespace VolumeLibraryFiles
