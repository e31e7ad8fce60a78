/*
 * Parses a binary FBX file held in memory into a tree of named nodes with typed properties. Parse
 * checks the header, picks the offset width from the version and starts a Reader just behind the
 * header. ReadNodeList then calls itself for children and ReadProperty for values, which passes
 * arrays on to ReadArray. They all move one position, `at`, through the data, and a false result
 * travels straight up to Parse, which reports the reader's error and empties the tree.
 */
#include "platform/fbxfile.h"

#include <cstring>

#include <zlib.h>

namespace Platform::Fbx {

namespace {

constexpr char k_magic[] = "Kaydara FBX Binary  ";

// Borrows the data, which must outlive the reader; strings and arrays are copied into the nodes.
// Positions are offsets from the start of the file, and each `end` is exclusive.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, bool wide) : m_data(data), m_size(size), m_wide(wide) {}

    bool ReadNodeList(size_t& at, size_t end, std::vector<Node>& out, int depth) {
        if (depth > k_maxDepth) return Fail("the nodes nest too deeply");
        for (;;) {
            // Three offsets and one byte of name length: 3 x 8 + 1 = 25 in the wide form, 3 x 4 +
            // 1 = 13 in the narrow one.
            const size_t headerSize = m_wide ? 25 : 13;
            if (at + headerSize > end) {
                // The top level may end without its null record.
                if (depth == 0) return true;
                return Fail("a node list ends inside a node header");
            }
            uint64_t endOffset = 0, propertyCount = 0, propertyBytes = 0;
            if (!Offset(at, endOffset) || !Offset(at, propertyCount) || !Offset(at, propertyBytes)) return false;
            const uint8_t nameLength = m_data[at++];
            if (endOffset == 0) {
                // The null record ends this list.
                if (propertyCount != 0 || propertyBytes != 0 || nameLength != 0) return Fail("a damaged null record");
                return true;
            }
            // endOffset counts from the start of the file, not of the node, so it compares
            // directly with `end`, the parent's own limit.
            if (endOffset > end || endOffset < at + nameLength + propertyBytes)
                return Fail("a node reaches past its parent or the file");
            Node node;
            node.name.assign(reinterpret_cast<const char*>(m_data + at), nameLength);
            at += nameLength;
            const size_t propertiesEnd = at + size_t(propertyBytes);
            // Each property takes at least its one type byte. The test stands before the reserve
            // so that a damaged count is not used as a capacity.
            if (propertyCount > propertyBytes) return Fail("more properties than their bytes can hold");
            node.properties.reserve(size_t(propertyCount));
            for (uint64_t p = 0; p < propertyCount; ++p) {
                Property property;
                if (!ReadProperty(at, propertiesEnd, property)) return false;
                node.properties.push_back(std::move(property));
            }
            // A mismatch means the values were misread, and whatever follows would be taken for
            // children.
            if (at != propertiesEnd) return Fail("a node's properties do not fill their length");
            // Bytes left after the properties are the child list; a node whose properties reach
            // endOffset has none.
            if (at < endOffset && !ReadNodeList(at, size_t(endOffset), node.children, depth + 1)) return false;
            // The next sibling starts at endOffset, so anything behind the children's null record
            // is skipped.
            at = size_t(endOffset);
            out.push_back(std::move(node));
        }
    }

    std::string error;

private:
    bool Fail(const char* why) {
        // The first reason is kept, as it comes from the spot where reading stopped.
        if (error.empty()) error = why;
        return false;
    }
    template <typename T>
    bool Scalar(size_t& at, size_t end, T& value) {
        // Comparing the remaining length avoids a sum that could wrap. The copy is by memcpy
        // because values in the file are not aligned.
        if (at > end || end - at < sizeof(T)) return Fail("a value is cut off");
        std::memcpy(&value, m_data + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    // Both widths end up in 64 bits, so the callers need no second code path.
    bool Offset(size_t& at, uint64_t& value) {
        if (m_wide) return Scalar(at, m_size, value);
        uint32_t narrow = 0;
        if (!Scalar(at, m_size, narrow)) return false;
        value = narrow;
        return true;
    }
    template <typename T>
    void Widen(const std::vector<uint8_t>& raw, size_t count, Property& property, bool real) {
        // Needs count x sizeof(T) bytes in `raw`; ReadArray sizes it that way, and its element
        // sizes must stay in step with the types it passes here.
        for (size_t i = 0; i < count; ++i) {
            T value;
            std::memcpy(&value, raw.data() + i * sizeof(T), sizeof(T));
            if (real) property.reals.push_back(double(value));
            else property.ints.push_back(int64_t(value));
        }
    }
    bool ReadArray(size_t& at, size_t end, char type, Property& property) {
        uint32_t count = 0, encoding = 0, stored = 0;
        if (!Scalar(at, end, count) || !Scalar(at, end, encoding) || !Scalar(at, end, stored)) return false;
        // Doubles and 64-bit integers take 8 bytes, 'b' takes 1, floats and 32-bit integers take
        // 4: three values of type 'd' need 24 bytes.
        const size_t element = type == 'd' || type == 'l' ? 8 : type == 'b' ? 1 : 4;
        const size_t bytes = size_t(count) * element;
        // Tested before the allocation, so a damaged count cannot ask for gigabytes.
        if (bytes > k_maxArrayBytes) return Fail("an array is too large");
        // The subtraction cannot wrap, since the Scalar calls above leave `at` no further than
        // `end`.
        if (stored > end - at) return Fail("an array reaches past its node");
        std::vector<uint8_t> raw(bytes);
        if (encoding == 0) {
            if (stored != bytes) return Fail("an array's length does not match its count");
            if (bytes) std::memcpy(raw.data(), m_data + at, bytes);
        } else if (encoding == 1) {
            // Inflated into exactly the bytes the count asks for; anything else is damage.
            uLongf length = uLongf(bytes);
            // uncompress replaces `length` with the bytes it produced, so a stream that ends early
            // is caught by the second test, and one with too much data by the result code.
            const int result = uncompress(raw.data(), &length, m_data + at, uLong(stored));
            if (result != Z_OK || length != bytes) return Fail("a compressed array does not inflate to its count");
        } else {
            return Fail("an array has an unknown encoding");
        }
        at += stored;
        property.ints.reserve(type == 'f' || type == 'd' ? 0 : count);
        property.reals.reserve(type == 'f' || type == 'd' ? count : 0);
        switch (type) {
            case 'f': Widen<float>(raw, count, property, true); break;
            case 'd': Widen<double>(raw, count, property, true); break;
            case 'i': Widen<int32_t>(raw, count, property, false); break;
            case 'l': Widen<int64_t>(raw, count, property, false); break;
            // ReadProperty lets five letters through, so only 'b' arrives here.
            default: Widen<uint8_t>(raw, count, property, false); break;
        }
        return true;
    }
    // The type letter is kept in the property and tells which field was filled: `integer`, `real`,
    // `bytes`, or the `ints` and `reals` of an array.
    bool ReadProperty(size_t& at, size_t end, Property& property) {
        if (at >= end) return Fail("a property is cut off");
        property.type = char(m_data[at++]);
        switch (property.type) {
            case 'Y': { int16_t v; if (!Scalar(at, end, v)) return false; property.integer = v; return true; }
            case 'C': { uint8_t v; if (!Scalar(at, end, v)) return false; property.integer = v; return true; }
            case 'I': { int32_t v; if (!Scalar(at, end, v)) return false; property.integer = v; return true; }
            case 'L': { int64_t v; if (!Scalar(at, end, v)) return false; property.integer = v; return true; }
            case 'F': { float v; if (!Scalar(at, end, v)) return false; property.real = v; return true; }
            case 'D': { double v; if (!Scalar(at, end, v)) return false; property.real = v; return true; }
            // The length is explicit, so zero bytes inside are kept; ObjectName depends on that.
            case 'S': case 'R': {
                uint32_t length = 0;
                if (!Scalar(at, end, length)) return false;
                if (length > end - at) return Fail("a string reaches past its node");
                property.bytes.assign(reinterpret_cast<const char*>(m_data + at), length);
                at += length;
                return true;
            }
            case 'f': case 'd': case 'l': case 'i': case 'b': return ReadArray(at, end, property.type, property);
            default: return Fail("a property has an unknown type");
        }
    }

    const uint8_t* m_data;
    size_t m_size;
    bool m_wide;
};

}  // namespace

const Node* Node::Child(const std::string& childName) const {
    // With several children of one name the first in file order is found. The pointer refers into
    // `children` and is invalid once that vector reallocates.
    for (const Node& child : children)
        if (child.name == childName) return &child;
    return nullptr;
}

bool Parse(const uint8_t* data, size_t size, Node& root, std::string& error) {
    root = Node();
    // 27 bytes are the 20 of the magic, a zero byte, two that are not checked and the 4 of the
    // version.
    if (!data || size < 27 || std::memcmp(data, k_magic, 20) != 0 || data[20] != 0) {
        error = "not a binary FBX file";
        return false;
    }
    uint32_t version = 0;
    std::memcpy(&version, data + 23, 4);
    if (version < 7000 || version >= 8000) {
        error = "FBX version " + std::to_string(version) + " is not read";
        return false;
    }
    // Offsets are 64 bits wide from 7500 on: 7400 is read with 13-byte node headers, 7700 with
    // 25-byte ones.
    Reader reader(data, size, version >= 7500);
    size_t at = 27;
    if (!reader.ReadNodeList(at, size, root.children, 0)) {
        error = reader.error;
        // Nodes read before the failure are dropped, so a caller never sees half a tree.
        root = Node();
        return false;
    }
    return true;
}

std::string ObjectName(const std::string& text) {
    // The length 2 is needed: the literal begins with a zero byte and would otherwise make an
    // empty string, which is found at 0 and would cut every name to nothing. "Cube", the two bytes
    // and "Model" give "Cube".
    const size_t separator = text.find(std::string("\x00\x01", 2));
    return separator == std::string::npos ? text : text.substr(0, separator);
}

}  // namespace Platform::Fbx
