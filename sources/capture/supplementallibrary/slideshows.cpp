// Slide shows: a folder of the supplemental library with its numbering packed into one zip
// archive ".qvSlides" (directory entries, stored files, then the generated "indices.json"),
// and unpacked again as a new folder of the library.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "capture/supplementallibrary/supplementalindex.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"
#include "kzframework/stringencoding.h"

namespace fs = std::filesystem;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* k_slideIndexName = "indices.json";
constexpr const char* k_slideShowExtension = ".qvSlides";
// Archives are unpacked here first, beside the supplemental folder, and only a complete one
// becomes a folder of the library.
constexpr const char* k_stagingFolder = "supplementalImport.tmp";

void ReportExport(const fs::path& what, const char* why) {
    Print(LogError, "Slide show export of \"%s\": %s", what.string().c_str(), why);
}

void ReportImport(const fs::path& what, const char* why) {
    Print(LogError, "Slide show import of \"%s\": %s", what.string().c_str(), why);
}

KZ::FileHandle MemoryFileOf(const std::string& text) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    file.Write(text.data(), text.size());
    file.Seek(0);
    return file;
}

// A folder name of the library carries no dot: its kind is read from the extension.
std::string FolderNameOf(const fs::path& archive) {
    std::string name = archive.stem().string();
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// Every file entry of the archive names a plain path below the folder it unpacks into.
bool AllNamesStayInside(const KZ::ZipReader& reader) {
    for (const KZ::ZipFileEntry& entry : reader.GetEntries())
        if (!SupplementalIndex::IsPlainRelative(fs::path(entry.filename))) return false;
    return true;
}

// Whether every file entry can have its own place: no name twice, none a folder of another.
bool NamesAreDistinct(const KZ::ZipReader& reader, std::string& clash) {
    std::set<std::string> files;
    for (const KZ::ZipFileEntry& entry : reader.GetEntries())
        if (!files.insert(entry.filename).second) return clash = entry.filename, false;
    for (const std::string& name : files)
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            if (files.count(name.substr(0, slash))) return clash = name.substr(0, slash), false;
    return true;
}

// The files and folders the archive would unpack to.
size_t EntryCount(const KZ::ZipReader::Directory& directory) {
    size_t count = directory.m_files.size() + directory.m_subdirectories.size();
    for (const auto& [name, sub] : directory.m_subdirectories) count += EntryCount(sub);
    return count;
}

std::string TooManyEntries() {
    return "it holds more than " + std::to_string(SupplementalLibrary::k_maxSlideShowEntries) + " files and folders";
}

uint64_t UnpackedBytes(const KZ::ZipReader& reader) {
    uint64_t total = 0;
    for (const KZ::ZipFileEntry& entry : reader.GetEntries()) total += std::min(entry.uncompressedSize, uint64_t(1) << 62);
    return total;
}

// Whether every file entry lies unpacked below `folder`, whole: an entry the reader left out
// (its folder never declared, say) would otherwise go missing without a word.
bool AllUnpacked(const KZ::ZipReader& reader, const fs::path& folder, std::string& missing) {
    std::error_code error;
    for (const KZ::ZipFileEntry& entry : reader.GetEntries()) {
        const fs::path file = folder / StringEncoding::Latin1ToUTF8(entry.filename);
        if (!fs::is_regular_file(fs::symlink_status(file, error)) || fs::file_size(file, error) != entry.uncompressedSize)
            return missing = entry.filename, false;
    }
    return true;
}

}  // namespace

bool SupplementalLibrary::ExportSlideShow(const fs::path& source, const fs::path& destination) {
    Lock lock(m_mutex);
    if (source != k_folderName && !SupplementalIndex::IsLibraryPath(source, k_folderName))
        return ReportExport(source, "it is not a path of the supplemental library"), false;
    std::error_code error;
    const fs::path absolute = Absolute(source);
    if (!fs::is_directory(fs::symlink_status(absolute, error))) {
        if (!fs::is_regular_file(absolute, error)) return ReportExport(source, "there is no such file or folder"), false;
        fs::copy_file(absolute, destination, fs::copy_options::overwrite_existing, error);
        if (error) ReportExport(source, "the file cannot be copied");
        return !error;
    }
    PathList folders, files;
    ListFolderTree(absolute, folders, files);
    // A deck the import would refuse is not written either.
    if (folders.size() + files.size() > k_maxSlideShowEntries) return ReportExport(source, TooManyEntries().c_str()), false;
    const auto relative = [&](const fs::path& p) { return p.lexically_relative(source); };
    // The index is generated in memory: a user's own "indices.json" at the top of the folder
    // stays where it is, and is left out of the archive, whose entry of that name is the index.
    std::vector<SupplementalIndex::Entry> entries;
    PathList packed;
    std::map<fs::path, int> nextFree = NextFreeIndices();
    for (const fs::path& file : files) {
        if (relative(file) == k_slideIndexName) {
            Print(LogWarning, "Slide show export: \"%s\" is not packed; its name belongs to the slide index",
                  file.string().c_str());
            continue;
        }
        packed.push_back(file);
        entries.push_back({relative(file), IndexOf(file, nextFree)});
    }
    for (const fs::path& folder : folders) entries.push_back({relative(folder), IndexOf(folder, nextFree)});
    const std::string index = SupplementalIndex::Write(entries);

    fs::path archive = destination;
    archive += k_slideShowExtension;
    bool failed = false;
    {
        KZ::ZipWriter writer(archive);
        for (const fs::path& folder : folders)
            failed = !writer.AddDirectory((relative(folder).string() + "/").c_str()) || failed;
        for (const fs::path& file : packed) {
            KZ::FileHandle in = KZ::FileSystem::OpenFile(file, KZ::IFile::FILE_READ, KZ::Location::ProgramData);
            if (!in.Valid()) {
                ReportExport(file, "Can not create zip file!.");
                failed = true;
                break;
            }
            failed = !writer.AddFile(relative(file), in, 0) || failed;
        }
        if (!failed) failed = !writer.AddFile(std::string(k_slideIndexName), MemoryFileOf(index), 0);
        failed = !writer.Finish() || failed;
    }
    if (failed) {
        fs::remove(archive, error);
        ReportExport(source, "the archive cannot be written");
        return false;
    }
    return true;
}

SupplementalLibrary::PathList SupplementalLibrary::ImportSlideShow(const fs::path& archive) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return {};
    const std::string name = FolderNameOf(archive);
    if (!SupplementalIndex::IsPlainRelative(name) || fs::path(name).has_parent_path())
        return ReportImport(archive, "its name gives no folder name"), PathList();
    KZ::FileHandle file = KZ::OpenDiskFile(archive, KZ::IFile::FILE_READ);
    if (!file.Valid()) return ReportImport(archive, "it cannot be opened"), PathList();
    KZ::ZipReader reader(file);
    if (!reader.IsValid()) return ReportImport(archive, "it is not a zip archive"), PathList();
    // Counted before any name is looked at (files the archive lists outside its folders too).
    const KZ::ZipReader::Directory* root = reader.GetDirectory("");
    if (std::max(reader.GetEntries().size(), root ? EntryCount(*root) : 0) > k_maxSlideShowEntries)
        return ReportImport(archive, TooManyEntries().c_str()), PathList();
    if (!AllNamesStayInside(reader)) return ReportImport(archive, "an entry would leave its folder"), PathList();
    if (std::string clash; !NamesAreDistinct(reader, clash))
        return ReportImport(archive, ("it cannot be unpacked whole: \"" + clash + "\" names two entries").c_str()),
               PathList();
    if (UnpackedBytes(reader) > SupplementalLibrary::k_maxSlideShowBytes)
        return ReportImport(archive, ("it would unpack to more than " +
                                      std::to_string(SupplementalLibrary::k_maxSlideShowBytes) + " bytes").c_str()),
               PathList();

    std::error_code error;
    const fs::path staging = Absolute(k_stagingFolder) / name;
    fs::remove_all(staging, error);
    const auto discard = [&] {
        std::error_code ignored;
        fs::remove_all(Absolute(k_stagingFolder), ignored);
    };
    std::string missing;
    if (!reader.UnzipTo(staging) || !AllUnpacked(reader, staging, missing)) {
        discard();
        return ReportImport(archive, missing.empty() ? "it cannot be unpacked"
                                                     : ("it cannot be unpacked whole: \"" + missing +
                                                        "\" does not come out of it")
                                                           .c_str()),
               PathList();
    }
    const fs::path indexFile = staging / k_slideIndexName;
    KZ::FileHandle indexHandle = KZ::OpenDiskFile(indexFile, KZ::IFile::FILE_READ);
    const std::string text = indexHandle.Valid() ? indexHandle.ReadAll() : std::string();
    indexHandle = KZ::FileHandle();
    fs::remove(indexFile, error);
    int dropped = 0;
    const std::vector<SupplementalIndex::Entry> entries = SupplementalIndex::ReadSlideIndices(text, &dropped);
    if (dropped) Print(LogWarning, "Slide show import: %d entries of its index were left out", dropped);

    // A folder of that name already there keeps its files: the deck gets the next free name.
    const fs::path folder = FreeName(k_folderName, name);
    fs::create_directories(Absolute(k_folderName), error);
    fs::rename(staging, Absolute(folder), error);
    discard();
    if (error) return ReportImport(archive, "its folder cannot be put in place"), PathList();

    PathList result{folder};
    for (const SupplementalIndex::Entry& entry : entries) {
        const fs::path libraryPath = folder / entry.path;
        m_indices[libraryPath] = entry.index;
        const SupplementalFileFormat kind = GetFileFormat(libraryPath);
        if (kind == FOLDER)
            m_folders.push_back(libraryPath);
        else
            m_files[kind].push_back(libraryPath);
        result.push_back(libraryPath);
    }
    m_folders.push_back(folder);
    m_indices[folder] = std::max(0, int(Siblings(folder).size()) - 1);
    SaveLibrary();
    return result;
}
