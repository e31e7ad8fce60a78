/*
 * Translates between script records and their byte form. Parse and DecodeString read through
 * Reader, which checks each read against the bytes left; Serialise builds its output from
 * EncodeString, so both directions share one string form. The functions keep no state between
 * calls, and a change to the field order in Serialise has to be made in Parse as well.
 */
#include "datalibraries/scriptrecords.h"

#include <cstring>

namespace ScriptRecords {
namespace {

// Walks through a buffer it does not own, which must outlive it. m_offset never passes m_size, so
// Left cannot wrap around. Null data counts as zero bytes.
class Reader {
public:
    Reader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}
    size_t Left() const { return m_size - m_offset; }
    bool ReadInt(int32_t& value) {
        if (Left() < 4) return false;
        const uint8_t* p = m_data + m_offset;
        // Bytes 2C 01 00 00 give 44 + 1 * 256 = 300. Each byte is widened to unsigned first,
        // because shifting a large top byte as int would reach the sign bit.
        value = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        m_offset += 4;
        return true;
    }
    bool ReadString(std::string& text) {
        int32_t length = 0;
        // A failure here may leave the offset behind the length already read, so a caller has to
        // stop at the first failure.
        if (!ReadInt(length) || length < 0 || size_t(length) > Left()) return false;
        text.assign(reinterpret_cast<const char*>(m_data + m_offset), size_t(length));
        m_offset += size_t(length);
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// Shifts instead of copying memory, so the bytes come out in the same order on every machine.
void AppendInt(std::string& out, int32_t value) {
    const uint32_t v = uint32_t(value);
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    out.append(bytes, 4);
}

}  // namespace

bool Parse(const void* data, size_t size, bool withReserved, std::vector<ScriptRecord>& records, std::string& reason) {
    records.clear();
    Reader reader(data, size);
    int32_t count = 0;
    if (!reader.ReadInt(count)) {
        reason = "the record count is missing";
        return false;
    }
    // The smallest record is its two or three empty strings.
    const size_t smallest = withReserved ? 12 : 8;
    // Divides rather than multiplies, so a huge count cannot overflow. With 24 bytes left and
    // three strings per record, 24 / 12 = 2, and a count of 3 is refused before reserve asks for
    // memory.
    if (count < 0 || size_t(count) > reader.Left() / smallest) {
        reason = "the record count " + std::to_string(count) + " does not fit the file";
        return false;
    }
    records.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        ScriptRecord record;
        if (!reader.ReadString(record.name) || !reader.ReadString(record.path) ||
            (withReserved && !reader.ReadString(record.reserved))) {
            reason = "record " + std::to_string(i) + " ends early or has a length beyond the file";
            return false;
        }
        records.push_back(std::move(record));
    }
    if (reader.Left() != 0) {
        reason = std::to_string(reader.Left()) + " bytes follow the last record";
        return false;
    }
    return true;
}

std::string Serialise(const std::vector<ScriptRecord>& records, bool withReserved) {
    std::string out;
    AppendInt(out, int32_t(records.size()));
    for (const ScriptRecord& record : records) {
        out += EncodeString(record.name);
        out += EncodeString(record.path);
        if (withReserved) out += EncodeString(record.reserved);
    }
    return out;
}

// "abc" becomes 03 00 00 00 61 62 63: four bytes of length, then the text without a terminator.
std::string EncodeString(const std::string& text) {
    std::string out;
    AppendInt(out, int32_t(text.size()));
    out += text;
    return out;
}

bool DecodeString(const void* data, size_t size, std::string& text) {
    text.clear();
    Reader reader(data, size);
    // Bytes after the string are refused too: a length of 2 followed by three bytes leaves one
    // over.
    if (!reader.ReadString(text) || reader.Left() != 0) {
        text.clear();
        return false;
    }
    return true;
}

// The limit of 255 applies to the name alone, before folder and extension are added. The cast to
// unsigned matters where char is signed: the bytes of a UTF-8 letter such as "é" would be negative
// there and be taken for control bytes.
bool IsCleanName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace ScriptRecords
