#pragma once
// Building a project beside the one it replaces: the new project grows in a hidden staging
// folder next to the target and takes the target's place in one rename once it is whole, so
// that a run that fails or is stopped leaves the old project as it was. One run at a time
// works on a target; it holds the target's lock file from before the first change on disk.
#include <filesystem>
#include <memory>
#include <string>

namespace ProjectIO {

class FileLock;

// Where a run builds a project named `name` in `directory` (made absolute by the caller).
struct StagingPlaces {
    StagingPlaces(const std::filesystem::path& directory, const std::string& name);
    std::filesystem::path directory;
    std::filesystem::path target;   // directory/name
    std::filesystem::path staging;  // directory/.name.creating: holds `project`; after the swap, the old one
    std::filesystem::path project;  // staging/name
    std::filesystem::path lock;     // directory/.name.lock
    std::string name;
};

// Removes the staging folder and the staged project's metadata working folder.
void RemoveStaging(const StagingPlaces& places);
// What lies at the staging folder's place: nothing, a folder an earlier run left (removed
// now), or something this program did not make, which stays: false then.
bool ClearEarlierStaging(const StagingPlaces& places);
// Makes the staging folder with the mark that says this program made it.
bool MakeStaging(const StagingPlaces& places);
// Makes written bytes durable before they are published under the real name; false when the
// disk refused a sync.
bool SyncFolder(const std::filesystem::path& folder);
bool SyncTree(const std::filesystem::path& folder);
// Puts `from` in the place of `to` in one step: exchanged with an existing project (which
// then lies at `from`), or moved where nothing is. Never overwrites what appeared meanwhile.
bool PublishProject(const std::filesystem::path& from, const std::filesystem::path& to, bool replace, std::string& why);
// Archives a working folder that an earlier run of the old project left behind, so that the
// old project is whole in its own folder when it is moved.
void SettleOldMetadata(const std::filesystem::path& target, const std::string& name);

// A new project that replaces an existing one only once it is complete (CreateProject over
// a project of that name). The new project is made at GetProjectFolder(); Conclude puts it
// in the target's place or throws it away.
class StagedReplacement {
public:
    // Takes the target's lock and clears a staging folder an earlier run left; when that
    // fails, Ready() is false with the reason in GetFailure() and nothing was changed.
    StagedReplacement(const std::filesystem::path& directory, const std::string& name);
    ~StagedReplacement();
    StagedReplacement(const StagedReplacement&) = delete;
    StagedReplacement& operator=(const StagedReplacement&) = delete;

    bool Ready() const { return m_failure.empty(); }
    const std::string& GetFailure() const { return m_failure; }
    const std::filesystem::path& GetProjectFolder() const { return m_places.project; }
    const std::filesystem::path& GetTarget() const { return m_places.target; }

    // Called once the new project's files are closed. A complete project (its files synced)
    // takes the target's place and the old project is removed; otherwise, or when the target
    // cannot be replaced now, the new one is removed and the old one stays. True when the new
    // project stands under the target's name; the outcome is logged either way.
    bool Conclude(bool complete, const std::string& incompleteReason);

private:
    StagingPlaces m_places;
    std::unique_ptr<FileLock> m_lock;
    std::string m_failure;
    bool m_concluded = false;
};

}  // namespace ProjectIO
