// PNG, JPEG and TIFF files, written on the caller's thread or at the front of the task
// manager's queue, always under a temporary name that is renamed into place.
#include <atomic>
#include <filesystem>

#include <unistd.h>

#include <tiffio.h>

#include "capture/imageoperations.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

namespace {

std::atomic<unsigned> s_tiffCounter{0};

// The file a writer makes: below a named location (its folders made), or the path as given.
std::filesystem::path Target(const std::string& path, int location) {
    // An absolute path wins over the location, so it is returned as given even for Resources. A
    // relative path below Resources gives an empty target, which WriteBytes turns into a logged
    // failure.
    const std::filesystem::path given(path);
    if (given.empty()) return {};
    const auto type = static_cast<KZ::Location::Type>(location);
    if (given.is_absolute() || type == KZ::Location::WorkingDir) return given;
    if (type == KZ::Location::Resources) return {};
    const std::filesystem::path target = KZ::FileSystem::GetAbsolutePath(given, type);
    // The overload taking an error code is used so that a folder that cannot be made does not
    // throw on a worker.
    std::error_code error;
    if (!target.empty() && target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    return target;
}

bool WriteBytes(const std::filesystem::path& target, const std::vector<uint8_t>& bytes, const std::string& path) {
    // Both arguments are computed before this function is entered, so the location's folders may
    // already exist when a picture that could not be encoded is turned away here. `path` is the
    // caller's own text and serves only the messages.
    if (target.empty()) {
        Print(LogError, "Cannot write the picture %s: not a place for a file", path.c_str());
        return false;
    }
    if (bytes.empty()) {
        Print(LogError, "Cannot write the picture %s: it could not be encoded", path.c_str());
        return false;
    }
    return KZ::FileSystem::WriteFileReplacing(target, bytes.data(), bytes.size());
}

// Runs `work` now, or on a worker ahead of the queued tasks; `done` hears the result.
bool Run(bool async, std::function<bool()> work, ImageWritten done) {
    // The synchronous way calls `done` on the caller's thread before returning, and returns the
    // same result.
    if (!async) {
        const bool written = work();
        if (done) done(written);
        return written;
    }
    // Both functions are moved into the task, since it can run after the caller has returned.
    TaskManager::GetInstance().AddTaskToFront(std::make_unique<Task>(
        [work = std::move(work), done = std::move(done)] {
            const bool written = work();
            if (done) done(written);
        },
        nullptr, "Image file"));
    // True means only that the task was queued. Whether the file was written is known to `done`
    // alone.
    return true;
}

// Writes the rows one by one through libtiff into a temporary file beside the target, so the
// rename stays within one folder. Each failure after the file was opened ends at the shared
// clean-up at the bottom.
bool WriteTiff(const Raster& image, int channels, const std::filesystem::path& path) {
    // A raster without data writes nothing.
    if (!image.Valid()) return false;
    const glm::ivec3 size = image.GetSize();
    QVASSERT(size.z == 1, "This function is only for images");
    const size_t bytesPerVoxel = image.GetBytesPerVoxel();
    if (size.x < 1 || size.y < 1) return false;
    // The bytes of a voxel must divide evenly among the channels: 8 bytes in 4 channels give
    // samples of 8 * 8 / 4 = 16 bits, while 3 bytes in 2 channels are refused. Testing `channels`
    // first also keeps the remainder from dividing by zero.
    if (channels < 1 || bytesPerVoxel % size_t(channels) != 0) {
        Print(LogError, "Cannot write %s: %zu bytes per voxel do not split into %d channels", path.string().c_str(),
              bytesPerVoxel, channels);
        return false;
    }
    std::filesystem::path temporary = path;
    // The process id separates programs writing the same target, the atomic counter separates
    // threads and repeated writes within this one.
    temporary += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(s_tiffCounter++);
    TIFF* tiff = TIFFOpen(temporary.c_str(), "w");
    if (!tiff) {
        printf("TIFFOpen Error: %s\n", path.string().c_str());
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.x));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.y));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bytesPerVoxel * 8 / size_t(channels)));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // With two or four channels the last one is declared as alpha that is not multiplied into the
    // colours; without this tag readers could not tell what the extra sample means.
    if (channels == 2 || channels == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Passing 0 lets libtiff choose the strip height. It works that out from the size of a row, so
    // width, sample layout and planar configuration have to be set before.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const size_t rowBytes = size_t(size.x) * bytesPerVoxel;
    std::vector<uint8_t> row(rowBytes);
    bool written = true;
    for (int y = 0; y < size.y && written; ++y) {
        // The raster's last row is the top of the picture, matching the top-left orientation set
        // above: with 3 rows, y = 0, 1, 2 reads rows 2, 1, 0.
        const unsigned char* line = image.GetScanLinePtr(size.y - 1 - y, 0);
        // libtiff takes a buffer it may change, so it gets a copy and the raster stays as it was.
        std::copy_n(line, rowBytes, row.data());
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    // TIFFClose returns nothing, so the buffered data is flushed here first, where a full disk can
    // still be noticed.
    written = written && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    std::error_code error;
    // Renamed only after closing, when the file is complete; until then an older file at `path` is
    // untouched.
    if (written) std::filesystem::rename(temporary, path, error);
    if (!written || error) {
        std::filesystem::remove(temporary, error);
        Print(LogError, "Cannot write %s", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteJpegFile(const Raster& image, const std::string& path, int location, uint8_t quality, bool async,
                   ImageWritten done) {
    return Run(
        async,
        [image, path, location, quality] { return WriteBytes(Target(path, location), Raster2JPEG(image, quality), path); },
        std::move(done));
}

bool WritePngFile(const Raster& image, const std::string& path, int location, bool async, ImageWritten done) {
    return Run(
        async, [image, path, location] { return WriteBytes(Target(path, location), Raster2PNG(image), path); },
        std::move(done));
}

// No location is resolved and no folder made here, so a missing parent folder makes the open fail.
bool WriteTiffFile(const Raster& image, int channels, const std::string& path, bool async, ImageWritten done) {
    return Run(
        async, [image, channels, path] { return WriteTiff(image, channels, std::filesystem::path(path)); },
        std::move(done));
}
