/*
 * Builds a small glTF head in memory and repacks the file after edits. MakeHead fills CPU arrays
 * first, copies them into tinygltf accessors over one shared buffer, and sends the written bytes
 * through EditJson to attach the sparse mouth data. Both edit functions split the file with Unpack
 * and rebuild it with Pack, which computes the lengths anew. The order in which views and
 * accessors are added is part of the contract, since tests address them by index.
 */
#include "avatarfixture.h"

#include <cstring>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>
#include <tiny_gltf.h>

namespace AvatarFixture {

namespace {

// Appends the values to buffer 0 and returns the index of the new view. Padding goes in before the
// view starts, so it belongs to no view: the 7 sparse index bytes are followed by one zero byte
// before the sparse values begin on a multiple of 4.
template <typename T>
int AddView(tinygltf::Model& m, const std::vector<T>& values, int target) {
    tinygltf::Buffer& buffer = m.buffers[0];
    while (buffer.data.size() % 4) buffer.data.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = buffer.data.size();
    view.byteLength = values.size() * sizeof(T);
    view.target = target;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    buffer.data.insert(buffer.data.end(), bytes, bytes + view.byteLength);
    m.bufferViews.push_back(view);
    return int(m.bufferViews.size() - 1);
}

int AddAccessor(tinygltf::Model& m, int view, int componentType, int type, size_t count) {
    tinygltf::Accessor a;
    a.bufferView = view;
    a.componentType = componentType;
    a.type = type;
    a.count = count;
    // glTF requires bounds on POSITION accessors. The loose -1 to 1 box holds every position,
    // normal and displacement made here, so no real minimum is computed.
    if (type == TINYGLTF_TYPE_VEC3 && componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        a.minValues = {-1, -1, -1};
        a.maxValues = {1, 1, 1};
    }
    m.accessors.push_back(a);
    return int(m.accessors.size() - 1);
}

std::vector<float> Flat(const std::vector<glm::vec3>& v) {
    std::vector<float> out;
    for (const glm::vec3& p : v) out.insert(out.end(), {p.x, p.y, p.z});
    return out;
}

// Copies the bytes because a chunk offset need not be aligned for a 32-bit read. The caller must
// make sure that four bytes follow at.
uint32_t Read32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// Writes the 12-byte file header and then an 8-byte header for each chunk. JSON is padded with
// spaces to a multiple of 4: 10 bytes become 12, giving a total of 32, or 48 with 8 binary bytes.
// The binary part is written as it comes, without padding.
std::string Pack(const std::string& json, const std::string& bin) {
    std::string j = json;
    while (j.size() % 4) j.push_back(' ');
    std::string out = "glTF";
    Put32(out, 2);
    Put32(out, uint32_t(12 + 8 + j.size() + (bin.empty() ? 0 : 8 + bin.size())));
    Put32(out, uint32_t(j.size()));
    out += "JSON";
    out += j;
    if (!bin.empty()) {
        Put32(out, uint32_t(bin.size()));
        // The explicit length keeps the closing zero byte, which the constructor from a C string
        // would drop.
        out += std::string("BIN\0", 4);
        out += bin;
    }
    return out;
}

// The JSON length sits at byte 12 and its text starts at byte 20, so the input needs a complete
// header. Padding spaces stay in json, and a file without a second chunk gives an empty bin.
void Unpack(const std::string& glb, std::string& json, std::string& bin) {
    const uint32_t jsonLength = Read32(glb, 12);
    json = glb.substr(20, jsonLength);
    const size_t binAt = 20 + jsonLength;
    bin = binAt + 8 <= glb.size() ? glb.substr(binAt + 8, Read32(glb, binAt)) : std::string();
}

}  // namespace

Head MakeHead() {
    Head head;
    const float half = 0.15f;
    for (int row = 0; row < k_side; ++row)
        for (int col = 0; col < k_side; ++col)
            head.positions.emplace_back(-half + 2 * half * col / (k_side - 1), -half + 2 * half * row / (k_side - 1), 0.0f);
    for (int row = 0; row + 1 < k_side; ++row)
        for (int col = 0; col + 1 < k_side; ++col) {
            // Cell row 1, column 2 has corners 9, 10, 16 and 17 and gives triangles 9-10-17 and
            // 9-17-16, both counter-clockwise seen from +z.
            const uint16_t a = uint16_t(row * k_side + col), b = uint16_t(a + 1), c = uint16_t(a + k_side),
                           d = uint16_t(c + 1);
            head.indices.insert(head.indices.end(), {a, b, d, a, d, c});
        }
    const size_t n = head.positions.size();
    head.targets.assign(k_targetCount, std::vector<glm::vec3>(n, glm::vec3(0.0f)));
    // Sets one whole row or column of a target and leaves its other vertices at zero. Row 6 is
    // vertices 42 to 48; column 6 is 6, 13 and so on up to 48.
    auto move = [&](int target, bool byRow, int line, glm::vec3 by) {
        for (int i = 0; i < k_side; ++i) head.targets[size_t(target)][size_t(byRow ? line * k_side + i : i * k_side + line)] = by;
    };
    move(0, true, 0, {0, -0.12f, 0});            // the mouth: the bottom row drops
    move(2, true, k_side - 1, {0, 0.10f, 0});    // the eyes: the top row rises
    move(1, false, k_side - 1, {0.08f, 0, 0});   // smile: the right column
    move(30, false, 0, {-0.08f, 0, 0});          // frown: the left column
    move(40, true, 0, {0.06f, 0, 0});            // the bottom row shears
    move(41, true, k_side - 1, {-0.07f, 0, 0});  // the top row shears back
    move(42, false, k_side - 1, {0, 0.09f, 0});  // the right column rises

    tinygltf::Model m;
    m.asset.version = "2.0";
    // AddView writes into buffers[0], so the buffer must exist before the first call.
    m.buffers.resize(1);
    std::vector<float> normals, uvs;
    for (const glm::vec3& p : head.positions) {
        normals.insert(normals.end(), {0, 0, 1});
        uvs.insert(uvs.end(), {p.x + 0.5f, p.y + 0.5f});
    }
    const int position = AddAccessor(m, AddView(m, Flat(head.positions), 34962), 5126, TINYGLTF_TYPE_VEC3, n);
    const int normal = AddAccessor(m, AddView(m, normals, 34962), 5126, TINYGLTF_TYPE_VEC3, n);
    const int uv = AddAccessor(m, AddView(m, uvs, 34962), 5126, TINYGLTF_TYPE_VEC2, n);
    const int indices = AddAccessor(m, AddView(m, head.indices, 34963), 5123, TINYGLTF_TYPE_SCALAR, head.indices.size());
    // One block of zeros serves the 36 targets that move nothing, which keeps the file small while
    // all 43 targets exist.
    const int zero = AddAccessor(m, AddView(m, std::vector<float>(3 * n, 0.0f), 34962), 5126, TINYGLTF_TYPE_VEC3, n);
    tinygltf::Primitive primitive;
    primitive.attributes = {{"POSITION", position}, {"NORMAL", normal}, {"TEXCOORD_0", uv}};
    primitive.indices = indices;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = 0;
    for (int t = 0; t < k_targetCount; ++t) {
        bool moves = false;
        for (const glm::vec3& d : head.targets[size_t(t)]) moves = moves || d != glm::vec3(0.0f);
        int accessor = zero;
        // The mouth target: zeros in its own view, the bottom row as sparse values (added to
        // the JSON below, since the writer leaves sparse accessors out).
        if (t == 0)
            accessor = AddAccessor(m, AddView(m, std::vector<float>(3 * n, 0.0f), 34962), 5126, TINYGLTF_TYPE_VEC3, n);
        else if (moves)
            accessor = AddAccessor(m, AddView(m, Flat(head.targets[size_t(t)]), 34962), 5126, TINYGLTF_TYPE_VEC3, n);
        primitive.targets.push_back({{"POSITION", accessor}});
    }
    // The bottom row is vertices 0 to 6, so one byte per index is enough and the indices rise as
    // sparse data requires.
    std::vector<uint8_t> sparseIndices;
    std::vector<glm::vec3> sparseValues;
    for (int col = 0; col < k_side; ++col) {
        sparseIndices.push_back(uint8_t(col));
        sparseValues.push_back(head.targets[0][size_t(col)]);
    }
    const int sparseIndexView = AddView(m, sparseIndices, 0);
    const int sparseValueView = AddView(m, Flat(sparseValues), 0);
    const int mouthAccessor = primitive.targets[0]["POSITION"];
    tinygltf::Mesh mesh;
    mesh.name = "Head";
    mesh.primitives.push_back(primitive);
    m.meshes.push_back(mesh);
    tinygltf::Image image;
    image.width = image.height = 2;
    image.component = 4;
    image.bits = 8;
    image.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    // Two by two pixels of four bytes, all opaque white.
    image.image.assign(16, 255);
    image.mimeType = "image/png";
    m.images.push_back(image);
    tinygltf::Texture texture;
    texture.source = 0;
    m.textures.push_back(texture);
    tinygltf::Material material;
    material.pbrMetallicRoughness.baseColorTexture.index = 0;
    m.materials.push_back(material);
    tinygltf::Node node;
    node.mesh = 0;
    m.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes = {0};
    m.scenes.push_back(scene);
    m.defaultScene = 0;

    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    writer.WriteGltfSceneToStream(&m, out, false, true);
    // The edit leaves the binary chunk alone, so the view indices noted above still point at the
    // sparse bytes.
    head.glb = EditJson(out.str(), [&](Json::Value& json) {
        Json::Value sparse;
        sparse["count"] = k_side;
        sparse["indices"]["bufferView"] = sparseIndexView;
        sparse["indices"]["componentType"] = 5121;
        sparse["values"]["bufferView"] = sparseValueView;
        json["accessors"][mouthAccessor]["sparse"] = sparse;
    });
    return head;
}

std::string EditJson(const std::string& glb, const std::function<void(Json::Value&)>& edit) {
    std::string json, bin;
    Unpack(glb, json, bin);
    Json::Value root;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(json);
    Json::parseFromStream(reader, in, &root, &errors);
    edit(root);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // Pack recomputes the JSON and file lengths, so a damaged file is wrong only where edit made
    // it wrong.
    return Pack(Json::writeString(writer, root), bin);
}

// The buffer length stated in the JSON is not updated here, which is why edit has to keep the size
// of bin.
std::string EditBinary(const std::string& glb, const std::function<void(std::string&)>& edit) {
    std::string json, bin;
    Unpack(glb, json, bin);
    edit(bin);
    return Pack(json, bin);
}

}  // namespace AvatarFixture
