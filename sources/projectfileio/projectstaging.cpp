/*
 * Builds a new project beside an old one and swaps the two by a single rename. StagedReplacement
 * takes the lock, clears leftovers and makes a marked staging folder; its caller fills the staged
 * project and calls Conclude, which syncs the files, checks the target again and publishes.
 * RemoveStaging ends both outcomes, deleting whichever project lies in the staging folder by then.
 * The lock is held until that removal is over, because runs for the same name share these paths.
 */
#include "projectfileio/projectstaging.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "kzframework/kzcommon.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/filelock.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectio.h"

namespace ProjectIO {
namespace fs = std::filesystem;

namespace {

// The file that marks a staging folder as made by this program: nothing else of that name is
// ever removed.
constexpr const char* k_stagingMark = ".qvistor-staging";

bool SyncPath(const fs::path& path, bool folder) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return true;
    int result = 0;
    // A signal can interrupt fsync, so EINTR repeats the call instead of counting as a refusal.
    do result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    // Some file systems cannot sync a folder; that says nothing about the files' bytes.
    const bool synced = result == 0 || (folder && (errno == EINVAL || errno == EROFS));
    ::close(fd);
    return synced;
}

}  // namespace

// For directory "/data" and name "brain" the staged project is "/data/.brain.creating/brain" and
// the lock "/data/.brain.lock". Staging next to the target keeps both on one file system in the
// ordinary case, which a rename needs. `project` is built from the member `staging`, so `staging`
// must stay declared before it.
StagingPlaces::StagingPlaces(const fs::path& directory, const std::string& name)
    : directory(directory),
      target(directory / name),
      staging(directory / ("." + name + ".creating")),
      project(staging / name),
      lock(directory / ("." + name + ".lock")),
      name(name) {}

void RemoveStaging(const StagingPlaces& places) {
    std::error_code error;
    // The mark goes last: a run killed while removing leaves a folder that is still marked (or
    // empty), which the next run clears, never one it must refuse as another program's.
    std::vector<fs::path> contents;
    // Paths are collected first because removing entries during the iteration leaves open what the
    // iterator still sees. A missing folder just yields an empty list.
    for (fs::directory_iterator it(places.staging, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() != k_stagingMark) contents.push_back(it->path());
    bool emptied = true;
    for (const fs::path& path : contents) {
        std::error_code removal;
        fs::remove_all(path, removal);
        emptied = emptied && !removal;
    }
    // If an entry could not be removed, the mark stays too, so that a later run still recognises
    // the folder as its own.
    if (emptied) {
        fs::remove(places.staging / k_stagingMark, error);
        fs::remove_all(places.staging, error);
    }
    fs::remove_all(MetadataArchive::WorkingFolderFor(places.project, places.name), error);
}

bool ClearEarlierStaging(const StagingPlaces& places) {
    std::error_code error;
    // symlink_status does not follow links: a link at this place is refused as a non-folder rather
    // than having its destination emptied.
    const fs::file_status status = fs::symlink_status(places.staging, error);
    if (status.type() == fs::file_type::not_found) {
        fs::remove_all(MetadataArchive::WorkingFolderFor(places.project, places.name), error);
        return true;
    }
    // A run killed between making the folder and its mark leaves it empty.
    if (status.type() != fs::file_type::directory ||
        !(fs::is_regular_file(fs::symlink_status(places.staging / k_stagingMark, error)) ||
          fs::is_empty(places.staging, error)))
        return false;
    // A removal that fails goes unreported here but shows up in MakeStaging, where
    // create_directory answers false for a folder that still exists.
    RemoveStaging(places);
    return true;
}

bool MakeStaging(const StagingPlaces& places) {
    std::error_code error;
    if (!fs::create_directory(places.staging, error)) return false;
    const int fd = ::open((places.staging / k_stagingMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool SyncFolder(const fs::path& folder) { return SyncPath(folder, true); }

// SyncPath stands left of the && so that the remaining entries are still synced after one has
// failed. The iterator does not yield `folder` itself, hence the separate call at the end.
bool SyncTree(const fs::path& folder) {
    std::error_code error;
    bool synced = true;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        synced = SyncPath(it->path(), it->is_directory(error)) && synced;
    return SyncFolder(folder) && synced;
}

bool PublishProject(const fs::path& from, const fs::path& to, bool replace, std::string& why) {
    // Both flags let the kernel check the target within the rename itself: the exchange fails if
    // nothing is there any more, and NOREPLACE fails if something has appeared since the caller
    // looked.
    const unsigned flags = replace ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) return true;
    why = std::strerror(errno);
    return false;
}

// Must run before the swap, while the old project still lies at `target`, since both metadata
// paths are derived from that location.
void SettleOldMetadata(const fs::path& target, const std::string& name) {
    const fs::path folder = MetadataArchive::WorkingFolderFor(target, name);
    std::error_code error;
    if (!fs::is_directory(folder, error)) return;
    const MetadataArchive archive(folder, MetadataArchive::ArchivePathFor(target, name));
    DBAccessor accessor;
    if (archive.Open(accessor)) archive.Close(accessor);
}

StagedReplacement::StagedReplacement(const fs::path& directory, const std::string& name)
    : m_places(directory, name) {
    // LOCK_NB makes a second run fail at once with a message instead of waiting for the first. The
    // later steps run only with the lock held, as they delete and create at paths both runs would
    // use.
    m_lock = std::make_unique<FileLock>(m_places.lock, LOCK_EX | LOCK_NB);
    if (!m_lock->Held()) {
        m_failure = m_lock->Busy()      ? "another run is creating a project of that name there"
                    : m_lock->Foreign() ? "\"" + m_places.lock.string() +
                                              "\" is in the place of the project's lock file and was not made by "
                                              "this program; move it away first"
                                        : "its lock file cannot be made";
    } else if (!ClearEarlierStaging(m_places)) {
        m_failure = "\"" + m_places.staging.string() +
                    "\" is in the place of the project's staging folder and was not made by this program";
    } else if (!MakeStaging(m_places)) {
        // MakeStaging can fail after creating the folder but before its mark exists, so the
        // remains are cleared here.
        RemoveStaging(m_places);
        m_failure = "its staging folder cannot be made in " + directory.string();
    }
    // Any failure gives the lock back at once; a Ready() object therefore holds it until Conclude.
    if (!m_failure.empty()) m_lock.reset();
}

// The members are destroyed after this body, so the lock still covers the removal.
StagedReplacement::~StagedReplacement() {
    // Not concluded: the new project was never made (its creator said why); the old one stays.
    if (Ready() && !m_concluded) RemoveStaging(m_places);
}

bool StagedReplacement::Conclude(bool complete, const std::string& incompleteReason) {
    if (!Ready() || m_concluded) return false;
    // Set before any work, so that neither a second call nor the destructor acts on the staging
    // folder again.
    m_concluded = true;
    const std::string target = m_places.target.string();
    std::string why = incompleteReason;
    bool published = false;
    // The first obstacle found sets `why`; an incomplete project falls through all branches and
    // keeps the caller's reason. Syncing comes before publishing, or a crash could leave the real
    // name on files whose bytes never reached the disk.
    if (complete && !SyncTree(m_places.project)) {
        why = "its files could not be written completely (is the disk full?)";
    } else if (complete && !IsReplaceableProjectFolder(m_places.directory, m_places.name, &why)) {
        // The target changed while the new project was built.
    } else if (complete && WasProjectFileOpened(m_places.target)) {
        why = "the project there is open";
    } else if (complete) {
        std::error_code error;
        const bool replace = fs::exists(m_places.target, error);
        if (replace) SettleOldMetadata(m_places.target, m_places.name);
        published = PublishProject(m_places.project, m_places.target, replace, why);
        // The rename changes entries of the parent folder, so that folder is synced to make the
        // swap itself durable.
        if (published) SyncFolder(m_places.directory);
        else why = "it could not take the old project's place: " + why;
    }
    // After the swap the old project lies in the staging folder: it goes with it.
    RemoveStaging(m_places);
    // Released only after the removal: a run that got the lock earlier could have its new staging
    // folder deleted under it.
    m_lock.reset();
    if (published)
        Print(LogInfo, "The new project replaced the one at %s.", target.c_str());
    else
        Print(LogError, "The new project for %s was discarded (%s); the project there was kept as it was.",
              target.c_str(), why.c_str());
    return published;
}

}  // namespace ProjectIO
