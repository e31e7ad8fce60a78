#pragma once
// A binary glTF avatar as the avatar manager keeps it: only what the draw reads, in plain
// vectors (tinygltf stays inside the loader module). Indices refer to the lists of the same
// model; -1 means none. Nothing here is trusted until CheckAvatarModel has passed it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Avatar {

struct BufferView {
    std::vector<uint8_t> bytes;  // the view's range of its buffer, copied
    int target = 0;              // GL buffer target (0: none given)
    int byteStride = 0;          // 0: tightly packed
};

struct SparseValues {
    int count = 0;
    int indicesView = -1;
    size_t indicesOffset = 0;
    int indicesComponentType = 0;
    int valuesView = -1;
    size_t valuesOffset = 0;
};

struct Accessor {
    int bufferView = -1;
    size_t byteOffset = 0;
    int componentType = 0;  // GL component type, 5120 to 5126 or 5130
    int components = 0;     // 1 scalar, 2 to 4 vectors, 4, 9, 16 matrices
    bool isMatrix = false;
    size_t count = 0;
    bool normalized = false;
    bool sparse = false;
    SparseValues sparseValues;
};

struct Primitive {
    std::map<std::string, int> attributes;  // "POSITION", "NORMAL", "TEXCOORD_0"... to accessors
    int indices = -1;
    int mode = 4;
    int material = -1;
    std::vector<std::map<std::string, int>> targets;
};

struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
};

struct Material {
    bool blend = false;  // alpha mode "BLEND"
    int baseColorTexture = -1;
    int normalTexture = -1;
};

struct Image {
    int width = 0;
    int height = 0;
    int component = 0;  // channels, 1 to 4
    int bits = 0;       // per channel, 8 or 16
    std::vector<uint8_t> pixels;
};

struct Node {
    std::vector<double> matrix;  // 16 values in column order, or none
    std::vector<double> translation;
    std::vector<double> rotation;  // unit quaternion x, y, z, w
    std::vector<double> scale;
    int mesh = -1;
    std::vector<int> children;
};

struct Model {
    std::vector<BufferView> bufferViews;
    std::vector<Accessor> accessors;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<int> textureSources;  // per texture: its image
    std::vector<Image> images;
    std::vector<Node> nodes;
    std::vector<std::vector<int>> scenes;  // root nodes of each scene
    int defaultScene = -1;
};

// Bytes of one component of a GL component type (8 for 5130); 0 for an unknown type.
int ComponentSize(int componentType);

}  // namespace Avatar
