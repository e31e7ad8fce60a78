#pragma once
// Where a project's metadata database lives: a LevelDB working folder while the project is
// open, a zip archive (.qvm) with a backup (.bak) beside the project while it is closed.
// Opening restores the folder from the archive or the backup; closing zips it back.
#include <filesystem>
#include <string>

#include "kzframework/kzstatus.h"
#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

// Where the metadata of an opened project came from. `Missing` and `Lost` mean the project
// runs on a new, empty database: there was no archive, or none that could be read.
enum class MetadataOrigin { Unknown, WorkingFolder, Archive, Backup, Missing, Lost };
const char* MetadataOriginName(MetadataOrigin origin);

// Project-wide key of a database that replaced lost metadata; it holds the reason, so that
// every later opening still reports the loss.
constexpr const char* k_metadataLostKey = "metadataLost";

class MetadataArchive {
public:
    // The working folder of a project named `name` whose archive lies in `projectFolder`:
    // "." + name + "_meta-" + 16 hexadecimal digits of the SHA-256 of the archive's
    // absolute, canonical path, under `root`. The readable part says which project it is;
    // the digest keeps two projects of the same name in different folders apart.
    static std::filesystem::path WorkingFolderFor(const std::filesystem::path& root,
                                                  const std::filesystem::path& projectFolder, const std::string& name);
    // The working folder every opening of the project uses: under the user's local
    // application data.
    static std::filesystem::path WorkingFolderFor(const std::filesystem::path& projectFolder, const std::string& name);
    static std::filesystem::path ArchivePathFor(const std::filesystem::path& projectFolder, const std::string& name);

    MetadataArchive(std::filesystem::path workingFolder, std::filesystem::path archivePath);

    const std::filesystem::path& GetWorkingFolder() const { return m_workingFolder; }
    const std::filesystem::path& GetArchivePath() const { return m_archivePath; }
    // The archive's folder and stem with ".bak".
    std::filesystem::path GetBackupPath() const;

    // Opens the database in the working folder (the accessor's path is set to it) and
    // registers the experiment "default"; LevelDB's reason is logged on failure.
    bool InitDB(DBAccessor& accessor, const DBOpenOptions& options) const;
    // A new empty database; any folder of that name is removed first. A `transient` one is
    // never synced to the disk while open (see CreateProject).
    bool Create(DBAccessor& accessor, bool transient = false) const;
    // A working folder left behind is used as it is; otherwise the folder is restored from
    // the archive (which is then copied to the backup) or from the backup, and a database
    // is created when neither can be used. Archives that cannot be used are kept beside
    // the project under a ".damaged" name, never overwritten by a later close.
    // A folder in use by another process is neither opened nor touched: false.
    bool Open(DBAccessor& accessor, MetadataOrigin* origin = nullptr) const;
    // For reading only: the database is restored into `privateFolder` (from a copy of the
    // working folder when there is one) and nothing beside the project or in the shared
    // working folder changes. CloseCopy ends it.
    bool OpenCopy(DBAccessor& accessor, const std::filesystem::path& privateFolder, MetadataOrigin* origin) const;
    // A private folder name for this process: the working folder's name, "-reading-", the
    // process id and a counter. Copies of processes that ended without closing are removed.
    std::filesystem::path MakeCopyFolderName() const;
    static void CloseCopy(DBAccessor& accessor);
    // Closes the database and removes the working folder without archiving it: its project
    // is no longer on disk, and a folder left behind would pass for the newest state of
    // whatever project now has that name.
    void Discard(DBAccessor& accessor) const;
    // Closes the database and zips the working folder into the archive through a temporary
    // file; the folder is removed only once the new archive is in place. On failure the old
    // archive, the backup and the folder all stay. A `discardable` database (of a project
    // that its creator throws away when it cannot be written whole) is not said to stay.
    // The failure names the archive, why it was not written and where the metadata stays.
    KZ::Status CloseAndArchive(DBAccessor& accessor, bool discardable = false) const;
    // The same, for callers that need only whether it was archived.
    bool Close(DBAccessor& accessor, bool discardable = false) const;
    // For projects read in place (an Imaris file, a MouseLight tile set): no archive yet is
    // a project never opened before, not lost metadata; its origin is then Unknown.
    void SetMissingIsNew() { m_missingIsNew = true; }

private:
    // Extracts `source` into a cleared working folder and opens it; false (and the folder
    // cleared) when it is not a sound archive of a database.
    bool RestoreFrom(const std::filesystem::path& source, DBAccessor& accessor) const;
    // Extracts a sound archive of a database into `folder`, which must not exist.
    static bool ExtractTo(const std::filesystem::path& source, const std::filesystem::path& folder);
    static bool InitDBAt(const std::filesystem::path& folder, DBAccessor& accessor, const DBOpenOptions& options);
    // The loss recorded in the database, or the one just found, decides what is reported.
    void NoteLoss(DBAccessor& accessor, MetadataOrigin& origin, bool record) const;
    // Opening, reading and closing of one project's metadata take turns across processes.
    std::filesystem::path GetLockPath() const;
    void SetAside(const std::filesystem::path& path, const char* suffix) const;
    bool CopyToBackup() const;
    KZ::Status WriteArchive() const;

    std::filesystem::path m_workingFolder;
    std::filesystem::path m_archivePath;
    bool m_missingIsNew = false;
};

}  // namespace ProjectIO
