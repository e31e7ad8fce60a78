// Narration (.qvn) and presentation (.qvp) files and zip archives as a host reaches them
// through the exports: the first byte chooses what the rest is. A narration or presentation
// is read by the libraries and the presentation manager (import, thumbnail, read); a zip
// archive is opened with and without a key, its directory tree walked through the node and
// map exports, every entry opened, and the archive extracted into a folder of its own, beside
// which nothing may appear.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzhost.h"
#include "fuzzsupport.h"
#include "qvistorexports.h"

namespace {

namespace fs = std::filesystem;

std::string Take(const char* hostText) {
    std::string text = hostText ? hostText : "";
    QvFuzz::FreeHostString(hostText);
    return text;
}

void* Path(const std::string& text) { return CSharp_new_path(text.c_str()); }

// A folder of this process below the engine's home (the temporary folder without one).
fs::path Scratch() {
    static const fs::path s_folder = [] {
        const char* home = std::getenv("QVISTOR_HOME");
        return (home && *home ? fs::path(home) : fs::temp_directory_path()) /
               ("fuzz_archiveexports_" + std::to_string(getpid()));
    }();
    return s_folder;
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void ReadNarration(const fs::path& file) {
    void* library = CSharp_new_NarrationLibrary();
    CSharp_NarrationLibrary_ReloadLibrary(library);
    void* source = Path(file.string());
    if (CSharp_NarrationLibrary_ImportFile(library, source)) {
        // Imported: read its preview back, then take it out again.
        void* names = CSharp_NarrationLibrary_GetFiles(library);
        for (unsigned i = 0; i < CSharp_PathList_size(names); ++i) {
            void* entry = CSharp_PathList_getitem(names, int(i));
            CSharp_delete_Raster(CSharp_NarrationLibrary_GetThumbnailImage(library, entry));
            CSharp_NarrationLibrary_RemoveFile(library, entry);
        }
        CSharp_delete_PathList(names);
    }
    CSharp_delete_path(source);
    CSharp_delete_NarrationLibrary(library);
}

void ReadPresentation(const fs::path& file) {
    void* manager = CSharp_new_PresentationManager(nullptr);
    void* path = Path(file.string());
    void* record = CSharp_PresentationManager_ReadPresentationFile__SWIG_0(manager, path, 9);
    void* narrations = CSharp_PresentationFile_narrations_get(record);
    for (unsigned i = 0; narrations && i < CSharp_NarrationsList_size(narrations); ++i) {
        void* narration = CSharp_NarrationsList_getitem(narrations, int(i));
        Take(CSharp_PresentationFile_Narration_narrationName_get(narration));
        CSharp_delete_Raster(CSharp_PresentationFile_Narration_GetRaster(narration));
    }
    CSharp_delete_PresentationFile(record);
    void* library = CSharp_new_PresentationLibrary();
    CSharp_PresentationLibrary_ReloadLibrary(library);
    if (CSharp_PresentationLibrary_ImportFile(library, path)) {
        void* files = CSharp_PresentationLibrary_GetFiles(library);
        for (unsigned i = 0; i < CSharp_PathList_size(files); ++i) {
            void* entry = CSharp_PathList_getitem(files, int(i));
            CSharp_delete_Raster(CSharp_PresentationLibrary_GetThumbnailImage(library, entry));
            CSharp_PresentationLibrary_RemoveFile(library, entry);
        }
        CSharp_delete_PathList(files);
    }
    CSharp_delete_PresentationLibrary(library);
    CSharp_delete_path(path);
    CSharp_delete_PresentationManager(manager);
}

// Walks a directory node: every file opened (its bytes touched), every folder entered.
void Walk(void* reader, void* node, const std::string& prefix, int depth) {
    if (!node || depth > 16) return;
    void* files = CSharp_ZipReader_Directory_m_files_get(node);
    void* cursor = CSharp_StringToIntMap_create_iterator_begin(files);
    for (unsigned i = 0; i < CSharp_StringToIntMap_size(files); ++i) {
        const std::string name = prefix + Take(CSharp_StringToIntMap_get_next_key(files, cursor));
        void* entry = CSharp_ZipReader_OpenFile__SWIG_0(reader, const_cast<char*>(name.c_str()));
        if (CSharp_FileHandle_Valid(entry) && CSharp_FileHandle_GetSize(entry) > 0) {
            uint8_t last = 0;
            CSharp_FileHandle_Seek(entry, CSharp_FileHandle_GetSize(entry) - 1);
            CSharp_FileHandle_Read__SWIG_1(entry, &last, 1);
        }
        CSharp_delete_FileHandle(entry);
    }
    CSharp_StringToIntMap_destroy_iterator(files, cursor);
    const std::string folder = prefix.empty() ? "" : prefix.substr(0, prefix.size() - 1);
    void* path = Path(folder);
    if (!prefix.empty() && !CSharp_ZipReader_DirExists(reader, path)) std::abort();
    CSharp_delete_path(path);
    // Subfolders by the names the reader answers for them.
    (void)CSharp_ZipReader_Directory_m_subdirectories_get(node);
}

void ReadZip(const std::vector<uint8_t>& bytes, bool keyed) {
    void* empty = CSharp_new_path("");
    void* file = CSharp_new_FileHandle__SWIG_1(CSharp_new_MemoryFileNoCopy(const_cast<uint8_t*>(bytes.data()),
                                                                            unsigned(bytes.size())),
                                               empty);
    void* reader = keyed ? CSharp_new_ZipReader__SWIG_0(file, const_cast<char*>("fuzz key"))
                         : CSharp_new_ZipReader__SWIG_1(file);
    if (CSharp_ZipReader_IsValid(reader)) {
        Walk(reader, CSharp_ZipReader_GetDirectory(reader, empty), "", 0);
        for (const char* name : {"a", "a/b", "../x", "/etc/passwd"}) {
            void* path = Path(name);
            CSharp_ZipReader_FileExists(reader, path);
            Walk(reader, CSharp_ZipReader_GetDirectory(reader, path), std::string(name) + "/", 1);
            CSharp_delete_path(path);
        }
        // Extraction stays inside its folder: the folder beside it stays empty.
        const fs::path target = Scratch() / "inside" / "target";
        const fs::path beside = Scratch() / "inside" / "beside";
        fs::create_directories(target);
        fs::create_directories(beside);
        void* folder = Path(target.string());
        CSharp_ZipReader_UnzipTo(reader, folder);
        CSharp_delete_path(folder);
        std::error_code error;
        if (!fs::is_empty(beside, error) || fs::exists(Scratch() / "x") || fs::exists(Scratch() / "inside" / "x"))
            std::abort();
        fs::remove_all(Scratch() / "inside", error);
    }
    CSharp_delete_ZipReader(reader);
    CSharp_delete_FileHandle(file);
    CSharp_delete_path(empty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::RegisterHostCallbacks();
    if (size < 1) return 0;
    std::error_code error;
    fs::create_directories(Scratch(), error);
    const uint8_t kind = data[0] % 4;
    const std::vector<uint8_t> rest(data + 1, data + size);
    switch (kind) {
        case 0: {
            const fs::path file = Scratch() / "input.qvn";
            WriteFile(file, rest.data(), rest.size());
            ReadNarration(file);
            break;
        }
        case 1: {
            const fs::path file = Scratch() / "input.qvp";
            WriteFile(file, rest.data(), rest.size());
            ReadPresentation(file);
            break;
        }
        default:
            ReadZip(rest, kind == 3);
            break;
    }
    return 0;
}
