/*
 * Runs the verbs of two commands on the volume library and the narration library. Each command
 * loads its library first, then matches the verb together with its exact argument count, and
 * whatever matches nothing falls through to the usage text. Exit codes are 0 for done, 1 for a
 * failed operation and 2 for bad arguments. The thumbnail verb also converts between PNG files and
 * rasters, whose rows run in opposite directions.
 */
#include "apps/qvistor/librarycommands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "capture/imageoperations.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "voxels/pngreader.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzresult.h"

namespace QvApp {

namespace {

// Returns the exit code for bad arguments, so a caller can write return Usage(...).
int Usage(const char* text) {
    fprintf(stderr, "usage: %s\n", text);
    return 2;
}

// True only if the number takes up the whole text: "12a" stops at the a and an empty text has no
// digits. On false, value may still have been written, as 12 is for "12a".
bool ParseInt(const std::string& text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// An 8-bit grey, RGB or RGBA PNG as a raster of the same channels, rows bottom first as a
// raster keeps them.
KZ::Result<Raster> PictureFromPNG(const std::string& path) {
    const PNGDescription d = PNGReader::ReadPNG(path);
    const int channels = d.m_fileChannels;
    // Bit 0 of a PNG colour type marks a palette: type 3 has it, while 0, 2, 4 and 6 do not.
    // Palette pixels are indices, not colours.
    const bool palette = d.m_colorType & 1;
    // Grey with alpha (two channels) is refused too, as no raster type is chosen for it below.
    if (!d.Valid() || d.m_bitDepth != 8 || palette || (channels != 1 && channels != 3 && channels != 4))
        return Refusal("%s is not an 8-bit grey, RGB or RGBA PNG picture", path.c_str());
    const Raster::DataType type = channels == 1 ? Raster::R8 : channels == 3 ? Raster::RGB8 : Raster::RGBA8;
    Raster picture = Raster::ConstructEmpty(type, glm::ivec3(int(d.m_width), int(d.m_height), 1));
    if (!picture.Valid())
        return Refusal("the picture of %s (%u x %u) does not fit in memory", path.c_str(), d.m_width, d.m_height);
    for (uint32_t y = 0; y < d.m_height; ++y)
        std::copy_n(d.m_pixels.data() + y * d.m_rowBytes, size_t(d.m_width) * channels,
                    picture.GetScanLinePtr(int(d.m_height - 1 - y), 0));
    return picture;
}

// Shows or replaces a narration's preview picture.
int ThumbnailVerb(const std::string& path, const std::string& option, const std::string& png) {
    // The PNG is decoded before the library is asked to change anything, so an unreadable picture
    // leaves the narration as it was. Any other option means --get; the caller lets only these two
    // through.
    if (option == "--set") {
        const KZ::Result<Raster> picture = PictureFromPNG(png);
        if (!picture) return CommandFailed(picture.GetStatus());
        return NarrationLibrary::SetThumbnailImage(path, *picture) ? 0 : 1;
    }
    const Raster picture = NarrationLibrary::GetThumbnailImage(path);
    if (!picture.Valid() || picture.GetDataSize() == 0) {
        return CommandFailed(Refusal("%s has no picture", path.c_str()));
    }
    const std::vector<uint8_t> bytes = Raster2PNG(picture);
    // The picture is encoded in memory first, and an empty result stops here before the target
    // file is touched.
    if (bytes.empty() || !KZ::FileSystem::WriteFileReplacing(png, bytes.data(), bytes.size())) {
        return CommandFailed(Refusal("%s could not be written", png.c_str()));
    }
    return 0;
}

}  // namespace

// The library is loaded before the verb is looked at, so with an unreadable library even a
// misspelt verb reports the load failure instead of the usage.
int LibraryCommand(int argc, char** argv) {
    const char* usage = "qvistor library list | rename PROJECT_FILE NEW_NAME | delete NAME";
    if (argc < 2) return Usage(usage);
    LoggingFunc = ErrorsToStderr;
    const std::string verb = argv[1];
    VolumeLibrary library;
    if (!library.ReloadLibrary()) {
        return CommandFailed("the volume library cannot be read; nothing was changed");
    }
    if (verb == "list" && argc == 2) {
        for (const VolumeLibrary::LibraryEntry& e : library.GetLibraryEntries())
            printf("%s\t%s\t%s\t%s\n", e.name.c_str(), e.path.c_str(), e.displayPath.c_str(), e.dataType.c_str());
        return 0;
    }
    if (verb == "rename" && argc == 4) {
        // RenameEntry takes the new name first, the reverse of the command line. An empty return
        // means failure; otherwise the returned name is printed, so a script should read it from
        // there.
        const std::string renamed = library.RenameEntry(argv[3], argv[2]);
        if (renamed.empty()) return 1;
        printf("%s\n", renamed.c_str());
        return 0;
    }
    if (verb == "delete" && argc == 3) return library.DeleteEntry(argv[2]) ? 0 : 1;
    return Usage(usage);
}

// Follows the same pattern as LibraryCommand: load, match verb and count, and fall back to the
// usage text. Paths go to the library as typed.
int NarrationsCommand(int argc, char** argv) {
    const char* usage =
        "qvistor narrations list | import FILE | export PATH DESTINATION | rename PATH NEW_PATH |\n"
        "       move PATH NEW_PATH INDEX | remove PATH | thumbnail PATH --get|--set PNG\n"
        "       (PATH: narration/... below the program-data folder)";
    if (argc < 2) return Usage(usage);
    LoggingFunc = ErrorsToStderr;
    const std::string verb = argv[1];
    NarrationLibrary library;
    if (!library.ReloadLibrary()) {
        return CommandFailed("the narration library cannot be read; nothing was changed");
    }
    if (verb == "list" && argc == 2) {
        // Folders come first and end in a slash, which tells them from files in the same
        // two-column output.
        for (const auto& folder : library.GetFolders())
            printf("%d\t%s/\n", library.GetIndexByPath(folder), folder.generic_string().c_str());
        for (const auto& file : library.GetFiles())
            printf("%d\t%s\n", library.GetIndexByPath(file), file.generic_string().c_str());
        return 0;
    }
    if (verb == "import" && argc == 3) {
        const std::filesystem::path imported = library.ImportFile(argv[2]);
        if (imported.empty()) return 1;
        printf("%s\n", imported.generic_string().c_str());
        return 0;
    }
    if (verb == "export" && argc == 4) return library.ExportNarration(argv[2], argv[3]) ? 0 : 1;
    if (verb == "rename" && argc == 4) return library.RenameFile(argv[2], argv[3]) ? 0 : 1;
    if (verb == "move" && argc == 5) {
        int index = 0;
        // The parser accepts a minus sign, so "-1" is a number and needs the second test.
        if (!ParseInt(argv[4], index) || index < 0) {
            return CommandFailed("INDEX must be a whole number from 0", 2);
        }
        // The rename must come first, because the index is then set for the new path; if it fails,
        // && skips the second step.
        return library.RenameFile(argv[2], argv[3]) && library.MoveFilePath(argv[2], argv[3], index) ? 0 : 1;
    }
    if (verb == "thumbnail" && argc == 5 && (std::string(argv[3]) == "--get" || std::string(argv[3]) == "--set"))
        return ThumbnailVerb(argv[2], argv[3], argv[4]);
    if (verb == "remove" && argc == 3) {
        if (library.RemoveFile(argv[2])) return 0;
        return CommandFailed(Refusal("%s is not in the narration library", argv[2]));
    }
    // Reached by an unknown verb and by a known one with the wrong number of arguments.
    return Usage(usage);
}

}  // namespace QvApp
