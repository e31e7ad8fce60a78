/*
 * Builds a CZI file as a byte string from plain fields, with voxel values that a test can compute
 * again. A test sets the fields, adds sub-blocks by hand or through TileImage, and calls Bytes
 * last; Bytes assembles the segments with Rows, Entry and Xml and patches two positions into the
 * file header. The fields are not checked against one another, so a file can contradict itself on
 * purpose: the overrides change a stated number and leave the data as they are.
 */
#pragma once
// Writes small Zeiss CZI files: file header, sub-blocks, directory and XML metadata
// segments, with the sub-block pixel rows from the first y (the image's top) to the last, as
// the format's own writers lay out a sub-block's bitmap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace QvTest {

struct CziWriter {
    // The tests fill this by position as {channel, start, size}, so the first three members have
    // to keep their order.
    struct SubBlock {
        int channel = 0;
        glm::ivec3 start{0};
        glm::ivec3 size{0};
        int32_t compression = 0;
        int32_t pixelType = -1;  // -1: the image's
        int32_t metadataSize = 0;
        // Replaces the pixel rows as written (empty: from the value function).
        std::string rows{};
        int64_t dataSizeOverride = -1;
    };

    std::string pixelType = "Gray16";
    glm::ivec3 imageSize{20, 16, 3};
    std::string sizeC = "2";
    std::vector<std::string> channelNames = {"DAPI", "GFP"};
    std::string distanceX = "1.0E-7", distanceY = "2.5E-7", distanceZ = "1E-6";
    bool timeSeries = false;
    bool tiled = false;
    std::vector<SubBlock> subBlocks;
    const char* firstIdentifier = "ZISRAWFILE";
    bool zeroDirectoryPosition = false;
    bool zeroMetadataPosition = false;
    // -1 writes the true number; 0 or more replaces it, so 0 can be stated too.
    int32_t entryCountOverride = -1;
    int32_t dimensionCountOverride = -1;
    int32_t xmlSizeOverride = -1;

    // The largest value in the default image is 19 + 7 * 15 + 31 * 2 + 50 = 236, in channel 1,
    // which still fits a byte. Voxels can share a value: (7, 0, 0) and (0, 1, 0) both give 7 in
    // channel 0.
    static uint32_t Value(int c, int x, int y, int z) { return static_cast<uint32_t>(x + 7 * y + 31 * z + 50 * c); }

    // Goes by the image's pixel type: a sub-block with its own pixelType gets another code in its
    // entry, but rows of the image's width.
    int BytesPerPixel() const { return pixelType == "Gray16" ? 2 : pixelType == "Gray32" ? 4 : 1; }
    int PixelTypeCode() const { return pixelType == "Gray16" ? 1 : pixelType == "Gray32" ? 12 : 0; }

    template <typename T>
    static void Put(std::string& out, T v) {
        // Copies the host's byte order, so the file is little-endian, as CZI wants it, only on a
        // little-endian machine. Callers name T because it fixes the field's width.
        out.append(reinterpret_cast<const char*>(&v), sizeof(T));
    }
    static void Segment(std::string& out, const char* id, const std::string& data) {
        char header[16] = {};
        std::memcpy(header, id, std::min(std::strlen(id), sizeof(header)));
        out.append(header, 16);
        // Allocated and used size, equal because no segment has room to spare. With the
        // identifier, a segment header takes 16 + 8 + 8 = 32 bytes.
        Put<int64_t>(out, static_cast<int64_t>(data.size()));
        Put<int64_t>(out, static_cast<int64_t>(data.size()));
        out += data;
    }

    // Used for the sub-block and again for the directory. The length is fixed: 32 bytes and 5 * 20
    // for the dimensions, 132 in total, whatever dimension count is stated.
    std::string Entry(const SubBlock& b, int64_t position) const {
        std::string e;
        e += "DV";
        Put<int32_t>(e, b.pixelType >= 0 ? b.pixelType : PixelTypeCode());
        Put<int64_t>(e, position);
        Put<int32_t>(e, 0);
        Put<int32_t>(e, b.compression);
        e.push_back(0);
        e.append(5, '\0');
        Put<int32_t>(e, dimensionCountOverride >= 0 ? dimensionCountOverride : 5);
        const char* letters[5] = {"X", "Y", "Z", "T", "C"};
        const int starts[5] = {b.start.x, b.start.y, b.start.z, 0, b.channel};
        const int sizes[5] = {b.size.x, b.size.y, b.size.z, 1, 1};
        for (int d = 0; d < 5; ++d) {
            char letter[4] = {};
            letter[0] = letters[d][0];
            e.append(letter, 4);
            Put<int32_t>(e, starts[d]);
            Put<int32_t>(e, sizes[d]);
            Put<float>(e, static_cast<float>(starts[d]));
            Put<int32_t>(e, sizes[d]);
        }
        return e;
    }

    std::string Rows(const SubBlock& b) const {
        if (!b.rows.empty()) return b.rows;
        std::string rows;
        for (int y = 0; y < b.size.y; ++y)
            for (int z = 0; z < b.size.z; ++z)
                for (int x = 0; x < b.size.x; ++x) {
                    const uint32_t v = Value(b.channel, b.start.x + x, b.start.y + y, b.start.z + z);
                    // Takes the low bytes of v: 236 becomes EC 00 for Gray16, and a Gray8 value
                    // above 255 wraps.
                    rows.append(reinterpret_cast<const char*>(&v), static_cast<size_t>(BytesPerPixel()));
                }
        return rows;
    }

    std::string Xml() const {
        std::string xml = "<?xml version=\"1.0\"?><ImageDocument><Metadata><Information>";
        if (tiled) xml += "<Document><TileAcquisitionMode>Stitched</TileAcquisitionMode></Document>";
        xml += "<Image><PixelType>" + pixelType + "</PixelType><SizeX>" + std::to_string(imageSize.x) + "</SizeX><SizeY>" +
               std::to_string(imageSize.y) + "</SizeY><SizeZ>" + std::to_string(imageSize.z) + "</SizeZ>";
        // An empty sizeC leaves the element out, which is not the same file as one stating 0.
        if (!sizeC.empty()) xml += "<SizeC>" + sizeC + "</SizeC>";
        xml += "<Dimensions><Channels>";
        for (size_t c = 0; c < channelNames.size(); ++c)
            xml += "<Channel Id=\"Channel:" + std::to_string(c) + "\" Name=\"" + channelNames[c] + "\"/>";
        xml += "</Channels></Dimensions></Image>";
        xml += std::string("<TimeSeries>") + (timeSeries ? "true" : "false") + "</TimeSeries>";
        xml += "</Information><Scaling><Items><Distance Id=\"X\"><Value>" + distanceX + "</Value></Distance>" +
               "<Distance Id=\"Y\"><Value>" + distanceY + "</Value></Distance><Distance Id=\"Z\"><Value>" + distanceZ +
               "</Value></Distance></Items></Scaling></Metadata></ImageDocument>";
        return xml;
    }

    std::string Bytes() const {
        std::string out;
        // File header segment; its positions are patched at the end.
        std::string header(80, '\0');
        Segment(out, firstIdentifier, header);
        std::vector<int64_t> positions;
        for (const SubBlock& b : subBlocks) {
            // Entries point at the segment header, so the position is taken before Segment appends
            // anything.
            positions.push_back(static_cast<int64_t>(out.size()));
            const std::string rows = Rows(b);
            std::string data;
            Put<int32_t>(data, b.metadataSize);
            Put<int32_t>(data, 0);
            Put<int64_t>(data, b.dataSizeOverride >= 0 ? b.dataSizeOverride : static_cast<int64_t>(rows.size()));
            data += Entry(b, positions.back());
            // 16 bytes of sizes and the 132 of the entry make 148; zeros fill up to 256, where the
            // metadata and then the pixels begin.
            data.resize(256, '\0');
            data.append(static_cast<size_t>(b.metadataSize), 'm');
            data += rows;
            Segment(out, "ZISRAWSUBBLOCK", data);
        }
        const int64_t directoryPosition = static_cast<int64_t>(out.size());
        std::string directory;
        Put<int32_t>(directory, entryCountOverride >= 0 ? entryCountOverride : static_cast<int32_t>(subBlocks.size()));
        directory.resize(128, '\0');
        for (size_t i = 0; i < subBlocks.size(); ++i) directory += Entry(subBlocks[i], positions[i]);
        Segment(out, "ZISRAWDIRECTORY", directory);
        const int64_t metadataPosition = static_cast<int64_t>(out.size());
        const std::string xml = Xml();
        std::string metadata;
        Put<int32_t>(metadata, xmlSizeOverride >= 0 ? xmlSizeOverride : static_cast<int32_t>(xml.size()));
        metadata.resize(256, '\0');
        metadata += xml;
        Segment(out, "ZISRAWMETADATA", metadata);
        const int64_t dir = zeroDirectoryPosition ? 0 : directoryPosition;
        const int64_t meta = zeroMetadataPosition ? 0 : metadataPosition;
        // Both positions are known only now. 32 skips the first segment's own header, so they land
        // at bytes 84 and 92.
        std::memcpy(out.data() + 32 + 52, &dir, 8);
        std::memcpy(out.data() + 32 + 60, &meta, 8);
        return out;
    }

    // Tiles of the whole image, one sub-block per channel, z plane and x half.
    void TileImage(int channels) {
        // The right half takes an odd column: a width of 21 gives 10 and 11. The tiles copy
        // imageSize as it is now, so later changes to it reach only the XML.
        const int half = imageSize.x / 2;
        for (int c = 0; c < channels; ++c)
            for (int z = 0; z < imageSize.z; ++z) {
                subBlocks.push_back({c, {0, 0, z}, {half, imageSize.y, 1}});
                subBlocks.push_back({c, {half, 0, z}, {imageSize.x - half, imageSize.y, 1}});
            }
    }
};

}  // namespace QvTest
