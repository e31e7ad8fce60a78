#pragma once
// Named folder locations and the file look-up over them: mounted archives and resource
// folders for resources, the user's and the machine's folders (each with the product
// folder "Qvistor"), the temporary folder and the working directory.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzzipreader.h"

namespace KZ {

struct Location {
    enum Type : int32_t {
        Resources = 0,
        RoamingAppData = 1,
        LocalAppData = 2,
        UserPictures = 3,
        UserVideos = 4,
        ProgramData = 5,
        ProgramFiles = 6,
        Documents = 7,
        Temp = 8,
        WorkingDir = 9,
        UserMusic = 10,
    };
};

class FileSystem {
public:
    // Read modes never create anything; write modes create the missing folders of the
    // name below a named location. Names that climb out of their location are refused.
    static FileHandle OpenFile(const std::filesystem::path& path, IFile::MODE mode = IFile::FILE_READ,
                               Location::Type location = Location::Resources);
    static FileHandle OpenFile(const char* path, IFile::MODE mode = IFile::FILE_READ,
                               Location::Type location = Location::Resources);
    static FileHandle OpenFile(const std::string& path, IFile::MODE mode = IFile::FILE_READ,
                               Location::Type location = Location::Resources);
    // Resources, then the working directory, then the local application data folder.
    static FileHandle OpenFileAuto(const std::filesystem::path& path, IFile::MODE mode = IFile::FILE_READ);

    static std::filesystem::path GetAbsolutePath(const std::filesystem::path& path, Location::Type location);
    static bool IsFile(const std::filesystem::path& path, Location::Type location = Location::Resources);
    static bool IsDirectory(const std::filesystem::path& path, Location::Type location = Location::Resources);
    static void AddArchive(ZipReaderPtr archive);
    static void AddResourcesSearchPath(const std::filesystem::path& folder);
    // The "resources" folder beside the engine's library, searched when nothing else was
    // added before the first look-up.
    static std::filesystem::path GetDefaultResourcesFolder();

    // Appends the names matching the last component of `pattern` ("folder/*.png"); with
    // `sort`, orders the whole list by creation time.
    static bool GetFileList(const std::string& pattern, std::vector<std::string>& out, bool sort = false);

    static void Copy(const std::filesystem::path& from, Location::Type fromLocation, const std::filesystem::path& to,
                     Location::Type toLocation = Location::WorkingDir);
    static bool Rename(const std::filesystem::path& from, const std::filesystem::path& to, Location::Type location);
    static void Delete(const std::filesystem::path& path, Location::Type location);
    static bool MkDir(const std::filesystem::path& path);

    static void GetTimes(const std::filesystem::path& path, time_t& a, time_t& b, time_t& c);
    static bool IsLocal(const std::filesystem::path path, Location::Type location = Location::Resources);
    static void GrantAllUsersFilePermission(const std::filesystem::path& path);
    static std::filesystem::path GetInstallationPath();
    static std::string GetNativePathString(const std::filesystem::path& path);
    static std::string GetNativeParentPathString(const std::filesystem::path& path);
    // Empty (with a warning) when the bytes are not UTF-8.
    static std::filesystem::path GetPathFromBytes(uint8_t* utf8);
    static std::string GenDateTimeSecStr();
    static void DumpSystemPaths();

    // The root folder of a location without the product folder; "." when unknown.
    static std::filesystem::path GetLocationRoot(Location::Type location);
    // Writes `size` bytes to a temporary file beside `path` and renames it onto `path`.
    static bool WriteFileReplacing(const std::filesystem::path& path, const void* data, uint64_t size);
};

}  // namespace KZ
