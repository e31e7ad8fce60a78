/*
 * Keeps a list of the ".qvp" files in one folder below the program-data folder, and creates,
 * imports, exports, deletes and re-pictures them. The list in m_files is the state the methods
 * share: ReloadLibrary fills it from the disk, and the methods that change something call
 * EnsureListed before they use it. The const lookups answer from the list as it stands. A new
 * presentation passes a title check, gets a free name and is written to disk, and only then joins
 * the list. Existing ones are reached through the list, so a path that is not in it is turned
 * away.
 */
#include "datalibraries/presentationlibrary.h"

#include <algorithm>
#include <cctype>
#include <locale>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/projectio.h"

namespace fs = std::filesystem;

namespace {

// Gives the full path below the program-data folder and checks nothing; callers pass listed paths
// or ones built from k_folderName.
fs::path AbsolutePresentationPath(const fs::path& libraryPath) {
    return KZ::FileSystem::GetAbsolutePath(libraryPath, KZ::Location::ProgramData);
}

// A title names one file in the presentation folder and nothing else.
bool IsPlainTitle(const std::string& title) {
    // The backslash is excluded as well because Windows reads it as a folder separator.
    return ProjectIO::IsPlainProjectName(title) && title.find('\\') == std::string::npos;
}

// False covers both a file that cannot be opened and one that cannot be parsed. Nothing is logged,
// so each caller decides whether that deserves a message.
bool ReadRecord(const fs::path& libraryPath, PresentationFile& record) {
    KZ::FileHandle file;
    if (!KZ::OpenDiskFile(AbsolutePresentationPath(libraryPath), KZ::IFile::FILE_READ, file).IsOk()) return false;
    return ReadPresentationFileRecord(file, record);
}

}  // namespace

void PresentationLibrary::ReloadLibrary() {
    m_files.clear();
    // Set before the folder is looked at, so a missing folder also counts as listed: it is created
    // and the list stays empty.
    m_listed = true;
    const fs::path folder = AbsolutePresentationPath(k_folderName);
    if (!KZ::FileSystem::IsDirectory(folder, KZ::Location::WorkingDir)) {
        std::error_code error;
        fs::create_directories(folder, error);
        return;
    }
    std::vector<std::string> names;
    KZ::FileSystem::GetFileList(folder.string() + "/*", names);
    for (const std::string& name : names) {
        const fs::path path = fs::path(k_folderName) / name;
        // Exactly ".qvp": the same letters in upper case are another kind of file.
        if (path.extension() == ".qvp") m_files.push_back(path);
    }
}

bool PresentationLibrary::HasFile(const std::string& fileName) const {
    // Compares the whole file name with its extension, so "tour.qvp" matches and "tour" does not;
    // GetPathFromName is the lookup without the extension.
    return std::any_of(m_files.begin(), m_files.end(),
                       [&](const fs::path& path) { return path.filename() == fs::path(fileName); });
}

fs::path PresentationLibrary::GetPathFromName(const std::string& name) const {
    // The stem drops only the last extension: "a.b" finds "a.b.qvp". The first match wins, and an
    // empty path means that there is none.
    for (const fs::path& path : m_files)
        if (path.stem() == fs::path(name)) return path;
    return {};
}

// An unknown name and an unreadable file both give a default record; only the second is logged.
PresentationFile PresentationLibrary::GetPresentationFile(const std::string& name) const {
    PresentationFile record;
    const fs::path path = GetPathFromName(name);
    if (path.empty()) return record;
    if (!ReadRecord(path, record)) {
        Print(LogError, "Failed to open selected qvp file");
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        // A fresh record is returned because the failed read may have filled part of the other
        // one.
        return PresentationFile();
    }
    return record;
}

// An exact comparison with the stored library paths. It also serves as the guard for export,
// delete and pictures, which go no further with a path that is not in the list.
bool PresentationLibrary::IsListed(const fs::path& path) const {
    return std::find(m_files.begin(), m_files.end(), path) != m_files.end();
}

fs::path PresentationLibrary::FreeName(const std::string& stem) const {
    auto taken = [&](const std::string& candidate) {
        const fs::path path = fs::path(k_folderName) / (candidate + ".qvp");
        std::error_code error;
        // The disk is asked as well as the list, since a file may have appeared after the list was
        // read. Links are not followed, so a dangling link also blocks its name.
        return IsListed(path) || fs::exists(fs::symlink_status(AbsolutePresentationPath(path), error));
    };
    std::string chosen = stem;
    // Numbers start at 2 and are added to the original stem: if "talk" and "talk2" are taken,
    // "talk3" is chosen.
    for (int n = 2; taken(chosen); ++n) chosen = stem + std::to_string(n);
    return fs::path(k_folderName) / (chosen + ".qvp");
}

fs::path PresentationLibrary::CreatePresentationFile(const std::string& title, const std::string& author,
                                                     const std::string& description, int minBuildNumber,
                                                     const std::vector<PresentationFile::NarrationProject>& projects,
                                                     const std::vector<PresentationFile::SupplementaryFile>& files,
                                                     const std::vector<PresentationFile::Narration>& narrations) {
    if (!IsPlainTitle(title)) {
        Print(LogError, "\"%s\" is not a plain presentation title; nothing was saved", title.c_str());
        return {};
    }
    EnsureListed();
    const fs::path path = FreeName(title);
    // The stem of the chosen path is passed instead of the title, because FreeName may have added
    // a number to it.
    if (!CreatePresentationFileOnDisk(path.stem().string(), author, description, minBuildNumber, projects, files,
                                      narrations)) {
        Print(LogError, "The presentation %s could not be written", path.string().c_str());
        return {};
    }
    m_files.push_back(path);
    return path;
}

fs::path PresentationLibrary::ImportFile(const fs::path& source) {
    EnsureListed();
    KZ::FileHandle in;
    PresentationFile record;
    // Parsing serves only as a test that the source is a presentation; the record is not used
    // further.
    if (!KZ::OpenDiskFile(source, KZ::IFile::FILE_READ, in).IsOk() || !ReadPresentationFileRecord(in, record)) {
        Print(LogError, "%s is not a presentation file that can be read; nothing was imported",
              source.string().c_str());
        return {};
    }
    const std::string stem = source.stem().string();
    if (!IsPlainTitle(stem)) {
        Print(LogError, "%s has no name a presentation can take", source.string().c_str());
        return {};
    }
    const fs::path path = FreeName(stem);
    // Parsing moved the read position, so the file is rewound and its bytes are copied unchanged.
    in.Seek(0);
    const std::string whole = in.ReadAll();
    std::error_code error;
    fs::create_directories(AbsolutePresentationPath(k_folderName), error);
    if (!KZ::FileSystem::WriteFileReplacing(AbsolutePresentationPath(path), whole.data(), whole.size())) return {};
    // Reached only after a successful write, so a failed import leaves no entry in the list.
    m_files.push_back(path);
    return path;
}

bool PresentationLibrary::ExportPresentation(const fs::path& path, const fs::path& destination) const {
    if (!IsListed(path)) {
        Print(LogError, "%s is not a presentation of the library; nothing was exported", path.string().c_str());
        return false;
    }
    std::error_code error;
    // Replaces an existing destination, unlike the export of narrations, which keeps it.
    fs::copy_file(AbsolutePresentationPath(path), destination, fs::copy_options::overwrite_existing, error);
    if (error) Print(LogError, "%s could not be copied to %s: %s", path.string().c_str(),
                     destination.string().c_str(), error.message().c_str());
    return !error;
}

bool PresentationLibrary::RemoveFile(const fs::path& path) {
    EnsureListed();
    const auto found = std::find(m_files.begin(), m_files.end(), path);
    if (found == m_files.end()) {
        Print(LogError, "%s is not a presentation of the library; nothing was deleted", path.string().c_str());
        return false;
    }
    // The entry leaves the list before the file is deleted and is not put back if that fails. A
    // file that is already gone is no error for fs::remove, so the result is then true.
    m_files.erase(found);
    std::error_code error;
    fs::remove(AbsolutePresentationPath(path), error);
    return !error;
}

Raster PresentationLibrary::GetThumbnailImage(const fs::path& path) const {
    PresentationFile record;
    // The list is checked first, so a path from outside the library is never opened.
    if (!IsListed(path) || !ReadRecord(path, record)) return Raster();
    if (!record.preview.Valid() || record.preview.GetSize() == 0) return Raster();
    record.preview.Seek(0);
    Raster picture;
    if (!KZ::Read(record.preview, picture)) return Raster();
    return picture;
}

bool PresentationLibrary::SetThumbnailImage(const fs::path& path, Raster raster) {
    EnsureListed();
    PresentationFile record;
    if (!IsListed(path) || !ReadRecord(path, record)) {
        Print(LogError, "%s is not a presentation that can be read; its picture was not changed",
              path.string().c_str());
        return false;
    }
    // The picture is written to memory first; if that fails, the file on disk has not been
    // touched.
    KZ::FileHandle preview(std::make_shared<KZ::MemoryFileAppenable>(), "");
    if (!KZ::Write(preview, raster)) return false;
    // The rest of the record goes back as it was read, with only the preview exchanged.
    record.preview = preview;
    if (WritePresentationFileReplacing(AbsolutePresentationPath(path), record)) return true;
    Print(LogError, "%s could not be rewritten; it keeps its old picture", path.string().c_str());
    return false;
}

// Judges by the extension alone and never opens the file. Case is ignored, so ".png" and ".PNG"
// both give Png, unlike ReloadLibrary, which accepts lower-case ".qvp" only.
int PresentationLibrary::GetFileFormat(fs::path path) {
    std::string extension = path.extension().string();
    const std::locale locale;
    for (char& c : extension) c = std::toupper(c, locale);
    // The known extensions have four characters with the dot, so ".jpeg" and a path without an
    // extension end here as Other.
    if (extension.size() != 4) return Other;
    if (extension == ".PNG") return Png;
    if (extension == ".JPG") return Jpg;
    if (extension == ".PDF") return Pdf;
    if (extension == ".QVC") return Qvc;
    return Other;
}
