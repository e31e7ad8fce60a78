#include "voxels/tiffreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>

#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "voxels/tiffsamples.h"

namespace {

constexpr size_t k_maxPooledPaths = 100;
// Planes above this are taken as damaged headers, not as data.
constexpr uint64_t k_maxPlaneBytes = uint64_t(4) << 30;
// The channels a project holds.
constexpr uint16_t k_maxChannels = 4;
constexpr uint64_t k_maxCompressionRatio = 1 << 16;
// A tile decodes whole into a buffer of its own: tiles of more than this (written in practice
// up to a few megabytes) are taken as damaged headers, and so are tiles of more than the
// smaller bound that reach well past the image.
constexpr uint64_t k_maxTileBytes = uint64_t(256) << 20;
constexpr uint64_t k_smallTileBytes = uint64_t(16) << 20;
// Compressed strips that decode to more than this are best read in bands from top to bottom.
constexpr uint64_t k_streamedStripBytes = uint64_t(8) << 20;

template <int Kind>
[[noreturn]] void Raise(const std::string& message) {
    TIFFReader::TIFFException<Kind> exception;
    exception.Raise(message);
    throw exception;  // Raise throws; this only tells the compiler
}

// libtiff's own errors go to our log, naming the file; its warnings (unknown private
// tags and the like) are dropped.
int LogTIFFError(TIFF*, void*, const char* module, const char* format, va_list args) {
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    Print(LogWarning, "libtiff: %s: %s", module ? module : "", text);
    return 1;
}

int DropTIFFWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A reason about one file of a series, with the file named once.
std::string NameFile(const std::string& path, const std::string& why) {
    if (path.empty() || why.find(path) != std::string::npos) return why;
    return path + ": " + why;
}

// Reads below this are served from a window of the file read ahead: libtiff reads the header
// and the directory a few bytes at a time. Larger reads (strips, tiles) go straight to the
// caller's buffer, so their bytes are copied once, from the page cache to where they are used.
constexpr size_t k_windowBytes = size_t(16) << 10;

// Pooled handles may keep at most this many bytes in libtiff's own strip buffers together;
// beyond it a returned handle is closed. Strips read straight into a plane use none.
constexpr uint64_t k_maxPooledMemoryBytes = uint64_t(4) << 20;

// A file read with pread at the position libtiff asks for. Nothing is mapped: a file cut short
// while it is read reads short, and the read fails with an error instead of a bus fault.
struct FileTIFF {
    int fd = -1;
    uint64_t size = 0;       // at opening; a file that shrinks later reads short
    uint64_t position = 0;
    std::unique_ptr<unsigned char[]> window;
    uint64_t windowStart = 0;
    size_t windowLength = 0;
    uint64_t largestRead = 0;  // what libtiff may hold in its strip buffer
    // Directory offsets of the pages met so far, by page number: libtiff finds page n by
    // walking the chain from the first page, which for a stack costs a read per page before.
    std::vector<uint64_t> pages;
    bool current = true;  // the handle's directory was read since it came from the pool
    // A strip larger than a band of rows is decoded row by row, once: the page (its directory
    // offset; -1: none) and the next row of the handle's decoder, so that the next band goes on
    // where this one ended.
    int64_t streamPage = -1;
    uint32_t streamRow = 0;
    uint32_t streamHeight = 0;
    ~FileTIFF() {
        if (fd >= 0) ::close(fd);
    }
};

// Bytes read at `offset`: fewer only at the end of the file, -1 on an error.
int64_t ReadAt(int fd, unsigned char* buffer, size_t size, uint64_t offset) {
    size_t got = 0;
    while (got < size) {
        if (offset + got > uint64_t(INT64_MAX)) break;
        const ssize_t n = ::pread(fd, buffer + got, size - got, off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return int64_t(got);
}

tmsize_t FileRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<FileTIFF*>(handle);
    if (size <= 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    const uint64_t wanted = uint64_t(size);
    file->largestRead = std::max(file->largestRead, wanted);
    if (wanted >= k_windowBytes) {
        const int64_t got = ReadAt(file->fd, out, size_t(wanted), file->position);
        if (got < 0) return -1;
        file->position += uint64_t(got);
        return tmsize_t(got);
    }
    const uint64_t position = file->position;
    const bool inWindow = position >= file->windowStart && position - file->windowStart <= file->windowLength &&
                          file->windowLength - (position - file->windowStart) >= wanted;
    if (!inWindow) {
        // Up to the end the file had at opening: a directory at the end costs one read, not two.
        const size_t ahead = position < file->size && file->size - position >= wanted
                                 ? size_t(std::min<uint64_t>(k_windowBytes, file->size - position))
                                 : k_windowBytes;
        const int64_t got = ReadAt(file->fd, file->window.get(), ahead, position);
        if (got < 0) return -1;
        file->windowStart = position;
        file->windowLength = size_t(got);
    }
    const size_t offset = size_t(position - file->windowStart);
    const size_t count = std::min<size_t>(size_t(wanted), file->windowLength - offset);
    std::memcpy(out, file->window.get() + offset, count);
    file->position += count;
    return tmsize_t(count);
}

tmsize_t FileWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t FileSeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<FileTIFF*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    if (whence == SEEK_END) base = file->size;
    // Positions past the end are allowed, as for a file; reads there find nothing.
    if (offset > UINT64_MAX - base) return toff_t(-1);
    file->position = base + offset;
    return file->position;
}

int FileClose(thandle_t handle) {
    delete static_cast<FileTIFF*>(handle);
    return 0;
}

toff_t FileSize(thandle_t handle) { return static_cast<FileTIFF*>(handle)->size; }

int FileMap(thandle_t, void**, toff_t*) { return 0; }

void FileUnmap(thandle_t, void*, toff_t) {}

TIFF* OpenTIFFHandle(const std::string& path) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), LogTIFFError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropTIFFWarning, nullptr);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto file = std::make_unique<FileTIFF>();
    file->fd = fd;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        // Not a plain file (a pipe, a device): libtiff reads it its own way.
        file.reset();
        return TIFFOpenExt(path.c_str(), "rm", options.get());
    }
    file->size = uint64_t(status.st_size);
    file->window.reset(new (std::nothrow) unsigned char[k_windowBytes]);
    if (!file->window) return nullptr;
    // "m": libtiff maps nothing, so a file cut short while we read it gives an error, not a bus fault.
    // An open handle deletes the client data when it closes; a failed open leaves it to us.
    TIFF* tif = TIFFClientOpenExt(path.c_str(), "rm", file.get(), FileRead, FileWrite, FileSeek, FileClose, FileSize,
                                  FileMap, FileUnmap, options.get());
    if (tif) file.release()->pages.push_back(TIFFCurrentDirOffset(tif));
    return tif;
}

// Our own reading of a handle's file; null for a handle libtiff opened itself.
FileTIFF* FileOf(TIFF* tif) {
    return TIFFGetReadProc(tif) == FileRead ? static_cast<FileTIFF*>(TIFFClientdata(tif)) : nullptr;
}

// Makes `page` the handle's current directory; false when the file has no such page.
bool SelectPage(TIFF* tif, uint32_t page) {
    FileTIFF* file = FileOf(tif);
    if (!file || file->pages.empty()) return TIFFSetDirectory(tif, page) != 0;
    std::vector<uint64_t>& known = file->pages;
    if (page < known.size()) {
        // A pooled handle reads its directory again: the file may have changed meanwhile.
        if (file->current && TIFFCurrentDirOffset(tif) == known[page]) return true;
        file->streamPage = -1;
        file->current = TIFFSetSubDirectory(tif, known[page]) != 0;
        return file->current;
    }
    // Pages not met yet: on along the chain from the last page known, each noted on the way.
    file->current = false;
    file->streamPage = -1;
    if (TIFFCurrentDirOffset(tif) != known.back() && !TIFFSetSubDirectory(tif, known.back())) return false;
    while (known.size() <= page) {
        if (!TIFFReadDirectory(tif)) return false;
        known.push_back(TIFFCurrentDirOffset(tif));
    }
    file->current = true;
    return true;
}

// The size of a handle's file, as libtiff sees it.
uint64_t FileBytes(TIFF* tif) { return TIFFGetSizeProc(tif)(TIFFClientdata(tif)); }

// How many times its stored size a page may decode to at most: PackBits repeats a byte at
// most 128 times for two, Deflate reaches about 1032 to 1, LZW (codes of 9 to 12 bits for
// strings one byte longer each time) about 1300; other coders get a wide bound.
uint64_t MaxRatio(TIFF* tif) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return 1100;
        case COMPRESSION_LZW: return 4096;
        default: return k_maxCompressionRatio;
    }
}

// Whether the handle's current page is a reduced-resolution copy (a pyramid level, a
// thumbnail) or a transparency mask rather than a plane of the image.
bool IsReducedOrMask(TIFF* tif) {
    uint32_t type = 0;
    uint16_t oldType = 0;
    TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &type);
    TIFFGetField(tif, TIFFTAG_OSUBFILETYPE, &oldType);
    return (type & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) != 0 || oldType == OFILETYPE_REDUCEDIMAGE;
}

// The directories of a newly opened handle's pages at full resolution. Every directory is read
// once, and where it lies is noted, so that selecting a page later goes straight to it.
std::vector<uint32_t> FullResolutionPages(TIFF* tif, const std::string& path) {
    FileTIFF* file = FileOf(tif);
    std::vector<uint32_t> pages;
    for (uint32_t directory = 0;; ++directory) {
        if (file && file->pages.size() == directory) file->pages.push_back(TIFFCurrentDirOffset(tif));
        if (!IsReducedOrMask(tif)) pages.push_back(directory);
        if (TIFFLastDirectory(tif)) break;
        // A page that cannot be read would otherwise end the stack early, losing its planes.
        if (!TIFFReadDirectory(tif))
            Raise<4>("page " + std::to_string(directory + 1) + " of " + path + " cannot be read");
    }
    return pages;
}

// Tiles are decoded whole. One larger than any written in practice, or one far larger than
// the image it tiles, is a damaged header: its buffer must not cost gigabytes before the
// first tile fails. Tiles may reach past the image's edges (a small image in one 256 x 256
// tile), so only tiles of some size are held to the image's.
void CheckTiles(TIFF* tif, const std::string& path) {
    if (!TIFFIsTiled(tif)) return;
    uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileSize = TIFFTileSize(tif);
    const std::string tiles = std::to_string(tileWidth) + "x" + std::to_string(tileHeight);
    if (tileWidth == 0 || tileHeight == 0 || tileSize <= 0)
        Raise<4>(NameFile(path, "its tiles of " + tiles + " have no size"));
    const uint64_t bytes = uint64_t(tileSize);
    if (bytes > k_maxTileBytes)
        Raise<4>(NameFile(path, "its tiles of " + tiles + " take " + std::to_string(bytes) +
                                    " bytes each to decode, more than the " + std::to_string(k_maxTileBytes) +
                                    " a tile may take"));
    const auto roundUp = [](uint64_t v) { return (v + 15) / 16 * 16; };
    if (bytes > k_smallTileBytes && (tileWidth > roundUp(width) || tileHeight > roundUp(height)))
        Raise<4>(NameFile(path, "its tiles of " + tiles + " are larger than its " + std::to_string(width) + "x" +
                                    std::to_string(height) + " image"));
}

// Whether a handle's decoder stands inside a page's strip, with rows still to come.
bool Streaming(TIFF* tif) {
    const FileTIFF* file = FileOf(tif);
    return file && file->streamPage >= 0 && file->streamRow > 0 && file->streamRow < file->streamHeight;
}

// Bytes libtiff may keep in a handle's strip buffer.
uint64_t HeldBytes(TIFF* tif) {
    const FileTIFF* file = FileOf(tif);
    return file && file->largestRead >= k_windowBytes ? file->largestRead : 0;
}

// The digits after the first "KEY=" of an ImageJ description: -1 without the key, 0 when no
// digit follows it.
int ImageJValue(const std::string& description, const char* key) {
    const std::string prefix = std::string(key) + "=";
    const size_t at = description.find(prefix);
    if (at == std::string::npos) return -1;
    const size_t start = at + prefix.size();
    size_t end = start;
    while (end < description.size() && description[end] >= '0' && description[end] <= '9') ++end;
    return atoi(description.substr(start, end - start).c_str());
}

// The text after the first "KEY=" of an ImageJ description, up to the end of its line.
std::string ImageJText(const std::string& description, const char* key) {
    const std::string prefix = std::string("\n") + key + "=";
    const std::string text = "\n" + description;
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return std::string();
    const size_t start = at + prefix.size();
    const size_t end = text.find('\n', start);
    std::string value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return value;
}

// The voxel size a page states: x and y from its resolution tags (pixels per unit), the
// unit from ImageJ's description or the resolution unit, z from ImageJ's "spacing"; a page
// that states no z is taken to be as deep as it is wide.
PhysicalVoxelSize TIFFPhysicalVoxelSize(TIFF* tif, const std::string& description) {
    float xResolution = 0.0f, yResolution = 0.0f;
    uint16_t resolutionUnit = RESUNIT_INCH;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yResolution))
        return {};
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &resolutionUnit);
    if (!(xResolution > 0.0f) || !(yResolution > 0.0f) || !std::isfinite(xResolution) || !std::isfinite(yResolution))
        return {};
    double scale = 1.0;  // of the stated unit into the one stored
    std::string unit;
    const std::string imagejUnit = ImageJText(description, "unit");
    if (description.rfind("ImageJ=", 0) == 0 && !imagejUnit.empty()) {
        if (imagejUnit == "micron" || imagejUnit == "um" || imagejUnit == "\\u00B5m" || imagejUnit == "\xC2\xB5m" ||
            imagejUnit == "\xCE\xBCm")
            unit = "\xCE\xBCm";
        else if (imagejUnit == "nm" || imagejUnit == "mm" || imagejUnit == "m")
            unit = imagejUnit;
        else if (imagejUnit == "cm")
            unit = "mm", scale = 10.0;
        else
            return {};  // "pixel", "inch" and the like state no physical size
    } else if (resolutionUnit == RESUNIT_CENTIMETER) {
        unit = "mm", scale = 10.0;
    } else if (resolutionUnit == RESUNIT_INCH) {
        unit = "mm", scale = 25.4;
    } else {
        return {};
    }
    PhysicalVoxelSize physical;
    physical.unit = unit;
    physical.size.x = static_cast<float>(scale / xResolution);
    physical.size.y = static_cast<float>(scale / yResolution);
    const std::string spacing = ImageJText(description, "spacing");
    const double z = spacing.empty() ? 0.0 : std::strtod(spacing.c_str(), nullptr);
    physical.size.z = z > 0.0 && std::isfinite(z) ? static_cast<float>(z * scale) : physical.size.x;
    return physical;
}

// How the pages of a file are planes: the channels of each slice, in the order a description
// (OME-XML or ImageJ's) gives them.
struct PlaneLayout {
    bool followed = false;  // the pages are planes of single-sample channels
    int channels = 1;
    int slices = 0;  // 0: every page is a slice, as the file holds them
    std::vector<uint32_t> pages;  // the page of channel c of slice z at z * channels + c
    PhysicalVoxelSize physical;   // as the description states it; empty when it states none
};

// Dimensions beyond this in a description are taken as damaged.
constexpr uint64_t k_maxDescribedSize = uint64_t(1) << 24;

// An element's name without its namespace prefix.
const char* LocalName(const pugi::xml_node& node) {
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// The namespaces of OME-XML's schemas, from the first (XMLschemas/OME/FC) to today's.
constexpr const char* k_omeNamespaces[] = {"http://www.openmicroscopy.org/Schemas/OME/",
                                           "http://www.openmicroscopy.org/XMLschemas/OME/"};

// Whether a description is OME-XML: a document whose root element is OME in one of OME's
// namespaces. Other XML (a camera's or a program's metadata, which may well mention "OME")
// says nothing of how pages are planes, and the file is read as a plain TIFF. A description
// that names OME's namespace but does not parse is refused: read as a plain stack, its
// channels could become planes.
bool IsOmeXml(const std::string& description, pugi::xml_document& document) {
    const size_t start = description.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || description[start] != '<') return false;
    if (description.find("openmicroscopy.org/") == std::string::npos) return false;
    const pugi::xml_parse_result parsed = document.load_string(description.c_str());
    if (!parsed) Raise<4>(std::string("its OME-XML description cannot be parsed: ") + parsed.description());
    const pugi::xml_node root = document.document_element();
    if (!root || std::strcmp(LocalName(root), "OME") != 0) return false;
    const std::string name = root.name();
    const size_t colon = name.rfind(':');
    const std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    const std::string space = root.attribute(attribute.c_str()).value();
    for (const char* known : k_omeNamespaces)
        if (space.rfind(known, 0) == 0) return true;
    return false;
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& node, const char* name) {
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element && std::strcmp(LocalName(child), name) == 0) found.push_back(child);
    return found;
}

// A whole number attribute from 0 to k_maxDescribedSize; `fallback` when it is absent.
uint64_t Count(const pugi::xml_node& node, const char* name, uint64_t fallback) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) return fallback;
    const std::string text = attribute.value();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || value > k_maxDescribedSize)
        Raise<4>(std::string("its OME-XML description gives ") + name + "=\"" + text + "\", not a size");
    return value;
}

// Micrometres in one of OME's length units; 0 for units that are not lengths ("pixel").
double Micrometres(const std::string& unit) {
    if (unit == "\xC2\xB5m" || unit == "\xCE\xBCm" || unit == "um") return 1.0;
    if (unit == "nm") return 1e-3;
    if (unit == "mm") return 1e3;
    if (unit == "cm") return 1e4;
    if (unit == "m") return 1e6;
    return 0.0;
}

// The physical voxel size of OME's Pixels element, in the unit of its x size (centimetres in
// millimetres); empty when it states no x and y size in known units.
PhysicalVoxelSize OmePhysicalSize(const pugi::xml_node& pixels) {
    double sizes[3] = {};
    double factors[3] = {};
    const char* axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const std::string name = std::string("PhysicalSize") + axes[i];
        const pugi::xml_attribute value = pixels.attribute(name.c_str());
        const pugi::xml_attribute unit = pixels.attribute((name + "Unit").c_str());
        if (!value) continue;
        sizes[i] = value.as_double(0.0);
        factors[i] = Micrometres(unit ? unit.value() : "\xC2\xB5m");
        if (!(sizes[i] > 0.0) || !std::isfinite(sizes[i]) || factors[i] == 0.0) sizes[i] = 0.0;
    }
    if (sizes[0] == 0.0 || sizes[1] == 0.0) return {};
    const pugi::xml_attribute xUnit = pixels.attribute("PhysicalSizeXUnit");
    std::string unit = xUnit ? xUnit.value() : "\xC2\xB5m";
    if (Micrometres(unit) == 1.0) unit = "\xCE\xBCm";
    if (unit == "cm") unit = "mm";
    const double out = Micrometres(unit);
    PhysicalVoxelSize physical;
    physical.unit = unit;
    physical.size.x = static_cast<float>(sizes[0] * factors[0] / out);
    physical.size.y = static_cast<float>(sizes[1] * factors[1] / out);
    // A file that states no z is taken to be as deep as it is wide.
    physical.size.z = sizes[2] > 0.0 ? static_cast<float>(sizes[2] * factors[2] / out) : physical.size.x;
    return physical;
}

// The planes an OME-XML description (OME-TIFF, as microscopes and Bio-Formats write it) puts
// on the pages of this file: its sizes, dimension order and TiffData elements. Raises when the
// description cannot be followed: several images, time points, planes in other files (but
// for a file of one page, one plane of a series), or sizes and pages that do not match.
PlaneLayout OmeLayout(const pugi::xml_node& ome, const std::string& path, uint32_t width, uint32_t height,
                      uint16_t samples, uint64_t pageCount) {
    const std::vector<pugi::xml_node> images = Children(ome, "Image");
    if (images.empty()) Raise<4>("its OME-XML description holds no image (its planes may be described in another file)");
    if (images.size() > 1)
        Raise<4>("its OME-XML description holds " + std::to_string(images.size()) + " images; a project is made of one");
    const std::vector<pugi::xml_node> pixelsList = Children(images.front(), "Pixels");
    if (pixelsList.size() != 1) Raise<4>("its OME-XML image has no Pixels element");
    const pugi::xml_node pixels = pixelsList.front();

    const std::string order = pixels.attribute("DimensionOrder").value();
    const std::string known[] = {"XYZCT", "XYZTC", "XYCTZ", "XYCZT", "XYTCZ", "XYTZC"};
    if (std::find(std::begin(known), std::end(known), order) == std::end(known))
        Raise<4>("its OME-XML DimensionOrder \"" + order + "\" is not one of XYZCT, XYZTC, XYCTZ, XYCZT, XYTCZ, XYTZC");
    const uint64_t sizeX = Count(pixels, "SizeX", 0), sizeY = Count(pixels, "SizeY", 0);
    const uint64_t sizeZ = Count(pixels, "SizeZ", 1), sizeC = Count(pixels, "SizeC", 1), sizeT = Count(pixels, "SizeT", 1);
    if (sizeX != width || sizeY != height)
        Raise<4>("its OME-XML description gives planes of " + std::to_string(sizeX) + "x" + std::to_string(sizeY) +
                 ", its pages are " + std::to_string(width) + "x" + std::to_string(height));
    if (sizeZ == 0 || sizeC == 0 || sizeT == 0) Raise<4>("its OME-XML description gives a size of 0");
    // Planes in other files: a file of one page is one plane of a series of files, which the
    // series reads in name order; a file of more pages cannot be followed alone.
    const std::vector<pugi::xml_node> tiffData = Children(pixels, "TiffData");
    const std::string fileName = std::filesystem::path(path).filename().string();
    for (const pugi::xml_node& data : tiffData) {
        for (const pugi::xml_node& uuid : Children(data, "UUID")) {
            const std::string other = uuid.attribute("FileName").value();
            if (other.empty() || other == fileName) continue;
            if (pageCount == 1) {
                PlaneLayout single;
                single.physical = OmePhysicalSize(pixels);
                return single;
            }
            Raise<4>("its OME-XML description puts planes in another file, \"" + other +
                     "\"; open the file that holds them all");
        }
    }
    if (sizeT > 1)
        Raise<4>("it holds " + std::to_string(sizeT) +
                 " time points in one file; give each time point a file of its own to read them as frames");
    // Pages of several samples hold all channels of a plane (RGB); otherwise each channel of
    // each plane is a page.
    uint64_t channelPages = sizeC;
    if (samples > 1) {
        if (sizeC != samples)
            Raise<4>("its OME-XML description gives " + std::to_string(sizeC) + " channels, its pages hold " +
                     std::to_string(samples) + " samples each");
        channelPages = 1;
    }
    const uint64_t planes = channelPages * sizeZ * sizeT;
    if (planes > pageCount)
        Raise<4>("its OME-XML description gives " + std::to_string(planes) + " planes, the file holds " +
                 std::to_string(pageCount) + " pages");

    // The plane number of (z, c, t) in the dimension order, its first letter the fastest.
    const auto planeIndex = [&](uint64_t z, uint64_t c, uint64_t t) {
        uint64_t index = 0, stride = 1;
        for (size_t i = 2; i < 5; ++i) {
            const uint64_t value = order[i] == 'Z' ? z : order[i] == 'C' ? c : t;
            const uint64_t size = order[i] == 'Z' ? sizeZ : order[i] == 'C' ? channelPages : sizeT;
            index += value * stride;
            stride *= size;
        }
        return index;
    };
    std::vector<int64_t> pageOf(planes, -1);
    if (tiffData.empty())
        for (uint64_t i = 0; i < planes; ++i) pageOf[i] = int64_t(i);
    for (const pugi::xml_node& data : tiffData) {
        const bool hasIfd = bool(data.attribute("IFD"));
        const uint64_t ifd = Count(data, "IFD", 0);
        const uint64_t count = Count(data, "PlaneCount", hasIfd ? 1 : planes);
        const uint64_t firstZ = Count(data, "FirstZ", 0), firstC = Count(data, "FirstC", 0), firstT = Count(data, "FirstT", 0);
        if (firstZ >= sizeZ || firstC >= channelPages || firstT >= sizeT)
            Raise<4>("its OME-XML TiffData names a plane outside the image");
        const uint64_t start = planeIndex(firstZ, firstC, firstT);
        if (count > planes - start || ifd + count > pageCount)
            Raise<4>("its OME-XML TiffData names planes or pages beyond those of the file");
        for (uint64_t k = 0; k < count; ++k) pageOf[start + k] = int64_t(ifd + k);
    }
    PlaneLayout layout;
    layout.channels = static_cast<int>(channelPages);
    layout.slices = static_cast<int>(sizeZ);
    layout.physical = OmePhysicalSize(pixels);
    for (uint64_t z = 0; z < sizeZ; ++z) {
        for (uint64_t c = 0; c < channelPages; ++c) {
            const int64_t page = pageOf[planeIndex(z, c, 0)];
            if (page < 0) Raise<4>("its OME-XML description leaves plane z=" + std::to_string(z) + ", c=" +
                                   std::to_string(c) + " without a page");
            layout.pages.push_back(static_cast<uint32_t>(page));
        }
    }
    if (samples > 1) {
        // Pages of several samples are read as a plain stack: they must be its slices in order.
        for (uint64_t z = 0; z < sizeZ; ++z)
            if (layout.pages[z] != z) Raise<4>("its OME-XML description puts its colour planes out of page order");
        return layout;
    }
    layout.followed = true;
    return layout;
}

// The channels and slices an ImageJ description gives (hyperstacks store the channels of a
// slice one after the other). Raises for one that cannot be followed.
PlaneLayout ImageJLayout(const std::string& description, uint64_t pageCount) {
    PlaneLayout layout;
    const int channels = ImageJValue(description, "channels");
    if (channels <= 0) return layout;
    const int slices = std::max(1, ImageJValue(description, "slices"));
    const int frames = std::max(1, ImageJValue(description, "frames"));
    const int images = ImageJValue(description, "images");
    const int64_t planes = int64_t(channels) * slices;
    if (images == planes) {
        if (uint64_t(planes) > pageCount)
            Raise<4>("its ImageJ description gives " + std::to_string(planes) + " planes, the file holds " +
                     std::to_string(pageCount) + " pages");
        layout.followed = true;
        layout.channels = channels;
        layout.slices = slices;
        for (int64_t i = 0; i < planes; ++i) layout.pages.push_back(static_cast<uint32_t>(i));
        return layout;
    }
    // Other programs' descriptions may say "channels=" too: only ImageJ's are held to it.
    if (description.rfind("ImageJ=", 0) != 0) return layout;
    if (frames > 1 && images == planes * frames)
        Raise<4>("its ImageJ description gives " + std::to_string(frames) +
                 " time points in one file; give each time point a file of its own to read them as frames");
    if (channels > 1)
        Raise<4>("its ImageJ description (images=" + std::to_string(images) + ", channels=" + std::to_string(channels) +
                 ", slices=" + std::to_string(slices) + ", frames=" + std::to_string(frames) + ") does not add up");
    return layout;
}

size_t SampleBytes(ProjectIO::DataType type) {
    switch (type) {
        case ProjectIO::UINT16: return 2;
        case ProjectIO::UINT32:
        case ProjectIO::FLOAT: return 4;
        default: return 1;
    }
}

}  // namespace

uint32_t TIFFReader::TIFFDescriptor::DirectoryOf(uint32_t page) const {
    if (m_fullPages.empty()) return page;
    return page < m_fullPages.size() ? m_fullPages[page] : UINT32_MAX;
}

bool TIFFReader::TIFFDescriptor::operator==(const TIFFDescriptor& o) const {
    return m_dataType == o.m_dataType && m_hyperstack == o.m_hyperstack && m_minIsWhite == o.m_minIsWhite &&
           m_palette == o.m_palette && m_colorSamples == o.m_colorSamples && m_bitsPerSample == o.m_bitsPerSample &&
           m_orientation == o.m_orientation && m_width == o.m_width && m_height == o.m_height && m_depth == o.m_depth;
}

// A handle taken from the pool for one read; closed, not returned, when the read fails.
class TIFFHandleLease {
public:
    TIFFHandleLease(TIFFReader::TIFFDescriptor descriptor, TIFF* handle) : m_descriptor(descriptor), m_handle(handle) {}
    ~TIFFHandleLease() {
        if (m_handle) TIFFClose(m_handle);
    }
    TIFFHandleLease(const TIFFHandleLease&) = delete;
    TIFFHandleLease& operator=(const TIFFHandleLease&) = delete;
    TIFF* Get() const { return m_handle; }
    const TIFFReader::TIFFDescriptor& Descriptor() const { return m_descriptor; }
    std::pair<TIFFReader::TIFFDescriptor, tiff*> Release() {
        TIFF* handle = m_handle;
        m_handle = nullptr;
        return {m_descriptor, handle};
    }

private:
    TIFFReader::TIFFDescriptor m_descriptor;
    TIFF* m_handle;
};

TIFFReader::~TIFFReader() {
    for (auto& [path, handles] : m_pool)
        for (auto& handle : handles) TIFFClose(handle.second);
}

TIFFReader::Handle TIFFReader::ReadTIFF(const std::string& path, int64_t page, uint32_t row) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_pool.find(path);
        if (found != m_pool.end() && !found->second.empty()) {
            // The handle whose decoder stands at the rows asked for, or else the last returned.
            std::vector<Handle>& handles = found->second;
            auto chosen = std::prev(handles.end());
            for (auto it = handles.begin(); it != handles.end(); ++it) {
                const FileTIFF* file = FileOf(it->second);
                const uint64_t directory = page >= 0 ? it->first.DirectoryOf(uint32_t(page)) : UINT64_MAX;
                if (file && directory < file->pages.size() &&
                    file->streamPage == int64_t(file->pages[size_t(directory)]) && file->streamRow == row)
                    chosen = it;
            }
            Handle handle = *chosen;
            handles.erase(chosen);
            return handle;
        }
    }
    TIFF* tif = OpenTIFFHandle(path);
    if (!tif) Raise<0>(path + " is not a readable TIFF file");
    TIFFHandleLease lease(TIFFDescriptor{}, tif);

    TIFFDescriptor d;
    // The planes are the pages at full resolution; the file is described by the first of them.
    std::vector<uint32_t> fullPages;
    FileTIFF* file = FileOf(tif);
    if (file) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = m_chains.find(path);
        // A file whose first directory moved was written anew since.
        if (known != m_chains.end() && known->second.m_offsets.front() == file->pages.front()) {
            file->pages = known->second.m_offsets;
            fullPages = known->second.m_fullPages;
        }
    }
    if (fullPages.empty()) {
        fullPages = FullResolutionPages(tif, path);
        if (file && file->pages.size() > 1) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_chains.size() >= k_maxPooledPaths) m_chains.clear();
            m_chains[path] = {file->pages, fullPages};
        }
    }
    if (fullPages.empty())
        Raise<4>(path + " holds reduced-resolution pages or masks only, no image at full resolution");
    if (fullPages.back() + 1 != fullPages.size()) d.m_fullPages = fullPages;
    if (!SelectPage(tif, fullPages.front())) Raise<4>("page 0 of " + path + " cannot be read");
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    d.m_width = width;
    d.m_height = height;
    d.m_depth = static_cast<uint32_t>(fullPages.size());

    // Without the tag a sample is one bit, as the TIFF default says (tifffile writes bilevel
    // pages so).
    uint16_t bits = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const uint16_t storedBits = bits;

    uint16_t samples = 1;
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) || !extra) extraCount = 0;
    if (extraCount >= samples) Raise<4>("Every sample is an extra sample");
    // Unspecified extra samples (0) are data, each a channel of its own; alpha (1, 2) is left
    // out. Channels are read as the first samples of a pixel, so alpha must come last.
    uint16_t alphaCount = 0;
    for (uint16_t i = 0; i < extraCount; ++i) {
        if (extra[i] > EXTRASAMPLE_UNASSALPHA) Raise<4>("Unknown alpha type");
        if (extra[i] != EXTRASAMPLE_UNSPECIFIED)
            ++alphaCount;
        else if (alphaCount > 0)
            Raise<4>("extra data samples after an alpha sample are not supported");
    }
    const uint16_t colourSamples = static_cast<uint16_t>(samples - extraCount);
    d.m_colorSamples = static_cast<uint16_t>(samples - alphaCount);

    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        if (colourSamples == 1)
            photometric = PHOTOMETRIC_MINISBLACK;
        else if (colourSamples == 3)
            photometric = PHOTOMETRIC_RGB;
        else
            Raise<4>("Missing PHOTOMETRIC tag and does not support " + std::to_string(colourSamples) +
                     " color channels");
    }
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
            d.m_minIsWhite = true;
            [[fallthrough]];
        case PHOTOMETRIC_MINISBLACK:
            if (colourSamples != 1) QVWARN("Image is black and white, but number of samples is not one: %u", samples);
            break;
        case PHOTOMETRIC_RGB:
            if (colourSamples != 3) QVWARN("Wrong number of channels fro RGB: %u", colourSamples);
            break;
        case PHOTOMETRIC_PALETTE:
            // Each index becomes the RGB colour the page's map gives it, as palette PNG files do.
            if (samples != 1)
                Raise<4>(NameFile(path, "its palette pixels have " + std::to_string(samples) +
                                            " samples; a palette index is one"));
            if (!TIFFSamples::IsIndexWidth(bits))
                Raise<4>(NameFile(path, "Does not support palette indices of " + std::to_string(bits) + " bits"));
            if (TIFFSamples::Palette(tif, bits).empty()) Raise<4>(NameFile(path, "its palette page has no colour map"));
            d.m_palette = true;
            d.m_colorSamples = 3;
            break;
        case PHOTOMETRIC_SEPARATED:
            Raise<4>("Sorry, can not handle separated mode");
        default:
            Raise<4>("Does not support " + std::to_string(photometric) + " PHOTOMETRIC");
    }
    const bool bilevel = bits == 1 && !d.m_palette;
    if (bilevel || d.m_palette) bits = 8;  // bilevel pages are unpacked to 0 and 255, palettes to 8-bit RGB
    if (bits != 8 && bits != 16 && bits != 32) Raise<4>("Does not support " + std::to_string(bits) + " bits per sample");
    d.m_bitsPerSample = storedBits == 1 ? 8 : storedBits;

    char* description = nullptr;
    const std::string text =
        TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description ? description : "";
    PlaneLayout layout;
    try {
        pugi::xml_document ome;
        layout = IsOmeXml(text, ome) ? OmeLayout(ome.document_element(), path, width, height, samples, d.m_depth)
                                     : ImageJLayout(text, d.m_depth);
    } catch (const TIFFException<4>& e) {
        Raise<4>(NameFile(path, e.Message()));
    }
    d.m_hyperstack = layout.followed;
    const int channels = layout.channels;
    d.m_physical = layout.physical.unit.empty() ? TIFFPhysicalVoxelSize(tif, text) : layout.physical;
    {
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        const tmsize_t stripBytes = TIFFIsTiled(tif) ? 0 : TIFFStripSize(tif);
        d.m_streamedStrips = compression != COMPRESSION_NONE && stripBytes > tmsize_t(k_streamedStripBytes);
    }

    // A plane without the tag is stored top-left first, as one that says so (the TIFF default).
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
    d.m_orientation = orientation;

    // Untyped samples count as unsigned integers, as the TIFF default says.
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (format == SAMPLEFORMAT_VOID) format = SAMPLEFORMAT_UINT;
    if (bits == 8 || bits == 16) {
        // The voxel types are unsigned: signed samples read as unsigned would turn -1000 into
        // 64536, so they are refused rather than stored wrong.
        if (format != SAMPLEFORMAT_UINT)
            Raise<4>(std::string("Does not support ") + (format == SAMPLEFORMAT_INT ? "signed " : "") +
                     std::to_string(bits) + "-bit samples of SampleFormat " + std::to_string(format) +
                     " (only unsigned integers); convert the images to unsigned first");
        d.m_dataType = bits == 8 ? ProjectIO::UINT8 : ProjectIO::UINT16;
    } else {
        // 32-bit samples may be integers or floats; signed integers have no voxel type here.
        if (format == SAMPLEFORMAT_UINT)
            d.m_dataType = ProjectIO::UINT32;
        else if (format == SAMPLEFORMAT_IEEEFP)
            d.m_dataType = ProjectIO::FLOAT;
        else
            Raise<4>("Does not support 32-bit samples of SampleFormat " + std::to_string(format) +
                     " (only unsigned integer and floating point)");
    }

    if (d.m_minIsWhite && d.m_dataType == ProjectIO::FLOAT)
        Raise<4>(NameFile(path, "its floating-point samples are MinIsWhite, and floating-point samples have no white "
                                "to invert from"));

    // A plane far larger than the whole file could ever decode to is a damaged header; it
    // must not cost gigabytes of memory before the first strip fails.
    const uint64_t planeBytes = uint64_t(width) * height * (bits / 8) * d.m_colorSamples;
    const uint64_t storedBytes = uint64_t(width) * height * storedBits * samples / 8;
    const uint64_t fileBytes = FileBytes(tif);
    if (planeBytes > k_maxPlaneBytes || storedBytes / MaxRatio(tif) > fileBytes)
        Raise<4>("A plane of " + std::to_string(width) + "x" + std::to_string(height) + " cannot come from the file " +
                 path + " of " + std::to_string(fileBytes) + " bytes");
    CheckTiles(tif, path);

    // Every sample of a pixel becomes a channel; a project holds at most four.
    if (d.m_colorSamples > k_maxChannels)
        Raise<4>(path + " has " + std::to_string(d.m_colorSamples) + " samples per pixel; a project holds at most " +
                 std::to_string(k_maxChannels) + " channels");
    if (d.m_hyperstack && d.m_palette)
        Raise<4>(path + " is described as channels of one page each, and its pages are palette images; palette "
                 "pages are read only as colour planes");
    if (d.m_hyperstack && channels > k_maxChannels)
        Raise<4>(path + " is a stack of " + std::to_string(channels) + " channels; a project holds at most " +
                 std::to_string(k_maxChannels));
    if (layout.slices > 0) d.m_depth = static_cast<uint32_t>(layout.slices);
    if (d.m_hyperstack) {
        d.m_planePages = layout.pages;
        d.m_channelCount = d.m_pagesPerSlice = channels;
    } else {
        d.m_channelCount = d.m_pagesPerSlice = d.m_colorSamples;
    }
    lease.Release();
    return {d, tif};
}

void TIFFReader::ReturnHandle(Handle handle, const std::string& path) {
    // The next read of a pooled handle reads the file again: it may have changed meanwhile.
    // A handle in the middle of a strip keeps its decoder: reading the directory again would
    // start the strip over, and every band would decode all the rows above it once more.
    const bool streaming = Streaming(handle.second);
    if (FileTIFF* file = FileOf(handle.second)) {
        file->windowLength = 0;
        file->current = streaming;
        if (!streaming) file->streamPage = -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const uint64_t bytes = streaming ? 0 : HeldBytes(handle.second)) {
        uint64_t pooled = 0;
        for (const auto& [pooledPath, handles] : m_pool)
            for (const auto& h : handles) pooled += HeldBytes(h.second);
        if (pooled + bytes > k_maxPooledMemoryBytes) {
            TIFFClose(handle.second);
            return;
        }
    }
    m_pool[path].push_back(handle);
    if (m_pool.size() > k_maxPooledPaths) {
        for (auto& [pooledPath, handles] : m_pool)
            for (auto& pooled : handles) TIFFClose(pooled.second);
        m_pool.clear();
    }
}

KZ::Status TIFFReader::OpenStatus(const std::string& path, const std::function<void()>& open) {
    try {
        open();
        return KZ::Status::Ok();
    } catch (const TIFFException<0>& e) {
        return KZ::Status::IOError(NameFile(path, e.Message()));
    } catch (const TIFFException<4>& e) {
        return KZ::Status::NotSupported(NameFile(path, e.Message()));
    } catch (const std::exception& e) {
        return KZ::Status::Corrupt(NameFile(path, e.what()));
    }
}

KZ::Status TIFFReader::OpenFile(const std::string& path) {
    return OpenStatus(path, [&] {
        Handle handle = ReadTIFF(path);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files = {path};
        TIFFClose(handle.second);
        m_tiff = handle.first;
        m_timeSeries = true;
    });
}

KZ::Status TIFFReader::OpenFiles(const std::vector<std::string>& paths, bool timeSeries) {
    if (paths.empty()) return KZ::Status::InvalidArgument("No files to open");
    return OpenStatus(paths.front(), [&] {
        Handle handle = ReadTIFF(paths.front());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timeSeries = timeSeries;
        m_files = paths;
        TIFFClose(handle.second);
        m_tiff = handle.first;
        // Multi-page files are always time frames; one file is one stack.
        if (m_tiff.m_depth > 1 || m_files.size() == 1) m_timeSeries = true;
    });
}

glm::ivec3 TIFFReader::GetSize() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int depth = m_timeSeries ? static_cast<int>(m_tiff.m_depth) : static_cast<int>(m_files.size());
    return {static_cast<int>(m_tiff.m_width), static_cast<int>(m_tiff.m_height), depth};
}

int TIFFReader::GetFrameCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeSeries ? std::max<int>(1, static_cast<int>(m_files.size())) : 1;
}

bool TIFFReader::ReadsRowsInOrder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiff.m_streamedStrips;
}

PhysicalVoxelSize TIFFReader::GetPhysicalVoxelSize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiff.m_physical;
}

ProjectIO::DataType TIFFReader::GetDataType() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tiff.m_dataType;
}

ProjectIO::Channels TIFFReader::GetChannelsCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<ProjectIO::Channels>(std::min(m_tiff.m_channelCount, 4));
}

std::vector<std::string> TIFFReader::GetChannelNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= m_tiff.m_channelCount; ++i) names.push_back("Channel " + std::to_string(i));
    return names;
}

void TIFFReader::SetIncludedChannels(const std::vector<int>& channels) {
    std::lock_guard<std::mutex> lock(m_mutex);
    IReader::SetIncludedChannels(channels);
    m_tiff.m_channelCount = static_cast<int32_t>(channels.size());
}

Raster TIFFReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    const glm::ivec3 full = GetSize();
    if (offset.x != 0 || offset.y != 0 || size.z != 1 || size.x != full.x || size.y != full.y) {
        QVASSERT(false, "Reading arbitrary block from tiff not supported");
        return Raster();
    }
    return ReadReported(offset.z, frame, 0, uint32_t(full.y));
}

Raster TIFFReader::ReadRows(int firstRow, int rows, int z, int frame) {
    const glm::ivec3 full = GetSize();
    if (firstRow < 0 || rows < 1 || firstRow > full.y - rows) return Raster();
    return ReadReported(z, frame, uint32_t(firstRow), uint32_t(rows));
}

bool TIFFReader::Reported(const std::function<bool(std::string&)>& read) {
    // Nothing may leave: planes are read on worker threads. The reason is not logged here:
    // whoever asked for the plane reports it, once.
    std::string path;
    KZ::Status status;
    try {
        return read(path);
    } catch (const TIFFException<0>& e) {
        status = KZ::Status::IOError(NameFile(path, e.Message()));
    } catch (const std::exception& e) {
        status = KZ::Status::Corrupt(NameFile(path, e.what()));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastStatus = status;
    return false;
}

Raster TIFFReader::ReadReported(int z, int frame, uint32_t firstRow, uint32_t rows) {
    Raster result;
    Reported([&](std::string& path) {
        result = ReadImagePlane(z, frame, firstRow, rows, path);
        return true;
    });
    return result;
}

bool TIFFReader::ReadRowsInto(int firstRow, int rows, int z, int frame, const std::vector<RowSpan>& spans) {
    const glm::ivec3 full = GetSize();
    if (!SpansFit(spans, full.x) || firstRow < 0 || rows < 1 || firstRow > full.y - rows) return false;
    bool scattered = false;
    const bool read = Reported([&](std::string& path) {
        scattered = ScatterPlane(z, frame, uint32_t(firstRow), uint32_t(rows), spans, path);
        return true;
    });
    if (!read) return false;
    return scattered || IReader::ReadRowsInto(firstRow, rows, z, frame, spans);
}

bool TIFFReader::ScatterPlane(int z, int frame, uint32_t firstRow, uint32_t rows, const std::vector<RowSpan>& spans,
                              std::string& path) {
    TIFFDescriptor first;
    bool timeSeries;
    std::vector<int> included;
    LocatePlane(z, frame, path, first, timeSeries, included);
    // A hyperstack's channels lie on pages of their own.
    if (first.m_hyperstack) return false;
    const int channels = std::min(first.m_channelCount, 4);
    const size_t voxelBytes = Raster::GetBytesPerVoxel(
        ProjectIO::DataTypeAndChannelToRasterType(first.m_dataType, static_cast<ProjectIO::Channels>(channels)));
    const Handle r = ReadTIFF(path, timeSeries ? z : 0, firstRow);
    TIFFHandleLease lease(r.first, r.second);
    // The compared fields of m_tiff are fixed once a file is open.
    if (!(r.first == m_tiff)) {
        QVASSERT(r.first == m_tiff, "TIFF file %s is inconsistent", path.c_str());
        Raise<4>(path + " differs in size or layout from the first file of the series");
    }
    if (!SelectPage(lease.Get(), r.first.DirectoryOf(timeSeries ? static_cast<uint32_t>(z) : 0u)))
        Raise<1>("page " + std::to_string(timeSeries ? z : 0) + " of " + path + " cannot be read");
    const bool scattered = ScatterRows(lease.Get(), included, voxelBytes, firstRow, rows, spans);
    ReturnHandle(lease.Release(), path);
    return scattered;
}

bool TIFFReader::ScatterRows(tiff* tif, const std::vector<int>& samples, size_t voxelBytes, uint32_t y0, uint32_t rows,
                             const std::vector<RowSpan>& spans) {
    uint32_t width = 0, height = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        width = m_tiff.m_width;
        height = m_tiff.m_height;
    }
    // Only pages whose rows are the voxels as they stand, in whole uncompressed strips; any
    // other page (and any page that is not as it should be) is read through a band, which
    // names what is wrong.
    uint32_t pageWidth = 0, pageHeight = 0;
    uint16_t bits = 0, samplesPerPixel = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &pageWidth);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &pageHeight);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    FileTIFF* file = FileOf(tif);
    const size_t sampleBytes = bits / 8;
    bool plain = file && !TIFFIsTiled(tif) && pageWidth == width && pageHeight == height && bits % 8 == 0 &&
                 bits > 0 && (planar == PLANARCONFIG_CONTIG || samplesPerPixel == 1) &&
                 compression == COMPRESSION_NONE && fillOrder == FILLORDER_MSB2LSB &&
                 photometric != PHOTOMETRIC_YCBCR && photometric != PHOTOMETRIC_PALETTE &&
                 !(photometric == PHOTOMETRIC_MINISWHITE && bits == 32) &&
                 size_t(samplesPerPixel) * sampleBytes == voxelBytes &&
                 samples.size() == samplesPerPixel;
    for (size_t k = 0; plain && k < samples.size(); ++k) plain = samples[k] == int(k);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const size_t line = size_t(width) * voxelBytes;
    if (!plain || TIFFScanlineSize(tif) != tmsize_t(line) || y0 + rows > height) return false;

    // Each row's bytes in file order: the spans' places, and the voxels between them into a
    // scratch line that is dropped. Rows that lie one after the other in the file are read
    // with one call. Both lists are kept by the thread: made anew at every call they grew the
    // thread's heap again and again, and each growth takes the lock of the address space that
    // the page faults of every other thread then wait for.
    thread_local std::vector<unsigned char> dropped;
    {
        size_t gap = 0;
        int x = 0;
        for (const RowSpan& span : spans) {
            gap = std::max(gap, size_t(span.m_x0 - x) * voxelBytes);
            x = span.m_x0 + span.m_count;
        }
        gap = std::max(gap, size_t(int(width) - x) * voxelBytes);
        dropped.resize(std::max<size_t>(gap, 1));
    }
    const size_t perRow = 2 * spans.size() + 1;
    thread_local std::vector<iovec> parts;
    parts.clear();
    parts.reserve(std::min<size_t>(IOV_MAX, perRow * rows));
    uint64_t partsOffset = 0;
    uint64_t partsLength = 0;
    uint32_t partsRow = y0;  // for the error text
    auto flush = [&] {
        size_t first = 0;
        uint64_t done = 0;
        while (first < parts.size()) {
            const int count = int(std::min<size_t>(parts.size() - first, IOV_MAX));
            const ssize_t n = ::preadv(file->fd, parts.data() + first, count, off_t(partsOffset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Raise<1>("row " + std::to_string(partsRow) + " cannot be read");
            done += uint64_t(n);
            size_t left = size_t(n);
            while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
            if (first < parts.size()) {
                parts[first].iov_base = static_cast<unsigned char*>(parts[first].iov_base) + left;
                parts[first].iov_len -= left;
            }
        }
        parts.clear();
        partsLength = 0;
    };
    for (uint32_t r = y0; r < y0 + rows; ++r) {
        const tstrip_t strip = TIFFComputeStrip(tif, r, 0);
        const uint64_t skipped = uint64_t(r % rowsPerStrip) * line;
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, strip, &error);
        const uint64_t count = TIFFGetStrileByteCountWithErr(tif, strip, &error);
        // A strip the file cannot hold whole is left to libtiff, which names what is wrong.
        if (error || count < skipped + line || offset > file->size || count > file->size - offset) return false;
        const uint64_t at = offset + skipped;
        if (!parts.empty() && (partsOffset + partsLength != at || parts.size() + perRow > IOV_MAX)) flush();
        if (parts.empty()) {
            partsOffset = at;
            partsRow = r;
        }
        int x = 0;
        for (const RowSpan& span : spans) {
            if (span.m_x0 > x) parts.push_back({dropped.data(), size_t(span.m_x0 - x) * voxelBytes});
            parts.push_back({span.m_data + size_t(r - y0) * span.m_stride, size_t(span.m_count) * voxelBytes});
            x = span.m_x0 + span.m_count;
        }
        if (int(width) > x) parts.push_back({dropped.data(), size_t(int(width) - x) * voxelBytes});
        partsLength += line;
    }
    flush();
    // The file's samples are in the other byte order: as libtiff would, swap them.
    if (TIFFIsByteSwapped(tif) && (sampleBytes == 2 || sampleBytes == 4))
        for (uint32_t y = 0; y < rows; ++y)
            for (const RowSpan& span : spans) {
                unsigned char* at = span.m_data + size_t(y) * span.m_stride;
                const tmsize_t samplesInSpan = tmsize_t(size_t(span.m_count) * voxelBytes / sampleBytes);
                if (sampleBytes == 2)
                    TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(at), samplesInSpan);
                else
                    TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(at), samplesInSpan);
            }
    if (photometric == PHOTOMETRIC_MINISWHITE)
        for (uint32_t y = 0; y < rows; ++y)
            for (const RowSpan& span : spans)
                TIFFSamples::Invert(span.m_data + size_t(y) * span.m_stride, size_t(span.m_count) * voxelBytes);
    return true;
}

std::string TIFFReader::GetLastError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastStatus.GetMessage();
}

KZ::Status TIFFReader::GetLastStatus() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastStatus;
}

void TIFFReader::LocatePlane(int z, int frame, std::string& path, TIFFDescriptor& first, bool& timeSeries,
                             std::vector<int>& included) {
    // Only the file this plane is in is copied out: a series may name thousands.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_files.empty()) Raise<1>("no file is open");
        if (z < 0 || frame < 0 || (m_timeSeries && static_cast<size_t>(frame) >= m_files.size()))
            Raise<1>("plane " + std::to_string(z) + " of frame " + std::to_string(frame) + " is outside the data");
        path = m_timeSeries ? m_files[static_cast<size_t>(frame)] : m_files[static_cast<size_t>(z) % m_files.size()];
        first = m_tiff;
        timeSeries = m_timeSeries;
        included = m_includedChannels;
    }
    const int channels = std::min(first.m_channelCount, 4);
    if (included.empty())
        for (int c = 0; c < channels; ++c) included.push_back(c);
    if (static_cast<int>(included.size()) > channels) included.resize(static_cast<size_t>(channels));
}

Raster TIFFReader::ReadImagePlane(int z, int frame, uint32_t firstRow, uint32_t rows, std::string& path) {
    TIFFDescriptor first;
    bool timeSeries;
    std::vector<int> included;
    LocatePlane(z, frame, path, first, timeSeries, included);
    const int channels = std::min(first.m_channelCount, 4);
    const ProjectIO::DataType type = first.m_dataType;
    // Left uninitialised: Read zeroes what the first page it reads does not cover.
    Raster result = Raster::ConstructUninitialized(ProjectIO::DataTypeAndChannelToRasterType(type, static_cast<ProjectIO::Channels>(channels)),
                                           glm::ivec3(first.m_width, rows, 1));
    if (!result.Valid())
        Raise<1>("there is no memory for " + std::to_string(rows) + " rows of plane " + std::to_string(z));

    auto select = [](TIFFHandleLease& lease, uint32_t directory, const std::string& path) {
        if (!SelectPage(lease.Get(), directory))
            Raise<1>("page " + std::to_string(directory) + " of " + path + " cannot be read");
    };

    if (first.m_hyperstack) {
        for (size_t k = 0; k < included.size(); ++k) {
            const size_t plane = size_t(timeSeries ? z : 0) * size_t(first.m_pagesPerSlice) + size_t(included[k]);
            if (plane >= first.m_planePages.size())
                Raise<1>("plane " + std::to_string(z) + " of channel " + std::to_string(included[k]) + " is outside the data");
            Handle handle = ReadTIFF(path);
            TIFFHandleLease lease(handle.first, handle.second);
            select(lease, handle.first.DirectoryOf(first.m_planePages[plane]), path);
            Read(result, lease.Get(), static_cast<int>(k), {0}, firstRow);
            ReturnHandle(lease.Release(), path);
        }
        return result;
    }

    const Handle r = ReadTIFF(path, timeSeries ? z : 0, firstRow);
    TIFFHandleLease lease(r.first, r.second);
    // The compared fields of m_tiff are fixed once a file is open.
    if (!(r.first == m_tiff)) {
        QVASSERT(r.first == m_tiff, "TIFF file %s is inconsistent", path.c_str());
        Raise<4>(path + " differs in size or layout from the first file of the series");
    }
    select(lease, r.first.DirectoryOf(timeSeries ? static_cast<uint32_t>(z) : 0u), path);
    Read(result, lease.Get(), 0, included, firstRow);
    ReturnHandle(lease.Release(), path);
    return result;
}

void TIFFReader::Read(Raster& target, tiff* tif, int channelOffset, const std::vector<int>& samples, uint32_t firstRow) {
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    ProjectIO::DataType type;
    ProjectIO::Channels channels;
    ProjectIO::RasterTypeToDataTypeAndChannel(target.GetDataType(), type, channels);
    const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    if (minIsWhite && type == ProjectIO::FLOAT)
        Raise<4>("page " + std::to_string(TIFFCurrentDirectory(tif)) +
                 " has MinIsWhite floating-point samples, which have no white to invert from");
    ReadSamples(target, tif, channelOffset, samples, firstRow);
    if (!minIsWhite) return;
    // 0 is white in the file: the voxels get 0 as black, as every other grey page has it.
    const size_t voxelBytes = target.GetBytesPerVoxel();
    const size_t offset = size_t(channelOffset) * SampleBytes(type), length = samples.size() * SampleBytes(type);
    const glm::ivec3 size = target.GetSize();
    for (int y = 0; y < size.y; ++y) {
        uint8_t* row = target.GetScanLinePtr(y, 0);
        if (offset == 0 && length == voxelBytes)
            TIFFSamples::Invert(row, size_t(size.x) * voxelBytes);
        else
            for (int x = 0; x < size.x; ++x) TIFFSamples::Invert(row + size_t(x) * voxelBytes + offset, length);
    }
}

void TIFFReader::ReadSamples(Raster& target, tiff* tif, int channelOffset, const std::vector<int>& samples,
                             uint32_t firstRow) {
    const glm::ivec3 size = target.GetSize();
    const uint32_t width = static_cast<uint32_t>(size.x);
    uint32_t height = 0;
    bool palette = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        height = m_tiff.m_height;
        palette = m_tiff.m_palette;
    }
    // The rows read: [y0, y1) of the page, into the target's rows from 0.
    const uint32_t y0 = firstRow;
    const uint32_t y1 = firstRow + static_cast<uint32_t>(size.y);
    if (y1 > height || y1 <= y0) Raise<1>("rows " + std::to_string(y0) + " to " + std::to_string(y1) + " are outside the plane");

    // Every page is checked on its own: a page of another size or layout would not fit.
    uint32_t pageWidth = 0, pageHeight = 0;
    uint16_t bits = 0, samplesPerPixel = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &pageWidth);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &pageHeight);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    ProjectIO::DataType sampleType;
    ProjectIO::Channels targetChannels;
    ProjectIO::RasterTypeToDataTypeAndChannel(target.GetDataType(), sampleType, targetChannels);
    const size_t sampleBytes = SampleBytes(sampleType);
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool pagePalette = photometric == PHOTOMETRIC_PALETTE;
    const bool bilevel = bits == 1 && !pagePalette;
    const bool sizeFits = pageWidth == width && pageHeight == height;
    const bool samplesFit = pagePalette ? samplesPerPixel == 1 && TIFFSamples::IsIndexWidth(bits)
                                        : (bilevel ? 8u : bits) == sampleBytes * 8;
    if (!sizeFits || !samplesFit || pagePalette != palette)
        Raise<4>("page " + std::to_string(TIFFCurrentDirectory(tif)) + " has another size or sample layout than the first page");
    const uint16_t channelsInFile = pagePalette ? 3 : samplesPerPixel;
    for (int s : samples)
        if (s < 0 || s >= channelsInFile) Raise<4>("channel " + std::to_string(s) + " is not in the file");
    const std::vector<uint8_t> colours = pagePalette ? TIFFSamples::Palette(tif, bits) : std::vector<uint8_t>();
    if (pagePalette && colours.empty())
        Raise<4>("page " + std::to_string(TIFFCurrentDirectory(tif)) + " is a palette page without a colour map");
    // Samples in planes of their own are read plane by plane, each as a page of one sample.
    const bool separate = planar == PLANARCONFIG_SEPARATE && samplesPerPixel > 1;
    struct Pass {
        uint16_t plane;            // the sample plane decoded (0 for samples together)
        std::vector<int> samples;  // of a decoded pixel, in the order they go to the voxel
        size_t channelByteOffset;  // where in the voxel the first goes
    };
    std::vector<Pass> passes;
    if (separate) {
        for (size_t k = 0; k < samples.size(); ++k)
            passes.push_back({uint16_t(samples[k]), {0}, (size_t(channelOffset) + k) * sampleBytes});
    } else {
        passes.push_back({0, samples, size_t(channelOffset) * sampleBytes});
    }
    const uint16_t pixelSamples = separate ? 1 : samplesPerPixel;

    // Subsampling only shapes YCbCr rows; libtiff answers its default (2, 2) for every page.
    uint16_t subH = 1, subV = 1;
    if (photometric == PHOTOMETRIC_YCBCR) TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &subH, &subV);
    if (subV == 0) Raise<4>("subsamplingver == 0");

    // A strip or tile far larger than the file could decode to is a damaged header (samples
    // the plane does not count, say): its buffer must not cost gigabytes before it fails.
    const uint64_t fileBytes = FileBytes(tif);
    const uint64_t maxRatio = MaxRatio(tif);
    auto checkStored = [&](tmsize_t bytes, const char* what) {
        if (bytes > 0 && (uint64_t(bytes) > k_maxPlaneBytes || uint64_t(bytes) / maxRatio > fileBytes))
            Raise<4>("page " + std::to_string(TIFFCurrentDirectory(tif)) + " claims a " + what + " of " +
                     std::to_string(bytes) + " bytes, more than a file of " + std::to_string(fileBytes) + " bytes holds");
    };

    const size_t voxelBytes = target.GetBytesPerVoxel();
    const size_t pixelBytes = static_cast<size_t>(pixelSamples) * sampleBytes;
    // Whether a pass's decoded rows are the voxels as they stand.
    const auto plain = [&](const Pass& pass) {
        return !bilevel && !pagePalette && pass.channelByteOffset == 0 && pixelBytes == voxelBytes &&
               pass.samples.size() == pixelSamples && std::is_sorted(pass.samples.begin(), pass.samples.end()) &&
               (pass.samples.empty() || pass.samples.back() == pixelSamples - 1);
    };
    const bool plainCopy = !separate && plain(passes.front());

    // Copies `count` pixels of one decoded row of a pass to the target row `y` from pixel `x0`.
    auto copyPixels = [&](const Pass& pass, const uint8_t* source, uint32_t count, uint32_t y, uint32_t x0) {
        uint8_t* destination = target.GetScanLinePtr(static_cast<int>(y - y0), 0) + static_cast<size_t>(x0) * voxelBytes;
        if (plain(pass)) {
            memcpy(destination, source, static_cast<size_t>(count) * voxelBytes);
            return;
        }
        const std::vector<int>& picked = pass.samples;
        for (uint32_t j = 0; j < count; ++j) {
            uint8_t* voxel = destination + static_cast<size_t>(j) * voxelBytes + pass.channelByteOffset;
            if (pagePalette) {
                const uint8_t* colour = colours.data() + 3 * size_t(TIFFSamples::IndexAt(source, j, bits));
                for (size_t k = 0; k < picked.size(); ++k) voxel[k] = colour[picked[k]];
                continue;
            }
            for (size_t k = 0; k < picked.size(); ++k) {
                if (bilevel) {
                    const size_t bit = static_cast<size_t>(j) * pixelSamples + static_cast<size_t>(picked[k]);
                    voxel[k] = (source[bit >> 3] >> (7 - (bit & 7))) & 1 ? 255 : 0;
                } else {
                    memcpy(voxel + k * sampleBytes, source + j * pixelBytes + static_cast<size_t>(picked[k]) * sampleBytes,
                           sampleBytes);
                }
            }
        }
    };

    // The first page read into a raster decides its bytes: unless its strips decode straight
    // over every byte, what it leaves is zeroed (line padding, channels of later pages).
    auto clearTarget = [&] {
        if (channelOffset != 0 || !target.GetBuffer()) return;
        if (samples.size() * sampleBytes != voxelBytes) {
            std::memset(target.GetBuffer().get(), 0, target.GetDataSize());
            return;
        }
        // Every voxel is written: only the padding at the end of each line is left.
        const size_t line = target.GetScanLineSize();
        const size_t padding = target.GetScanLineSizeAligned() - line;
        if (padding > 0)
            for (int y = 0; y < size.y; ++y) std::memset(target.GetScanLinePtr(y, 0) + line, 0, padding);
    };

    if (TIFFIsTiled(tif)) {
        clearTarget();
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileSize = TIFFTileSize(tif);
        const tmsize_t rowSize = TIFFTileRowSize(tif);
        if (tileWidth == 0 || tileHeight == 0 || tileSize <= 0 || rowSize <= 0 ||
            static_cast<uint64_t>(rowSize) * tileHeight > static_cast<uint64_t>(tileSize))
            Raise<4>("broken tile layout");
        checkStored(tileSize, "tile");
        CheckTiles(tif, std::string());
        std::vector<uint8_t> buffer((static_cast<size_t>(tileSize) + 15) & ~size_t(15));
        for (const Pass& pass : passes)
            for (uint32_t ty = y0 / tileHeight * tileHeight; ty < y1; ty += tileHeight) {
                for (uint32_t tx = 0; tx < width; tx += tileWidth) {
                    const ttile_t tile = TIFFComputeTile(tif, tx, ty, 0, pass.plane);
                    // Fewer stored bytes than the tile could decode from is a damaged tile:
                    // it is refused before it is decoded.
                    if (uint64_t(TIFFGetStrileByteCount(tif, tile)) * maxRatio < uint64_t(tileSize))
                        Raise<4>("tile " + std::to_string(tile) + " holds " +
                                 std::to_string(TIFFGetStrileByteCount(tif, tile)) +
                                 " bytes, too few for a tile of " + std::to_string(tileSize) + " bytes");
                    if (TIFFReadEncodedTile(tif, tile, buffer.data(), tileSize) < 0)
                        Raise<1>("tile " + std::to_string(tile) + " cannot be decoded");
                    const uint32_t from = std::max(ty, y0);
                    const uint32_t to = std::min({ty + tileHeight, height, y1});
                    const uint32_t cols = std::min(tileWidth, width - tx);
                    for (uint32_t y = from; y < to; ++y)
                        copyPixels(pass, buffer.data() + static_cast<size_t>(y - ty) * rowSize, cols, y, tx);
                }
            }
        return;
    }

    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const tmsize_t scanline = TIFFScanlineSize(tif);
    const tmsize_t stripSize = TIFFStripSize(tif);
    if (scanline <= 0 || stripSize <= 0) Raise<4>("broken strip layout");
    // When the file's rows are the raster's rows, strips decode straight into the raster.
    const bool direct = plainCopy && subV == 1 && static_cast<size_t>(scanline) == target.GetScanLineSizeAligned();
    checkStored(stripSize, "strip");
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_NONE && subV == 1 && rowsPerStrip > y1 - y0 && !separate) {
        // Compressed strips taller than the band (one strip per plane, say) are decoded a row at
        // a time, never whole: the handle's decoder goes on from the row where the last band of
        // this page ended, so each strip is decoded once however many bands it is read in.
        // Decoders cannot skip rows: the rows above the band in its strip are decoded and
        // dropped, from where the decoder stands when that is above the band, else from the
        // strip's first row.
        clearTarget();
        FileTIFF* file = FileOf(tif);
        const int64_t page = int64_t(TIFFCurrentDirOffset(tif));
        const uint32_t stripStart = y0 / rowsPerStrip * rowsPerStrip;
        uint32_t from = stripStart;
        const bool goesOn = file && file->streamPage == page && file->streamRow >= stripStart && file->streamRow <= y0;
        if (goesOn) from = file->streamRow;
        // Any other state of the decoder (a strip decoded whole, a row read elsewhere) is
        // dropped: reading the page's directory again starts its strips afresh.
        if (!goesOn && !TIFFSetSubDirectory(tif, TIFFCurrentDirOffset(tif))) Raise<1>("the page cannot be read again");
        if (file) file->streamPage = -1;  // until the band is read whole
        std::vector<uint8_t> line(static_cast<size_t>(scanline));
        for (uint32_t r = from; r < y1; ++r) {
            const bool inBand = r >= y0;
            uint8_t* destination = inBand && direct ? target.GetScanLinePtr(static_cast<int>(r - y0), 0) : line.data();
            if (TIFFReadScanline(tif, destination, r, 0) < 0) Raise<1>("row " + std::to_string(r) + " cannot be decoded");
            if (inBand && !direct) copyPixels(passes.front(), line.data(), width, r, 0);
        }
        if (file) {
            file->streamPage = page;
            file->streamRow = y1;
            file->streamHeight = height;
        }
        return;
    }
    if (direct) {
        // Uncompressed strips in the host's bit order are the plane's bytes as they stand:
        // they are read from the file straight into the raster, neighbouring strips in one read.
        uint16_t fillOrder = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
        FileTIFF* file = FileOf(tif);
        const bool straight = file && compression == COMPRESSION_NONE && fillOrder == FILLORDER_MSB2LSB;
        const bool swapped = TIFFIsByteSwapped(tif) != 0;
        struct Span {
            uint64_t offset = 0;
            size_t length = 0;
            unsigned char* destination = nullptr;
            tstrip_t strip = 0;
        } span;
        auto flush = [&] {
            if (span.length == 0) return;
            if (ReadAt(file->fd, span.destination, span.length, span.offset) != int64_t(span.length))
                Raise<1>("strip " + std::to_string(span.strip) + " cannot be decoded");
            // The file's samples are in the other byte order: as libtiff would, swap them.
            if (swapped && sampleBytes == 2)
                TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(span.destination), tmsize_t(span.length / 2));
            else if (swapped && sampleBytes == 4)
                TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(span.destination), tmsize_t(span.length / 4));
            span.length = 0;
        };
        std::vector<uint8_t> partial;  // a strip whose first rows lie above the band
        for (uint32_t r = y0; r < y1;) {
            const tstrip_t strip = TIFFComputeStrip(tif, r, 0);
            const uint32_t p = r % rowsPerStrip;  // rows of the strip above r
            const uint32_t n = std::min(rowsPerStrip - p, y1 - r);
            const size_t skipped = static_cast<size_t>(scanline) * p;
            const size_t wanted = static_cast<size_t>(scanline) * n;
            unsigned char* destination = target.GetScanLinePtr(static_cast<int>(r - y0), 0);
            int error = 0;
            const uint64_t offset = straight ? TIFFGetStrileOffsetWithErr(tif, strip, &error) : 0;
            const uint64_t count = straight ? TIFFGetStrileByteCountWithErr(tif, strip, &error) : 0;
            // A strip the file cannot hold whole is left to libtiff, which names what is wrong.
            if (straight && !error && count >= skipped + wanted && offset <= file->size && count <= file->size - offset) {
                const uint64_t at = offset + skipped;
                if (span.length > 0 && span.offset + span.length == at && span.destination + span.length == destination) {
                    span.length += wanted;
                } else {
                    flush();
                    span = {at, wanted, destination, strip};
                }
                r += n;
                continue;
            }
            flush();
            if (p == 0) {
                const tmsize_t got = TIFFReadEncodedStrip(tif, strip, destination, static_cast<tmsize_t>(wanted));
                if (got < 0 || static_cast<size_t>(got) < wanted) Raise<1>("strip " + std::to_string(strip) + " cannot be decoded");
            } else {
                // Decoded from its start: the rows above the band go to a buffer of their own.
                partial.resize(skipped + wanted);
                const tmsize_t got = TIFFReadEncodedStrip(tif, strip, partial.data(), static_cast<tmsize_t>(partial.size()));
                if (got < 0 || static_cast<size_t>(got) < partial.size()) Raise<1>("strip " + std::to_string(strip) + " cannot be decoded");
                std::memcpy(destination, partial.data() + skipped, wanted);
            }
            r += n;
        }
        flush();
        return;
    }
    clearTarget();
    const size_t bufferSize = std::max<size_t>(static_cast<size_t>(width) * voxelBytes * rowsPerStrip, static_cast<size_t>(stripSize));
    std::vector<uint8_t> buffer((bufferSize + 15) & ~size_t(15));
    // Uncompressed strips give their band's rows straight from the file: decoded from its
    // start, a strip of a whole plane would be read again down to each band, band after band.
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    FileTIFF* file = FileOf(tif);
    const bool raw = file && compression == COMPRESSION_NONE && fillOrder == FILLORDER_MSB2LSB && subV == 1;
    const auto readRaw = [&](tstrip_t strip, uint32_t p, uint32_t n) {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, strip, &error);
        const uint64_t count = TIFFGetStrileByteCountWithErr(tif, strip, &error);
        const uint64_t skipped = uint64_t(scanline) * p, wanted = uint64_t(scanline) * n;
        // A strip the file cannot hold whole is left to libtiff, which names what is wrong.
        if (error || count < skipped + wanted || offset > file->size || count > file->size - offset) return false;
        if (ReadAt(file->fd, buffer.data(), size_t(wanted), offset + skipped) != int64_t(wanted))
            Raise<1>("strip " + std::to_string(strip) + " cannot be decoded");
        // The file's samples are in the other byte order: as libtiff would, swap them.
        if (TIFFIsByteSwapped(tif) && bits == 16)
            TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(buffer.data()), tmsize_t(wanted / 2));
        else if (TIFFIsByteSwapped(tif) && bits == 32)
            TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(buffer.data()), tmsize_t(wanted / 4));
        return true;
    };
    for (const Pass& pass : passes)
        for (uint32_t r = y0; r < y1;) {
            const tstrip_t strip = TIFFComputeStrip(tif, r, pass.plane);
            const uint32_t p = r % rowsPerStrip;
            const uint32_t n = std::min(rowsPerStrip - p, y1 - r);
            if (raw && readRaw(strip, p, n)) {
                for (uint32_t i = 0; i < n; ++i)
                    copyPixels(pass, buffer.data() + static_cast<size_t>(i) * scanline, width, r + i, 0);
                r += n;
                continue;
            }
            const uint32_t rows = (n + subV - 1) / subV * subV + p;
            const size_t wanted = std::min(static_cast<size_t>(scanline) * rows, buffer.size());
            const tmsize_t got = TIFFReadEncodedStrip(tif, strip, buffer.data(), static_cast<tmsize_t>(wanted));
            if (got < 0 || static_cast<size_t>(got) < static_cast<size_t>(scanline) * (p + n))
                Raise<1>("strip " + std::to_string(strip) + " cannot be decoded");
            for (uint32_t i = 0; i < n; ++i)
                copyPixels(pass, buffer.data() + static_cast<size_t>(p + i) * scanline, width, r + i, 0);
            r += n;
        }
}

KZ::Result<DataProvider> OpenTIFF(std::string path) {
    auto reader = std::make_shared<TIFFReader>();
    if (KZ::Status opened = reader->OpenFile(path); !opened.IsOk()) {
        QVWARN("Could not open TIFF file %s: %s", path.c_str(), opened.GetMessage().c_str());
        return opened;
    }
    return DataProvider(reader);
}

KZ::Result<DataProvider> OpenTIFFs(std::vector<std::string> paths, bool timeSeries) {
    auto reader = std::make_shared<TIFFReader>();
    if (KZ::Status opened = reader->OpenFiles(paths, timeSeries); !opened.IsOk()) {
        // An error, not a warning: the caller's user needs the reason to mend the series.
        Print(LogError, "Could not open TIFF series starting with %s: %s",
              paths.empty() ? "(no file)" : paths.front().c_str(), opened.GetMessage().c_str());
        return opened;
    }
    return DataProvider(reader);
}
