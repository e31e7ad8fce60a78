#pragma once
// A reader of binary FBX files (the "Kaydara FBX Binary" node tree, versions 7.x): nodes with
// their typed properties and children, zlib-compressed arrays inflated. Every length and
// offset is checked against the file; a damaged file is refused with a reason, never read past.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Fbx {

struct Property {
    // 'Y', 'C', 'I', 'L' integers, 'F', 'D' reals, 'S', 'R' strings and raw bytes, lower case
    // letters arrays ('i', 'l', 'b' into ints, 'f', 'd' into reals).
    char type = 0;
    int64_t integer = 0;
    double real = 0.0;
    std::string bytes;
    std::vector<int64_t> ints;
    std::vector<double> reals;
    bool IsString() const { return type == 'S' || type == 'R'; }
};

struct Node {
    std::string name;
    std::vector<Property> properties;
    std::vector<Node> children;
    // The first child of that name, or null.
    const Node* Child(const std::string& childName) const;
};

// Limits of what a file may ask for.
constexpr int k_maxDepth = 64;
constexpr size_t k_maxArrayBytes = size_t(1) << 30;

// The file's top-level nodes as children of `root` (whose name stays empty). False with the
// reason for anything that is not a whole binary FBX file.
bool Parse(const uint8_t* data, size_t size, Node& root, std::string& error);

// A node's strings name objects as "Name\x00\x01Class"; the part before the separator.
std::string ObjectName(const std::string& text);

}  // namespace Platform::Fbx
