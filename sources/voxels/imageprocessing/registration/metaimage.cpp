/*
 * Reads and writes scalar volumes as MetaImage files, a text header of "key = value" lines
 * followed by raw voxels. ReadMetaImage loads the file, has ParseMetaImageHeader check the header
 * and find where the voxels lie, and passes those bytes to DecodeMetaImageVoxels, which turns them
 * into floats. WriteMetaImage goes the other way with a fixed header and voxels copied as they
 * are. The functions share no state; failures come back as false with a reason in `why`.
 */
#include "voxels/imageprocessing/registration/metaimage.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace Registration {
namespace {

// Limits the search for header lines, so a large file that is not a MetaImage is given up early.
constexpr size_t k_maxHeaderBytes = 64 * 1024;

// Strips the carriage return of files with CRLF line ends along with blanks: " 4 4 2\r" becomes "4
// 4 2". A text of blanks alone gives an empty string.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool ParseBool(const std::string& value) { return value == "True" || value == "true" || value == "1"; }

// The size on disk of one voxel. The 0 after the switch is for a value outside the enumeration,
// and the decoder tests it before dividing.
size_t ElementBytes(MetaElementType type) {
    switch (type) {
        case MetaElementType::UChar: case MetaElementType::Char: return 1;
        case MetaElementType::UShort: case MetaElementType::Short: return 2;
        case MetaElementType::UInt: case MetaElementType::Int: case MetaElementType::Float: return 4;
        case MetaElementType::Double: return 8;
    }
    return 0;
}

// The one table of type names, used both for writing and, through ElementFromName, for reading, so
// the two cannot drift apart.
const char* ElementName(MetaElementType type) {
    switch (type) {
        case MetaElementType::UChar: return "MET_UCHAR";
        case MetaElementType::Char: return "MET_CHAR";
        case MetaElementType::UShort: return "MET_USHORT";
        case MetaElementType::Short: return "MET_SHORT";
        case MetaElementType::UInt: return "MET_UINT";
        case MetaElementType::Int: return "MET_INT";
        case MetaElementType::Float: return "MET_FLOAT";
        case MetaElementType::Double: return "MET_DOUBLE";
    }
    return "";
}

bool ElementFromName(const std::string& name, MetaElementType& type) {
    // A new element type must be added to this list as well as to the two switches above and the
    // one in the decoder, or its name will be refused. `type` is left alone when no name matches.
    for (MetaElementType t : {MetaElementType::UChar, MetaElementType::Char, MetaElementType::UShort,
                              MetaElementType::Short, MetaElementType::UInt, MetaElementType::Int,
                              MetaElementType::Float, MetaElementType::Double})
        if (name == ElementName(t)) {
            type = t;
            return true;
        }
    return false;
}

// Reads one value of type T from an address that need not be aligned, reversing its bytes first if
// asked: 12 34 becomes 34 12. The result is rounded where a float cannot hold it, as with 32-bit
// integers above 2^24 and many doubles.
template <typename T>
float Sample(const char* at, bool swap) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, at, sizeof(T));
    if (swap)
        for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return float(value);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

// Takes the lines in file order and stops at ElementDataFile, so that key must come last; keys
// after it are not seen. Unknown keys and lines without an equals sign are skipped. The required
// keys are checked after the loop because their order is not fixed. On failure `header` may be
// partly filled and should not be used.
bool ParseMetaImageHeader(const char* bytes, size_t length, MetaImageHeader& header, std::string& why,
                          uint64_t maxVoxels) {
    header = MetaImageHeader();
    bool haveType = false;
    bool haveSize = false;
    int channels = 1;
    size_t position = 0;
    const size_t limit = std::min(length, k_maxHeaderBytes);
    while (position < limit) {
        // Each line, including the last one, must end in a newline within the limit. Binary data
        // without one ends the parse here.
        const char* end = static_cast<const char*>(std::memchr(bytes + position, '\n', limit - position));
        if (!end) {
            why = "the header does not end";
            return false;
        }
        const std::string line(bytes + position, size_t(end - (bytes + position)));
        position = size_t(end - bytes) + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "NDims") {
            header.dimensions = std::atoi(value.c_str());
            if (header.dimensions < 1 || header.dimensions > 3) {
                why = "only images of one to three dimensions are read";
                return false;
            }
        } else if (key == "DimSize") {
            std::istringstream in(value);
            for (int a = 0; a < 3; ++a) {
                long long n = 1;
                // With NDims known, exactly that many numbers are needed and the other axes stay
                // 1: NDims 2 and "512 256" give 512 x 256 x 1. If DimSize comes before NDims, one
                // to three numbers are taken and missing ones count as 1.
                if (a < header.dimensions || header.dimensions == 0) {
                    if (!(in >> n)) {
                        if (a == 0 || header.dimensions != 0) {
                            why = "DimSize is short";
                            return false;
                        }
                        // A failed extraction can leave 0 in n, which the range test below would
                        // refuse.
                        n = 1;
                    }
                }
                // The upper limit also lets the value be narrowed to int without loss.
                if (n < 1 || n > (1LL << 30)) {
                    why = "DimSize is out of range";
                    return false;
                }
                header.size[a] = int(n);
            }
            haveSize = true;
        } else if (key == "ElementType") {
            if (!ElementFromName(value, header.type)) {
                why = "element type " + value + " is not read";
                return false;
            }
            haveType = true;
        } else if (key == "ElementNumberOfChannels") {
            channels = std::atoi(value.c_str());
        } else if (key == "BinaryDataByteOrderMSB" || key == "ElementByteOrderMSB") {
            header.bigEndian = ParseBool(value);
        } else if (key == "CompressedData") {
            if (ParseBool(value)) {
                why = "compressed data is not read";
                return false;
            }
        } else if (key == "ElementDataFile") {
            header.dataFile = value;
            // `position` already points past this line's newline, which is the first voxel byte of
            // a LOCAL file. Stopping here keeps the voxel bytes from being parsed as text.
            header.dataOffset = position;
            break;
        }
    }
    if (header.dataFile.empty()) {
        why = "the header names no ElementDataFile";
        return false;
    }
    if (!haveType || !haveSize || header.dimensions == 0) {
        why = "the header lacks NDims, DimSize or ElementType";
        return false;
    }
    if (channels != 1) {
        why = "only one channel per voxel is read";
        return false;
    }
    const uint64_t voxels = uint64_t(header.size.x) * uint64_t(header.size.y) * uint64_t(header.size.z);
    if (voxels > maxVoxels) {
        why = "the image is too large";
        return false;
    }
    return true;
}

bool DecodeMetaImageVoxels(const MetaImageHeader& header, const char* bytes, size_t length, Volume& volume,
                           std::string& why) {
    const uint64_t count = uint64_t(header.size.x) * uint64_t(header.size.y) * uint64_t(header.size.z);
    const size_t element = ElementBytes(header.type);
    // Dividing the length avoids a product that could overflow, and the zero test must come first.
    // Ten Short voxels need 20 bytes; with 19 the division gives 9 and the data is refused. Bytes
    // beyond the last voxel are ignored. The volume is not touched before this test has passed.
    if (element == 0 || count > length / element) {
        why = "the file holds fewer voxels than its header says";
        return false;
    }
    volume.size = header.size;
    volume.voxels.resize(size_t(count));
    // Little-endian data is used as it lies, which matches a little-endian host. One-byte types
    // below have no order and pass false.
    const bool swap = header.bigEndian;
    for (size_t i = 0; i < size_t(count); ++i) {
        const char* at = bytes + i * element;
        switch (header.type) {
            case MetaElementType::UChar: volume.voxels[i] = Sample<uint8_t>(at, false); break;
            case MetaElementType::Char: volume.voxels[i] = Sample<int8_t>(at, false); break;
            case MetaElementType::UShort: volume.voxels[i] = Sample<uint16_t>(at, swap); break;
            case MetaElementType::Short: volume.voxels[i] = Sample<int16_t>(at, swap); break;
            case MetaElementType::UInt: volume.voxels[i] = Sample<uint32_t>(at, swap); break;
            case MetaElementType::Int: volume.voxels[i] = Sample<int32_t>(at, swap); break;
            case MetaElementType::Float: volume.voxels[i] = Sample<float>(at, swap); break;
            case MetaElementType::Double: volume.voxels[i] = Sample<double>(at, swap); break;
        }
    }
    return true;
}

// `volume` is filled in the last step alone, so a file that cannot be read or parsed leaves it
// unchanged.
bool ReadMetaImage(const std::string& path, Volume& volume, std::string& why) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        why = "cannot read " + path;
        return false;
    }
    MetaImageHeader header;
    if (!ParseMetaImageHeader(bytes.data(), bytes.size(), header, why)) {
        why = path + ": " + why;
        return false;
    }
    // The offset is at most the file's length, because it was found by scanning these same bytes,
    // so the subtraction cannot wrap.
    if (header.dataFile == "LOCAL")
        return DecodeMetaImageVoxels(header, bytes.data() + header.dataOffset, bytes.size() - header.dataOffset,
                                     volume, why);
    // A raw file beside the header: only a plain name, never a path elsewhere.
    if (header.dataFile.find('/') != std::string::npos || header.dataFile == "." || header.dataFile == "..") {
        why = path + ": the raw file must lie beside the header";
        return false;
    }
    std::string raw;
    // The name is resolved against the header's own folder and not the current directory. The raw
    // file is decoded from its first byte, since dataOffset applies to the LOCAL form.
    const std::string rawPath = (std::filesystem::path(path).parent_path() / header.dataFile).string();
    if (!ReadWholeFile(rawPath, raw)) {
        why = "cannot read " + rawPath;
        return false;
    }
    return DecodeMetaImageVoxels(header, raw.data(), raw.size(), volume, why);
}

// `voxels` must hold the product of the three sizes in packed elements of `type`, x fastest; the
// pointer carries no length, so a mismatch would read past the buffer. Readers see either the old
// file or the complete new one, because the data goes to a temporary file that is renamed at the
// end.
bool WriteMetaImage(const std::string& path, const glm::ivec3& size, const void* voxels, MetaElementType type,
                    std::string& why) {
    std::ostringstream header;
    // Offset, spacing and orientation are fixed, so all volumes share an origin and one voxel is
    // one physical unit. ElementDataFile must remain the last key, as the voxels start right after
    // its newline.
    header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
           << "CompressedData = False\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\n"
           << "CenterOfRotation = 0 0 0\nElementSpacing = 1 1 1\nDimSize = " << size.x << " " << size.y << " "
           << size.z << "\nElementType = " << ElementName(type) << "\nElementDataFile = LOCAL\n";
    const std::string text = header.str();
    // For 4 x 4 x 2 voxels of UShort this is 32 x 2 = 64 bytes.
    const size_t bytes = size_t(size.x) * size_t(size.y) * size_t(size.z) * ElementBytes(type);
    const std::string temporary = path + ".tmp";
    std::error_code ec;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            why = "cannot create " + temporary;
            return false;
        }
        file.write(text.data(), std::streamsize(text.size()));
        file.write(static_cast<const char*>(voxels), std::streamsize(bytes));
        file.close();
        // Tested after close, so that errors which surface when the buffer is flushed are caught
        // before the old file is replaced.
        if (!file) {
            std::filesystem::remove(temporary, ec);
            why = "cannot write " + path;
            return false;
        }
    }
    // The temporary file lies in the target's folder, which keeps the rename within one file
    // system. It comes after the block above, so the stream is already closed.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        why = "cannot replace " + path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace Registration
