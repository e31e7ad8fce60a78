/*
 * Builds a LIF container in memory from plain fields that a test fills in and may set to wrong
 * values on purpose. Bytes calls Xml for the description, stores it as UTF-16 behind a short
 * header and appends one memory block per entry of `blocks`. Nothing checks that increments,
 * element counts and block sizes agree, so a test has to keep them consistent itself.
 */
#pragma once
// Writes small Leica LIF containers: the UTF-16 XML description, then memory blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace QvTest {

struct LifWriter {
    struct Channel {
        int resolution = 16;
        long long bytesInc = -1;  // -1 leaves the attribute out
    };
    struct Dimension {
        int elements = 0;
        // Kept as text, so a test controls how the number is spelled in the file, such as
        // "2.048e-004".
        std::string length = "1e-006";
        long long bytesInc = -1;
    };

    int version = 2;
    // Written as the first four bytes of the file only; the memory blocks use a fixed 0x70.
    uint32_t firstTest = 0x70;
    std::vector<Channel> channels;
    std::vector<Dimension> dimensions;
    int timeStamps = -1;  // -1 writes no "TimeStampList"
    // Raw bytes in file order. An empty string still writes a block, with size 0, and uses up a
    // number in the names.
    std::vector<std::string> blocks;
    // Extra text inside the root element (to test other structures).
    std::string extraXml;

    // Writes the lowest byte first whatever the host's byte order: 0x70 becomes 70 00 00 00.
    static void Put32(std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    static void Put64(std::string& out, uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    // Valid for ASCII only: a zero byte follows each character, so the result has twice the
    // input's length.
    static std::string Utf16(const std::string& ascii) {
        std::string out;
        for (char c : ascii) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    }

    std::string Xml() const {
        std::string xml = "<LMSDataContainerHeader Version=\"" + std::to_string(version) +
                          "\"><Element Name=\"stack\"><Data><Image><ImageDescription><Channels>";
        for (const Channel& c : channels) {
            xml += "<ChannelDescription DataType=\"0\" Resolution=\"" + std::to_string(c.resolution) + "\"";
            if (c.bytesInc >= 0) xml += " BytesInc=\"" + std::to_string(c.bytesInc) + "\"";
            xml += "/>";
        }
        xml += "</Channels><Dimensions>";
        // Axes are numbered from 1 in list order, so the order of `dimensions` decides which one
        // is x, y and z.
        int id = 1;
        for (const Dimension& d : dimensions) {
            xml += "<DimensionDescription DimID=\"" + std::to_string(id++) + "\" NumberOfElements=\"" +
                   std::to_string(d.elements) + "\" Length=\"" + d.length + "\"";
            if (d.bytesInc >= 0) xml += " BytesInc=\"" + std::to_string(d.bytesInc) + "\"";
            xml += "/>";
        }
        xml += "</Dimensions></ImageDescription>";
        // A count of 0 writes an empty list, which is not the same as leaving the list out.
        if (timeStamps >= 0) {
            xml += "<TimeStampList>";
            for (int i = 0; i < timeStamps; ++i) xml += "<TimeStamp HighInteger=\"1\" LowInteger=\"2\"/>";
            xml += "</TimeStampList>";
        }
        // The extra text goes in unescaped after the element, so it must be well-formed XML unless
        // a test wants a broken description.
        xml += "</Image></Data></Element>" + extraXml + "</LMSDataContainerHeader>";
        return xml;
    }

    std::string Bytes() const {
        const std::string xml = Xml();
        std::string out;
        Put32(out, firstTest);
        // Counts the marker byte, the four-byte character count and two bytes per character: 100
        // characters give 205.
        Put32(out, static_cast<uint32_t>(5 + 2 * xml.size()));
        out.push_back(0x2A);
        // This field counts characters, not bytes, as does the one for the block name below.
        Put32(out, static_cast<uint32_t>(xml.size()));
        out += Utf16(xml);
        int n = 0;
        for (const std::string& data : blocks) {
            const std::string name = Utf16("MemBlock_" + std::to_string(n++));
            Put32(out, 0x70);
            Put32(out, 0);
            out.push_back(0x2A);
            // The size field is 64 bits wide in version 2 only; any other number, also an invalid
            // one, gets 32 bits.
            if (version == 2)
                Put64(out, data.size());
            else
                Put32(out, static_cast<uint32_t>(data.size()));
            out.push_back(0x2A);
            Put32(out, static_cast<uint32_t>(name.size() / 2));
            out += name;
            out += data;
        }
        return out;
    }
};

}  // namespace QvTest
