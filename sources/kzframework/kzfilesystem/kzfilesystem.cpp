/*
 * Turns a name plus a location into a disk path or an archive entry, then opens, tests, lists,
 * copies, renames or deletes it. Opening or testing a resource tries the mounted archives first
 * and the search folders second; both lists sit behind one mutex and are copied out, so no lock is
 * held during file access. Named locations put a product folder below a platform folder and refuse
 * relative names that climb out, while the working directory takes names as given. Failures come
 * back as empty paths, invalid handles or false, some with a logged warning.
 */
#include "kzframework/kzfilesystem/kzfilesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/stringencoding.h"
#include "platform/fileattributes.h"
#include "platform/knownfolders.h"

namespace KZ {
namespace {

const std::filesystem::path k_productFolder = "Qvistor";

// Filled at start-up and read from every thread afterwards; the lock keeps a late
// addition from racing with readers.
struct SearchLists {
    std::mutex mutex;
    std::vector<std::filesystem::path> folders;
    std::vector<ZipReaderPtr> archives;
    // Set by the first SeedDefaults call, so the default folder is looked up for the list at most
    // once.
    bool seeded = false;
};

// A function-local static is built on first use, under the language's own thread-safe
// initialisation, so callers need no set-up step.
SearchLists& Lists() {
    static SearchLists s_lists;
    return s_lists;
}

// The caller must hold lists.mutex. The flag is set before the lookup, so a missing default folder
// is not searched for again later.
void SeedDefaults(SearchLists& lists) {
    if (lists.seeded) return;
    lists.seeded = true;
    std::error_code error;
    const auto folder = FileSystem::GetDefaultResourcesFolder();
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) lists.folders.push_back(folder);
}

// Returns a copy made under the lock. Callers can walk it and touch the disk while another thread
// adds a folder; they just don't see the addition.
std::vector<std::filesystem::path> Folders() {
    auto& lists = Lists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    SeedDefaults(lists);
    return lists.folders;
}

// The same copy for archives, without seeding, since no archive is mounted by default.
std::vector<ZipReaderPtr> Archives() {
    auto& lists = Lists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    return lists.archives;
}

// With the error_code overload a failed query does not throw; it counts as "not there".
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A relative name that normalises to something starting with ".." leaves its base.
bool Climbs(const std::filesystem::path& path) {
    if (path.is_absolute()) return false;
    // Purely textual, no links are followed: "a/../../b" becomes "../b" and climbs, while "a/../b"
    // becomes "b" and stays inside.
    const auto normal = path.lexically_normal();
    return !normal.empty() && *normal.begin() == "..";
}

// Named locations are the ones that NamedPath resolves; resources are searched for, and working
// directory names are used unchanged.
bool IsNamed(Location::Type location) {
    return location != Location::Resources && location != Location::WorkingDir;
}

// The full path below a named location, or empty (with a warning) when the name climbs out.
std::filesystem::path NamedPath(const std::filesystem::path& path, Location::Type location) {
    if (Climbs(path)) {
        QVWARN("The name %s leaves its location %d; refused.", path.string().c_str(), static_cast<int>(location));
        return {};
    }
    // For Temp, "a/b.txt" gives the temp root, the product folder, then a/b.txt. An absolute name
    // replaces everything to its left under operator/, so it comes out unchanged.
    return FileSystem::GetLocationRoot(location) / k_productFolder / path;
}

// True for the modes that may bring a new file into being; OpenFile makes the missing parent
// folders only for these.
bool Creates(IFile::MODE mode) { return mode != IFile::FILE_READ && mode != IFile::FILE_READ_UPDATE; }

// Nanoseconds since 1970; file systems without a birth time give the last change instead.
int64_t CreationTime(const std::filesystem::path& path, bool& known) {
    struct statx info;
    known = false;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return 0;
    known = true;
    // statx succeeds even when the file system has no birth time, so the returned mask decides
    // which stamp is usable.
    const auto& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    return int64_t(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
}

void ListDiskFolder(const std::filesystem::path& folder, const std::string& wildcard, std::vector<std::string>& out) {
    std::error_code error;
    // A folder that cannot be opened, or an error part-way, ends the loop without throwing; names
    // gathered so far stay in the list.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Entries are not filtered by type, so subfolders are listed too. Copy depends on this to
        // descend into them.
        if (WildCmp(name.c_str(), wildcard.c_str())) out.push_back(name);
    }
}

// Together with the process id this gives concurrent writers of one path different temporary
// names.
std::atomic<unsigned> s_fileTempCounter{0};

}  // namespace

std::filesystem::path FileSystem::GetLocationRoot(Location::Type location) {
    using Platform::KnownFolder;
    KnownFolder folder;
    switch (location) {
        case Location::RoamingAppData: folder = KnownFolder::RoamingAppData; break;
        case Location::LocalAppData: folder = KnownFolder::LocalAppData; break;
        case Location::UserPictures: folder = KnownFolder::Pictures; break;
        case Location::UserVideos: folder = KnownFolder::Videos; break;
        case Location::ProgramData: folder = KnownFolder::ProgramData; break;
        case Location::ProgramFiles: folder = KnownFolder::ProgramFiles; break;
        case Location::Documents: folder = KnownFolder::Documents; break;
        case Location::Temp: folder = KnownFolder::Temp; break;
        case Location::UserMusic: folder = KnownFolder::Music; break;
        // Resources and WorkingDir have no platform folder and resolve to the current directory,
        // as does a platform folder that cannot be found.
        default: return ".";
    }
    std::filesystem::path root;
    return Platform::GetKnownFolderPath(folder, root) ? root : std::filesystem::path(".");
}

std::filesystem::path FileSystem::GetDefaultResourcesFolder() {
    const auto module = Platform::GetModuleFolder();
    // Without the check an unknown module folder would yield the relative path "resources", which
    // depends on the working directory.
    return module.empty() ? std::filesystem::path() : module / "resources";
}

FileHandle FileSystem::OpenFile(const char* path, IFile::MODE mode, Location::Type location) {
    // Building a path from a null pointer is undefined, so null becomes an empty handle here.
    return path ? OpenFile(std::filesystem::path(path), mode, location) : FileHandle();
}

FileHandle FileSystem::OpenFile(const std::string& path, IFile::MODE mode, Location::Type location) {
    return OpenFile(std::filesystem::path(path), mode, location);
}

FileHandle FileSystem::OpenFile(const std::filesystem::path& path, IFile::MODE mode, Location::Type location) {
    if (location == Location::Resources) {
        // Archives come first, so an archived file hides a loose one of the same name. The mode is
        // not passed on to the archive.
        for (const auto& archive : Archives()) {
            FileHandle handle = archive->OpenFile(path);
            if (handle.Valid()) return handle;
        }
        if (Climbs(path)) return FileHandle();
        // The first folder holding the name decides, even if opening it then fails. Because the
        // name must exist already, a write mode cannot create a new file in a search folder.
        for (const auto& folder : Folders())
            if (Exists(folder / path)) return OpenDiskFile(folder / path, mode);
        return FileHandle();
    }
    if (location == Location::WorkingDir) return OpenDiskFile(path, mode);

    const auto full = NamedPath(path, location);
    if (full.empty()) return FileHandle();
    // Opening for reading must not leave empty folders behind, so they are made for creating modes
    // only.
    if (Creates(mode)) {
        std::error_code error;
        std::filesystem::create_directories(full.parent_path(), error);
        if (error) {
            QVWARN("Cannot create the folder %s: %s", full.parent_path().string().c_str(), error.message().c_str());
            // The handle wraps an unopened disk file: Valid() is false, yet GetPath() still tells
            // the caller which file was meant.
            return FileHandle(std::make_shared<DiskFile>(), full);
        }
    }
    return OpenDiskFile(full, mode);
}

// Falls through on any invalid handle. Writing "log.txt" that no archive or search folder has
// fails in the resources, is then created in the working directory, and goes to LocalAppData only
// if that fails too.
FileHandle FileSystem::OpenFileAuto(const std::filesystem::path& path, IFile::MODE mode) {
    FileHandle handle = OpenFile(path, mode, Location::Resources);
    if (handle.Valid()) return handle;
    handle = OpenFile(path, mode, Location::WorkingDir);
    if (handle.Valid()) return handle;
    return OpenFile(path, mode, Location::LocalAppData);
}

// An empty result means "not found" for resources and the working directory, but "refused" for a
// named location, whose path is returned without checking that it exists.
std::filesystem::path FileSystem::GetAbsolutePath(const std::filesystem::path& path, Location::Type location) {
    if (path.is_absolute()) return path;
    if (location == Location::Resources) {
        // An archive entry has no disk path of its own, so a hit returns the relative name as it
        // was given.
        for (const auto& archive : Archives())
            if (archive->FileExists(path) || archive->DirExists(path)) return path;
        if (Climbs(path)) return {};
        for (const auto& folder : Folders())
            if (Exists(folder / path)) return folder / path;
        return {};
    }
    if (location == Location::WorkingDir) {
        std::error_code error;
        return Exists(path) ? std::filesystem::absolute(path, error) : std::filesystem::path();
    }
    return NamedPath(path, location);
}

// Searches in the same order as OpenFile. The error code only keeps the queries from throwing; a
// failed query reads as false.
bool FileSystem::IsFile(const std::filesystem::path& path, Location::Type location) {
    std::error_code error;
    if (location == Location::Resources) {
        for (const auto& archive : Archives())
            if (archive->FileExists(path)) return true;
        if (Climbs(path)) return false;
        for (const auto& folder : Folders())
            if (std::filesystem::is_regular_file(folder / path, error)) return true;
        return false;
    }
    if (location == Location::WorkingDir) return std::filesystem::is_regular_file(path, error);
    const auto full = NamedPath(path, location);
    return !full.empty() && std::filesystem::is_regular_file(full, error);
}

bool FileSystem::IsDirectory(const std::filesystem::path& path, Location::Type location) {
    std::error_code error;
    if (location == Location::Resources) {
        for (const auto& archive : Archives())
            if (archive->GetDirectory(path)) return true;
        // The climbing check comes after the archives because it guards only the joins with disk
        // folders below.
        if (Climbs(path)) return false;
        for (const auto& folder : Folders())
            if (std::filesystem::is_directory(folder / path, error)) return true;
        return false;
    }
    if (location == Location::WorkingDir) return std::filesystem::is_directory(path, error);
    const auto full = NamedPath(path, location);
    return !full.empty() && std::filesystem::is_directory(full, error);
}

void FileSystem::AddArchive(ZipReaderPtr archive) {
    // The search loops dereference each entry unchecked, so null must never enter the list.
    if (!archive) return;
    auto& lists = Lists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    // Archives are searched in the order they were added; the first to hold a name wins.
    lists.archives.push_back(std::move(archive));
}

void FileSystem::AddResourcesSearchPath(const std::filesystem::path& folder) {
    auto& lists = Lists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    SeedDefaults(lists);
    // Folders added by the application come before the one found beside the library.
    const auto fallback = GetDefaultResourcesFolder();
    // Inserting in front of the default keeps call order: adding A and then B gives A, B, default.
    // If the default is not in the list, find returns end and the folder is appended.
    auto at = std::find(lists.folders.begin(), lists.folders.end(), fallback);
    lists.folders.insert(at, folder);
}

// The first source that has the folder supplies all the names; sources are not merged. They are
// tried as a plain disk folder, then the archives, then the search folders. Bare names without
// their folder are appended to the list, and the result is true even if the folder exists but
// nothing matches.
bool FileSystem::GetFileList(const std::string& pattern, std::vector<std::string>& out, bool sort) {
    std::string wildcard = "*";
    std::filesystem::path folder;
    const std::filesystem::path whole(pattern);
    if (!whole.empty()) {
        wildcard = whole.filename().string();
        folder = whole.parent_path();
    }
    std::error_code error;
    bool found = false;
    // Creation times are read from this folder, so it must follow whichever disk folder supplied
    // the names.
    std::filesystem::path sortFolder = folder;
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
        ListDiskFolder(folder, wildcard, out);
        found = true;
    }
    if (!found) {
        for (const auto& archive : Archives()) {
            const ZipReader::Directory* node = archive->GetDirectory(folder);
            if (!node) continue;
            for (const auto& [name, id] : node->m_files)
                if (WildCmp(name.c_str(), wildcard.c_str())) out.push_back(name);
            found = true;
            break;
        }
    }
    if (!found && !Climbs(folder)) {
        for (const auto& searchFolder : Folders()) {
            if (!std::filesystem::is_directory(searchFolder / folder, error)) continue;
            sortFolder = searchFolder / folder;
            ListDiskFolder(sortFolder, wildcard, out);
            found = true;
            break;
        }
    }
    if (found && sort) {
        // Names whose creation time cannot be read go last, in their listed order.
        std::vector<std::pair<std::pair<bool, int64_t>, std::string>> keyed;
        for (auto& name : out) {
            bool known = false;
            const int64_t created = CreationTime(sortFolder / name, known);
            // The key puts !known first: (false, 50) sorts before (true, 0). Unreadable names all
            // share the key (true, 0), and the stable sort keeps their order.
            keyed.push_back({{!known, created}, std::move(name)});
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The strings were moved into the keyed list, so what is left here is cleared before they
        // are put back.
        out.clear();
        for (auto& entry : keyed) out.push_back(std::move(entry.second));
    }
    return found;
}

// Writes a temporary file beside the target and renames it over the target only when complete, so
// a failed write leaves the old content in place.
bool FileSystem::WriteFileReplacing(const std::filesystem::path& path, const void* data, uint64_t size) {
    std::filesystem::path temporary = path;
    // For "a.dat", process 812 and counter 3 this gives "a.dat.tmp-812-3". Staying in the target's
    // folder lets the rename replace the file in one step.
    temporary += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(s_fileTempCounter++);
    bool written = false;
    {
        // The inner block releases the handle before the size check and the rename, which work on
        // the path.
        FileHandle out = OpenDiskFile(temporary, IFile::FILE_WRITE);
        written = out.Valid() && out.Write(data, size);
        if (written) out.Flush();
    }
    std::error_code error;
    // Flush returns nothing, so the size on disk is compared too; it shows a write that was
    // accepted but did not fully arrive.
    if (written && std::filesystem::file_size(temporary, error) == size && !error)
        std::filesystem::rename(temporary, path, error);
    else
        error = std::make_error_code(std::errc::io_error);
    if (error) {
        // A second error code keeps the clean-up from overwriting the reason that is logged next.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        QVWARN("Cannot write %s: %s", path.string().c_str(), error.message().c_str());
        return false;
    }
    return true;
}

void FileSystem::Copy(const std::filesystem::path& from, Location::Type fromLocation, const std::filesystem::path& to,
                      Location::Type toLocation) {
    std::filesystem::path target;
    if (toLocation == Location::Resources) {
        QVWARN("Cannot copy %s into the resources.", from.string().c_str());
        return;
    }
    target = toLocation == Location::WorkingDir ? to : NamedPath(to, toLocation);
    if (target.empty()) return;
    std::error_code error;
    // A file is read whole into memory and then written through WriteFileReplacing, so a target is
    // replaced only by a complete copy. The call returns nothing; a failed write shows up only in
    // the log.
    if (IsFile(from, fromLocation)) {
        FileHandle source = OpenFile(from, IFile::FILE_READ, fromLocation);
        if (!source.Valid()) return;
        const std::string content = source.ReadAll();
        // A bare file name has an empty parent, for which there is no folder to create.
        if (!target.parent_path().empty()) std::filesystem::create_directories(target.parent_path(), error);
        WriteFileReplacing(target, content.data(), content.size());
    } else if (IsDirectory(from, fromLocation)) {
        // A named location gets the folders above the target, as opening for writing does.
        if (IsNamed(toLocation)) std::filesystem::create_directories(target.parent_path(), error);
        // Made absolute first, because a bare name such as "out" has no parent until then. For a
        // folder copy into the working directory that parent must already exist, otherwise nothing
        // is copied.
        const auto parent = std::filesystem::weakly_canonical(std::filesystem::absolute(target, error).parent_path(), error);
        if (error || !std::filesystem::is_directory(parent, error)) return;
        // An existing target folder is no error here, so the copy merges into it and leaves its
        // other entries alone.
        std::filesystem::create_directory(target, error);
        std::vector<std::string> names;
        GetFileList(GetAbsolutePath(from, fromLocation).string() + "/*", names);
        // Recursion passes names relative to their locations, not resolved paths: copying "a" to
        // "b" with entry "x" calls Copy for "a/x" and "b/x", and each is resolved afresh.
        for (const auto& name : names) Copy(from / name, fromLocation, to / name, toLocation);
    }
}

bool FileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to, Location::Type location) {
    if (location == Location::Resources) return false;
    std::filesystem::path source = from, target = to;
    if (IsNamed(location)) {
        source = NamedPath(from, location);
        target = NamedPath(to, location);
        if (source.empty() || target.empty()) return false;
    }
    if (!Exists(source)) return false;
    std::error_code error;
    // On POSIX an existing target file is replaced. A move to another file system is an error and
    // returns false, as nothing is copied instead.
    std::filesystem::rename(source, target, error);
    return !error;
}

void FileSystem::Delete(const std::filesystem::path& path, Location::Type location) {
    if (location == Location::Resources) return;
    const auto full = IsNamed(location) ? NamedPath(path, location) : path;
    if (full.empty()) return;
    std::error_code error;
    // Queries follow links but removal does not: for a link to a file the link goes and its target
    // stays. A link to a folder is left in place.
    if (std::filesystem::is_regular_file(full, error))
        std::filesystem::remove(full, error);
    else if (std::filesystem::is_directory(full, error) && !std::filesystem::is_symlink(full, error))
        std::filesystem::remove_all(full, error);
}

// Creates one level only: the parent must exist. It returns false as well when the folder is
// already there.
bool FileSystem::MkDir(const std::filesystem::path& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return false;
    const auto parent = std::filesystem::canonical(absolute.parent_path(), error);
    if (error || !std::filesystem::is_directory(parent, error)) return false;
    return std::filesystem::create_directory(path, error) && !error;
}

// All three outputs receive the same modification time. If nothing is found they keep their old
// values, so the caller should set them beforehand.
void FileSystem::GetTimes(const std::filesystem::path& path, time_t& a, time_t& b, time_t& c) {
    std::filesystem::path source;
    for (const auto& archive : Archives())
        if (archive->FileExists(path) || archive->DirExists(path)) {
            // An entry inside an archive reports the time of the archive file itself.
            source = archive->GetFilePath();
            break;
        }
    if (source.empty() && !Climbs(path))
        for (const auto& folder : Folders())
            if (Exists(folder / path)) {
                source = folder / path;
                break;
            }
    if (source.empty() && Exists(path)) source = path;
    struct stat info;
    if (source.empty() || stat(source.c_str(), &info) != 0) return;
    a = b = c = info.st_mtime;
}

bool FileSystem::IsLocal(const std::filesystem::path path, Location::Type location) {
    return Platform::IsDataLocal(GetAbsolutePath(path, location));
}

void FileSystem::GrantAllUsersFilePermission(const std::filesystem::path& path) {
    Platform::GrantAllUsersAccess(path);
}

std::filesystem::path FileSystem::GetInstallationPath() {
    return GetLocationRoot(Location::ProgramFiles) / k_productFolder;
}

std::string FileSystem::GetNativePathString(const std::filesystem::path& path) { return path.string(); }

std::string FileSystem::GetNativeParentPathString(const std::filesystem::path& path) {
    // "a/b.txt" gives "a/"; a name without a folder gives the separator alone.
    const auto parent = path.parent_path();
    return parent.empty() ? std::string(1, std::filesystem::path::preferred_separator)
                          : parent.string() + std::filesystem::path::preferred_separator;
}

std::filesystem::path FileSystem::GetPathFromBytes(uint8_t* utf8) {
    if (!utf8) return {};
    const char* text = reinterpret_cast<const char*>(utf8);
    try {
        // Called only for the exception it throws on malformed input; the converted text is
        // dropped. Bad bytes and null both end as an empty path.
        StringEncoding::UTF8ToUnicode(text);  // validates; Linux paths keep the UTF-8 bytes
    } catch (const std::range_error&) {
        QVWARN("A path is not valid UTF-8; refused.");
        return {};
    }
    return std::filesystem::path(text);
}

std::string FileSystem::GenDateTimeSecStr() {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Local time 14:07:09 on 5
    // March 2031 gives "2031-03-05_14-07-09", with no spaces or colons, so it can be part of a
    // file name.
    snprintf(text, sizeof(text), "%04u-%02u-%02u_%02u-%02u-%02u", unsigned(local.tm_year + 1900),
             unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min),
             unsigned(local.tm_sec));
    return text;
}

void FileSystem::DumpSystemPaths() {
    const std::string rule(74, '-');
    Print(LogInfo, "%s", rule.c_str());
    // Each text is used as a format with one string argument, so a new row needs exactly one %s.
    // As the format is not a literal, the compiler's warning is silenced around the call.
    const std::pair<const char*, Location::Type> rows[] = {
        {"RoamingAppData: %s", Location::RoamingAppData}, {"LocalAppData: %s", Location::LocalAppData},
        {"UserPictures: %s", Location::UserPictures},     {"UserVideos: %s", Location::UserVideos},
        {"ProgramData: %s", Location::ProgramData},       {"ProgramFiles: %s", Location::ProgramFiles},
        {"Temp: %s", Location::Temp},
    };
    for (const auto& [format, location] : rows) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        Print(LogInfo, format, GetLocationRoot(location).string().c_str());
#pragma GCC diagnostic pop
    }
    Print(LogInfo, "%s", rule.c_str());
}

}  // namespace KZ
