/*
 * Keeps a project's metadata database in a working folder while the project is open, and in one
 * zip archive beside the project once it is closed. Open takes a working folder if one is left,
 * then the archive, then its backup, and at last an empty database. CloseAndArchive packs the
 * folder, replaces the archive and only then removes the folder. OpenCopy follows the same order
 * into a private folder, which CloseCopy deletes. A lock file keeps openings and closings of one
 * project apart, and archives, backups and restored folders reach their final names by rename, so
 * an interrupted write leaves the previous state usable.
 */
#include "projectfileio/metadataarchive.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"
#include "kzframework/sha256.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/filelock.h"

namespace fs = std::filesystem;

namespace ProjectIO {

namespace {

constexpr int k_deflate = 8;
// zlib's best: the archive's large entries deflate in chunks on every core, so its cost is
// spread; its small ones stay as they always were.
constexpr int k_deflateLevel = 9;
// Sixteen digits of the hash tell projects of the same name in different folders apart while the
// folder name stays short.
constexpr size_t k_digestDigits = 16;
constexpr int k_maxSetAside = 100;

std::atomic<unsigned> s_temporaryCounter{0};

constexpr uintmax_t k_flushedLogBytes = uintmax_t(1) << 20;

// The bytes of the database's logs in its folder.
uintmax_t LogBytes(const fs::path& folder) {
    // Counts only what can be read: a missing folder gives 0, so no flush is asked for. LevelDB's
    // text file LOG has no extension and is not counted.
    uintmax_t bytes = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->path().extension() == ".log" && it->is_regular_file(sizeError)) {
            const uintmax_t size = it->file_size(sizeError);
            if (!sizeError) bytes += size;
        }
    }
    return bytes;
}

// A name beside `path` that no other writer of this process or another one uses.
fs::path TemporaryBeside(const fs::path& path, const char* what) {
    // For scan.qvm and "writing" this gives a name like scan.qvm.writing-1234-0. The process id
    // must follow the word directly, because RemoveLeftoversOfEndedProcesses reads it from there.
    // Staying in the same folder keeps the later rename on one file system.
    fs::path temporary = path;
    temporary += std::string(".") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(s_temporaryCounter++);
    return temporary;
}

// Removes the files and folders beside `path` named `path` + `infix` + a process id, whose
// process has ended: what a run killed part-way left behind. A living process's are left alone.
void RemoveLeftoversOfEndedProcesses(const fs::path& path, const std::string& infix) {
    const std::string prefix = path.filename().string() + infix;
    std::error_code error;
    // Gathered first and removed after the loop, since deleting entries while a directory_iterator
    // runs leaves it unspecified which ones it still returns.
    std::vector<fs::path> ended;
    for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        // strtol stops at the next dash: from scan.qvm.writing-1234-0 it reads 1234. A name
        // without a number gives 0 and is kept.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 delivers nothing and only tests for the process. ESRCH alone proves it gone;
        // EPERM means that it lives under another user.
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ended.push_back(it->path());
    }
    for (const fs::path& folder : ended) fs::remove_all(folder, error);
}

// A database folder holds plain files only; anything else in an archive is refused.
bool IsPlainFileName(const std::string& name) {
    // Backslashes are refused as well as slashes, and a NUL byte would cut the name short once it
    // is passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The files a LevelDB folder holds. A name outside this set (a damaged entry name, say
// "000003.lxg") would be ignored by the database and its content silently lost.
bool IsDatabaseFileName(const std::string& name) {
    if (name == "CURRENT" || name == "LOCK" || name == "LOG" || name == "LOG.old") return true;
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    // MANIFEST-000004 leaves 000004, which must be all digits; "MANIFEST-" alone leaves nothing
    // and is refused.
    if (name.rfind("MANIFEST-", 0) == 0) return digits(name.substr(9));
    // Split at the first dot, so 000003.ldb passes and 000003.ldb.old, whose extension comes out
    // as ".ldb.old", does not.
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    const std::string extension = name.substr(dot);
    return digits(name.substr(0, dot)) && (extension == ".log" || extension == ".ldb" || extension == ".sst");
}

bool RemoveFolder(const fs::path& folder) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) Print(LogError, "Cannot remove the metadata folder %s: %s", folder.string().c_str(), error.message().c_str());
    return !error;
}

// An advisory lock on a file beside the working folder, held for one opening or closing.
// The kernel releases it when the process ends however it ends.
std::wstring Wide(const fs::path& path) { return StringEncoding::BytesToWide(path.native()); }

// Copies the files of a database folder, without the lock file of its owner.
bool CopyDatabaseFolder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to, error);
    if (error) return false;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename() == "LOCK" || !it->is_regular_file()) continue;
        fs::copy_file(it->path(), to / it->path().filename(), error);
        if (error) return false;
    }
    return !error;
}

}  // namespace

const char* MetadataOriginName(MetadataOrigin origin) {
    switch (origin) {
        case MetadataOrigin::WorkingFolder: return "working folder";
        case MetadataOrigin::Archive: return "archive";
        case MetadataOrigin::Backup: return "backup";
        case MetadataOrigin::Missing: return "missing";
        case MetadataOrigin::Lost: return "lost";
        case MetadataOrigin::Unknown: break;
    }
    return "unknown";
}

// The folder name depends on the archive's resolved path, so reaching one project through a
// symbolic link or a relative path gives the same folder. A project named scan gets .scan_meta-
// followed by the digits. Changing what is hashed would hide working folders that still hold
// unarchived state.
fs::path MetadataArchive::WorkingFolderFor(const fs::path& root, const fs::path& projectFolder, const std::string& name) {
    const fs::path archive = ArchivePathFor(projectFolder, name);
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist yet, as for a new project. If
    // it fails, the path is only tidied as text.
    fs::path canonical = fs::weakly_canonical(fs::absolute(archive, error), error);
    if (error || canonical.empty()) canonical = fs::absolute(archive, error).lexically_normal();
    const std::string digest = sha256(canonical.string()).substr(0, k_digestDigits);
    return root / ("." + name + "_meta-" + digest);
}

fs::path MetadataArchive::WorkingFolderFor(const fs::path& projectFolder, const std::string& name) {
    const fs::path root = KZ::FileSystem::GetAbsolutePath(".", KZ::Location::LocalAppData).lexically_normal();
    return WorkingFolderFor(root, projectFolder, name);
}

fs::path MetadataArchive::ArchivePathFor(const fs::path& projectFolder, const std::string& name) {
    return projectFolder / (name + ".qvm");
}

MetadataArchive::MetadataArchive(fs::path workingFolder, fs::path archivePath)
    : m_workingFolder(std::move(workingFolder)), m_archivePath(std::move(archivePath)) {}

fs::path MetadataArchive::GetBackupPath() const {
    fs::path backup = m_archivePath;
    return backup.replace_extension(".bak");
}

bool MetadataArchive::InitDB(DBAccessor& accessor, const DBOpenOptions& options) const {
    return InitDBAt(m_workingFolder, accessor, options);
}

// Works on any folder, so the working folder and private copies are opened alike. The default
// experiment is added on every successful opening, not just on creation.
bool MetadataArchive::InitDBAt(const fs::path& folder, DBAccessor& accessor, const DBOpenOptions& options) {
    accessor.SetPath(Wide(folder));
    std::string error;
    if (!accessor.Open(options, &error)) {
        Print(LogError, "%s", error.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    accessor.AddDirectory(DBAccessor::k_defaultExperiment);
    return true;
}

bool MetadataArchive::Create(DBAccessor& accessor, bool transient) const {
    FileLock lock(GetLockPath(), LOCK_EX);
    // Closed before the folder goes, as the accessor may still have this very database open.
    accessor.Close();
    std::error_code error;
    // A folder that cannot be removed stops the creation, since its old values would otherwise
    // turn up in the new project.
    if (fs::exists(m_workingFolder, error) && !RemoveFolder(m_workingFolder)) return false;
    fs::create_directories(m_workingFolder.parent_path(), error);
    const bool ok = InitDB(accessor, {true, true, !transient});
    QVASSERT(ok, "Can not init DB in %s", m_archivePath.parent_path().string().c_str());
    return ok;
}

fs::path MetadataArchive::GetLockPath() const {
    // Beside the folder and not in it, because the folder is deleted and renamed while the lock is
    // held.
    fs::path lock = m_workingFolder;
    lock += ".lock";
    return lock;
}

// Turns the place the metadata came from into the answer callers get. Missing becomes Unknown when
// m_missingIsNew is set and Lost otherwise, and the reason is stored under k_metadataLostKey. That
// key travels with the database into the archive, so later openings report Lost too, even when
// their source opened without trouble.
void MetadataArchive::NoteLoss(DBAccessor& accessor, MetadataOrigin& origin, bool record) const {
    if (origin == MetadataOrigin::Missing && m_missingIsNew) {
        origin = MetadataOrigin::Unknown;
        return;
    }
    if (origin == MetadataOrigin::Missing || origin == MetadataOrigin::Lost) {
        const char* reason = origin == MetadataOrigin::Lost
                                 ? "the metadata archive and its backup could not be read"
                                 : "no metadata archive or backup was found";
        Print(LogError, "Project metadata lost: %s; the project opened with an empty database", reason);
        // The first reason is kept. OpenCopy passes `record` as false, as its database is thrown
        // away.
        if (record && accessor.GetString(k_metadataLostKey).empty()) accessor.PutString(k_metadataLostKey, reason);
        origin = MetadataOrigin::Lost;
        return;
    }
    if (!accessor.GetString(k_metadataLostKey).empty()) origin = MetadataOrigin::Lost;
}

// The lock lives inside the lambda and is released before NoteLoss runs. `origin` may be null; it
// is also set on failure, for instance to Unknown when another program holds the database.
bool MetadataArchive::Open(DBAccessor& accessor, MetadataOrigin* origin) const {
    MetadataOrigin found = MetadataOrigin::Unknown;
    const bool ok = [&] {
        FileLock lock(GetLockPath(), LOCK_EX);
        accessor.Close();
        // Archives and backups a killed writer left half written beside the project.
        RemoveLeftoversOfEndedProcesses(m_archivePath, ".writing-");
        RemoveLeftoversOfEndedProcesses(GetBackupPath(), ".writing-");
        std::error_code error;
        if (fs::is_directory(m_workingFolder, error)) {
            // Another process holds it open: its state is not ours to set aside or replace.
            if (DBAccessor::IsDatabaseInUse(Wide(m_workingFolder))) {
                Print(LogError, "The metadata of %s is in use by another program", m_archivePath.string().c_str());
                return false;
            }
            // A folder left by a run that did not close the project holds the newest state.
            if (InitDB(accessor, {false, false})) {
                found = MetadataOrigin::WorkingFolder;
                return true;
            }
            Print(LogWarning, "The metadata folder %s cannot be opened; restoring from the archive",
                  m_workingFolder.string().c_str());
            // Renamed out of the way and not deleted, so its content is kept while a restored
            // folder takes its place.
            SetAside(m_workingFolder, ".unusable");
        }

        // Separates metadata that existed but could not be used (Lost) from metadata that was not
        // there (Missing).
        bool hadSource = false;
        if (fs::exists(m_archivePath, error)) {
            hadSource = true;
            if (RestoreFrom(m_archivePath, accessor)) {
                // Done only after the archive has opened as a database, so an archive that cannot
                // be opened does not replace a good backup. A failed copy is logged but does not
                // fail the opening.
                CopyToBackup();
                found = MetadataOrigin::Archive;
                return true;
            }
            SetAside(m_archivePath, ".damaged");
        }
        const fs::path backup = GetBackupPath();
        if (fs::exists(backup, error)) {
            hadSource = true;
            if (RestoreFrom(backup, accessor)) {
                Print(LogWarning, "Project metadata restored from the backup %s", backup.string().c_str());
                found = MetadataOrigin::Backup;
                return true;
            }
            SetAside(backup, ".damaged");
        }
        QVASSERT(!hadSource, "No valid .qvm or .bak files found to initialize project database.");

        fs::create_directories(m_workingFolder.parent_path(), error);
        const bool created = InitDB(accessor, {true, false});
        QVASSERT(created, "Can not open DB in %s", m_archivePath.string().c_str());
        found = hadSource ? MetadataOrigin::Lost : MetadataOrigin::Missing;
        return created;
    }();
    if (ok) NoteLoss(accessor, found, true);
    if (origin) *origin = found;
    return ok;
}

fs::path MetadataArchive::MakeCopyFolderName() const {
    // Copies and half-made restores of ended processes are cleared here too. The new name ends in
    // something like -reading-1234-0, the form this cleanup parses.
    RemoveLeftoversOfEndedProcesses(m_workingFolder, "-reading-");
    RemoveLeftoversOfEndedProcesses(m_workingFolder, ".restoring-");
    static std::atomic<unsigned> s_copies{0};
    fs::path copy = m_workingFolder;
    copy += "-reading-" + std::to_string(getpid()) + "-" + std::to_string(s_copies++);
    return copy;
}

// Leaves the working folder, archive and backup as they are: nothing is set aside, no backup is
// made and no loss is recorded. The private folder is wiped first and again after each failed
// source, so files of two sources do not mix.
bool MetadataArchive::OpenCopy(DBAccessor& accessor, const fs::path& privateFolder, MetadataOrigin* origin) const {
    MetadataOrigin found = MetadataOrigin::Unknown;
    accessor.Close();
    std::error_code error;
    fs::remove_all(privateFolder, error);
    fs::create_directories(privateFolder.parent_path(), error);
    const bool ok = [&] {
        // Only a working folder needs the lock against its writer (archives are replaced by
        // a rename): without one, reading takes no lock file either.
        std::optional<FileLock> lock;
        if (fs::is_directory(m_workingFolder, error)) lock.emplace(GetLockPath(), LOCK_SH);
        // Asked again under the lock: a closing process may have archived and removed the folder
        // while this one waited.
        if (fs::is_directory(m_workingFolder, error)) {
            if (CopyDatabaseFolder(m_workingFolder, privateFolder) && InitDBAt(privateFolder, accessor, {false, false, false})) {
                found = MetadataOrigin::WorkingFolder;
                return true;
            }
            fs::remove_all(privateFolder, error);
        }
        bool hadSource = false;
        for (const fs::path& source : {m_archivePath, GetBackupPath()}) {
            if (!fs::exists(source, error)) continue;
            hadSource = true;
            if (ExtractTo(source, privateFolder) && InitDBAt(privateFolder, accessor, {false, false, false})) {
                found = source == m_archivePath ? MetadataOrigin::Archive : MetadataOrigin::Backup;
                return true;
            }
            Print(LogError, "The metadata archive %s does not hold a usable database", source.string().c_str());
            fs::remove_all(privateFolder, error);
        }
        found = hadSource ? MetadataOrigin::Lost : MetadataOrigin::Missing;
        return InitDBAt(privateFolder, accessor, {true, false, false});
    }();
    if (ok) NoteLoss(accessor, found, false);
    else fs::remove_all(privateFolder, error);
    if (origin) *origin = found;
    return ok;
}

// Drops the changes since the last archive. Neither archive nor backup is touched, so the next
// Open restores from them if they exist.
void MetadataArchive::Discard(DBAccessor& accessor) const {
    FileLock lock(GetLockPath(), LOCK_EX);
    accessor.Close();
    std::error_code error;
    if (fs::exists(m_workingFolder, error)) RemoveFolder(m_workingFolder);
}

void MetadataArchive::CloseCopy(DBAccessor& accessor) {
    // Meant for accessors opened by OpenCopy: whatever folder the accessor points to is deleted,
    // and a working folder would be lost with its unarchived state. The path is taken before
    // closing.
    const fs::path folder(StringEncoding::WideToBytes(accessor.GetPath()));
    accessor.Close();
    if (!folder.empty()) RemoveFolder(folder);
}

// Every entry name is checked before extraction starts, so a refused archive leaves the target
// untouched. A failed extraction removes the folder with whatever it holds.
bool MetadataArchive::ExtractTo(const fs::path& source, const fs::path& folder) {
    KZ::FileHandle file = KZ::OpenDiskFile(source, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        Print(LogError, "Cannot read the metadata archive %s", source.string().c_str());
        return false;
    }
    KZ::ZipReader reader(file, "");
    if (!reader.IsValid()) {
        Print(LogError, "The metadata archive %s is not a valid zip archive", source.string().c_str());
        return false;
    }
    for (const auto& entry : reader.GetEntries()) {
        if (!IsPlainFileName(entry.filename)) {
            Print(LogError, "The metadata archive %s holds the entry \"%s\" outside its folder; archive refused",
                  source.string().c_str(), entry.filename.c_str());
            return false;
        }
        if (!IsDatabaseFileName(entry.filename)) {
            Print(LogError, "The metadata archive %s holds the entry \"%s\", which is no database file; archive refused",
                  source.string().c_str(), entry.filename.c_str());
            return false;
        }
    }
    const KZ::ZipReader::Directory* root = reader.GetDirectory("");
    if (!root || !root->m_subdirectories.empty()) {
        Print(LogError, "The metadata archive %s holds folders; archive refused", source.string().c_str());
        return false;
    }
    if (!reader.UnzipTo(folder)) {
        Print(LogError, "The metadata archive %s could not be extracted", source.string().c_str());
        RemoveFolder(folder);
        return false;
    }
    return true;
}

bool MetadataArchive::RestoreFrom(const fs::path& source, DBAccessor& accessor) const {
    std::error_code error;
    // Deletes whatever working folder is there, so callers must have set aside anything worth
    // keeping first.
    if (fs::exists(m_workingFolder, error) && !RemoveFolder(m_workingFolder)) return false;
    // Extracted beside the working folder and moved into place whole: a kill part-way
    // leaves no half folder that a later opening would take for the newest state.
    RemoveLeftoversOfEndedProcesses(m_workingFolder, ".restoring-");
    const fs::path temporary = TemporaryBeside(m_workingFolder, "restoring");
    if (!ExtractTo(source, temporary)) return false;
    fs::rename(temporary, m_workingFolder, error);
    if (error) {
        Print(LogError, "Cannot move the restored metadata into %s: %s", m_workingFolder.string().c_str(),
              error.message().c_str());
        RemoveFolder(temporary);
        return false;
    }
    if (!InitDB(accessor, {false, false})) {
        Print(LogError, "The metadata archive %s does not hold a usable database", source.string().c_str());
        // Left in place, this folder could be taken for the newest state at the next Open, ahead
        // of the backup.
        RemoveFolder(m_workingFolder);
        return false;
    }
    return true;
}

void MetadataArchive::SetAside(const fs::path& path, const char* suffix) const {
    std::error_code error;
    // Tries scan.qvm.damaged, then scan.qvm.damaged.1 up to .99. Taken names are skipped, because
    // a rename would replace a file kept earlier.
    for (int i = 0; i < k_maxSetAside; ++i) {
        fs::path target = path;
        target += suffix;
        // Appended in two steps: GCC 12 at -O3 reads `"." + std::string` as an overlapping copy
        // (a false -Wrestrict that fails a Release build with -Werror).
        if (i > 0) {
            target += ".";
            target += std::to_string(i);
        }
        if (fs::exists(target, error)) continue;
        fs::rename(path, target, error);
        if (!error) {
            Print(LogWarning, "Kept %s as %s", path.string().c_str(), target.string().c_str());
            return;
        }
        // Leaves `error` set for the message below. When all names are taken it is clear, and no
        // reason is printed.
        break;
    }
    Print(LogError, "Cannot set %s aside%s%s", path.string().c_str(), error ? ": " : "",
          error ? error.message().c_str() : "");
}

bool MetadataArchive::CopyToBackup() const {
    const fs::path backup = GetBackupPath();
    const fs::path temporary = TemporaryBeside(backup, "writing");
    std::error_code error;
    // The old backup stays whole until the rename, so a crash during the copy costs only the
    // temporary file.
    fs::copy_file(m_archivePath, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(temporary, backup, error);
    if (error) {
        Print(LogError, "Cannot write the metadata backup %s: %s", backup.string().c_str(), error.message().c_str());
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

bool MetadataArchive::Close(DBAccessor& accessor, bool discardable) const {
    return CloseAndArchive(accessor, discardable).IsOk();
}

// Flush, close, archive and removal must run in this order: the files may not change while they
// are packed, and the folder holds the only current state until the archive is in place.
// `discardable` changes only the wording of a failed archiving; the folder stays either way.
KZ::Status MetadataArchive::CloseAndArchive(DBAccessor& accessor, bool discardable) const {
    FileLock lock(GetLockPath(), LOCK_EX);
    // Archived with its log flushed, the folder holds a large value once, not in both the log
    // and a table that a close during LevelDB's own flush leaves unlisted. A small log is
    // left as it is: it costs the archive and the next opening next to nothing.
    if (LogBytes(m_workingFolder) >= k_flushedLogBytes) accessor.FlushToTables();
    accessor.Close();
    std::error_code error;
    if (!fs::is_directory(m_workingFolder, error))
        return KZ::Status::NotFound("The metadata of " + m_archivePath.string() + " was not archived: its folder " +
                                    m_workingFolder.string() + " is gone");
    if (const KZ::Status written = WriteArchive(); !written.IsOk()) {
        const std::string what = "The metadata of " + m_archivePath.string() + " was not archived";
        if (discardable) {
            Print(LogError, "%s", what.c_str());
            return KZ::Status::IOError(what + ": " + written.GetMessage());
        }
        Print(LogError, "%s; it stays in %s", what.c_str(), m_workingFolder.string().c_str());
        return KZ::Status::IOError(what + ": " + written.GetMessage() + "; it stays in " + m_workingFolder.string() +
                                   ", which the next opening of the project uses");
    }
    // A folder left here would win over the archive at the next Open, so the failure is reported
    // although the archive has been written.
    if (!RemoveFolder(m_workingFolder))
        return KZ::Status::IOError("The metadata of " + m_archivePath.string() + " was archived, but its folder " +
                                   m_workingFolder.string() + " could not be removed");
    return KZ::Status::Ok();
}

KZ::Status MetadataArchive::WriteArchive() const {
    // Each failure is logged where it happens and answered with the same words.
    const auto failed = [](std::string why) {
        Print(LogError, "%s", why.c_str());
        return KZ::Status::IOError(std::move(why));
    };
    // A number of 0 means that no system error is known and adds nothing to the message.
    const auto reason = [](int number) {
        return number ? ": " + std::system_category().message(number) : std::string();
    };
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(m_workingFolder, error), end; !error && it != end; it.increment(error))
        if (!it->is_directory()) names.push_back(it->path().filename().string());
    if (error) return failed("Cannot list the metadata folder " + m_workingFolder.string() + ": " + error.message());
    // directory_iterator gives no fixed order; sorting makes the order of the entries repeatable.
    std::sort(names.begin(), names.end());

    // The archive is written beside its final name and renamed over it only when whole.
    const fs::path temporary = TemporaryBeside(m_archivePath, "writing");
    KZ::Status written;
    {
        // This block ends before the check below, so writer and file handle are gone by the time
        // the archive is read back.
        KZ::FileHandle zipfile = KZ::OpenDiskFile(temporary, KZ::IFile::FILE_WRITE);
        // Saved at once, because the calls that follow may overwrite errno.
        const int openErrno = zipfile.Valid() ? 0 : errno;
        QVASSERT(zipfile.Valid(), "Can not create zip file!.");
        if (!zipfile.Valid()) return failed("Cannot create " + temporary.string() + reason(openErrno));
        KZ::ZipWriter writer(zipfile, "");
        writer.SetDeflateLevel(k_deflateLevel);
        for (const std::string& name : names) {
            KZ::FileHandle file = KZ::OpenDiskFile(m_workingFolder / name, KZ::IFile::FILE_READ);
            const int readErrno = file.Valid() ? 0 : errno;
            QVASSERT(file.Valid(), "Can not create zip file!.");
            if (!file.Valid() || !writer.AddFile(name, file, k_deflate)) {
                // A refused write of the archive says why; otherwise the entry could not be read.
                const int why = zipfile.HasFailed() ? zipfile.GetFailureErrno() : readErrno;
                written = failed("Cannot add " + (m_workingFolder / name).string() + " to the metadata archive" +
                                 reason(why));
                // Finish still runs after this, but `written` already holds the failure, so the
                // temporary file is removed and not renamed.
                break;
            }
        }
        const bool finished = writer.Finish();
        zipfile.Flush();
        // Asked after the flush, as a full disk may show up only when buffered bytes are written.
        if (zipfile.HasFailed()) {
            written.Update(failed("Writing " + temporary.string() + " failed" + reason(zipfile.GetFailureErrno())));
        } else if (!finished && written.IsOk()) {
            written = failed("Cannot finish the metadata archive " + temporary.string());
        }
    }
    if (written.IsOk()) {
        // Read the new archive back before it replaces the old one.
        KZ::ZipReader check(KZ::OpenDiskFile(temporary, KZ::IFile::FILE_READ), "");
        // Six files in the folder must give six entries; the number is compared, not the content.
        if (!check.IsValid() || check.GetEntries().size() != names.size())
            written = failed("The metadata archive written to " + temporary.string() + " does not read back");
    }
    if (written.IsOk()) {
        fs::rename(temporary, m_archivePath, error);
        if (error) written = failed("Cannot replace " + m_archivePath.string() + ": " + error.message());
    }
    // The old archive is still in place here, whichever step failed.
    if (!written.IsOk()) fs::remove(temporary, error);
    return written;
}

}  // namespace ProjectIO
