// Parsers of mesh-file bytes: every count, offset and index is checked against what the file
// holds; nothing is stored here.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include <json/json.h>

#include "meshes/meshset/meshfileloaders.h"
#include "kzframework/jsontext.h"
#include "platform/fbxfile.h"

namespace MeshFileLoaders {

namespace {

// ---- glTF accessors --------------------------------------------------------------------

struct Glb {
    Json::Value json;
    // Points into the bytes the caller handed to the parser, not into a copy, so a Glb and each
    // View made from it are usable only while those bytes live. It stays null, with binSize 0,
    // when the file has no binary chunk.
    const uint8_t* bin = nullptr;
    size_t binSize = 0;
};

// Numbers per element for a glTF accessor type. An unknown or missing type gives 0, which
// AccessorView turns into an error, so a count of 0 never reaches the size arithmetic.
int ComponentCount(const std::string& type) {
    static const std::map<std::string, int> counts{{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                   {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
    const auto found = counts.find(type);
    return found == counts.end() ? 0 : found->second;
}

// Bytes per number for a glTF component type: 5120 and 5121 are signed and unsigned bytes, 5122
// and 5123 the 16-bit integers, 5125 is uint32 and 5126 is float. 0 marks any other code, and
// AccessorView refuses it.
int ComponentSize(int componentType) {
    switch (componentType) {
        case 5120: case 5121: return 1;
        case 5122: case 5123: return 2;
        case 5125: case 5126: return 4;
        default: return 0;
    }
}

// True for a whole number that is not negative. A missing member reads as null, which is not
// integral, so this also catches required members that are absent. A number too large for a signed
// 64-bit integer throws in the conversion, and ParseGLB turns that into a failed read.
bool IsUInt(const Json::Value& v) { return v.isIntegral() && v.asLargestInt() >= 0; }

// The bytes of an accessor: a pointer to element 0, the stride, the count, its layout. Every
// element lies within its buffer view, and the view within the binary chunk.
struct View {
    const uint8_t* first = nullptr;
    // Bytes from the start of one element to the start of the next. It exceeds the element's own
    // size when attributes are interleaved, for example 32 for a 12-byte position stored beside a
    // normal and a texture coordinate.
    size_t stride = 0;
    size_t count = 0;
    int components = 0;
    int componentType = 0;
    // Set when integer components stand for fractions, so that Component divides them by the
    // largest value of their type.
    bool normalized = false;
};

// Resolves an accessor through its buffer view to a range of the binary chunk and fills the view
// for Component. The view is filled piece by piece as the checks pass, so after a false return it
// is half set and must not be read.
bool AccessorView(const Glb& glb, int index, View& view, std::string& error) {
    const Json::Value& accessors = glb.json["accessors"];
    if (!accessors.isArray() || index < 0 || Json::ArrayIndex(index) >= accessors.size()) {
        error = "an accessor index is out of range";
        return false;
    }
    const Json::Value& a = accessors[Json::ArrayIndex(index)];
    view.components = ComponentCount(a["type"].asString());
    view.componentType = a["componentType"].isInt() ? a["componentType"].asInt() : 0;
    const int size = ComponentSize(view.componentType);
    // An absent byteOffset is legal and counts as 0, so its type is checked only when it is there.
    // The count is required, and its absence is an error.
    if (!view.components || !size || !IsUInt(a["count"]) || (a.isMember("byteOffset") && !IsUInt(a["byteOffset"]))) {
        error = "an accessor has no valid type, count or offset";
        return false;
    }
    view.count = size_t(a["count"].asLargestUInt());
    view.normalized = a["normalized"].asBool();
    if (!a.isMember("bufferView")) {
        error = "sparse or empty accessors are not read";
        return false;
    }
    const Json::Value& views = glb.json["bufferViews"];
    if (!IsUInt(a["bufferView"]) || !views.isArray() || a["bufferView"].asLargestUInt() >= views.size()) {
        error = "a buffer view index is out of range";
        return false;
    }
    const Json::Value& v = views[Json::ArrayIndex(a["bufferView"].asLargestUInt())];
    if (!IsUInt(v["byteLength"]) || (v.isMember("byteOffset") && !IsUInt(v["byteOffset"])) ||
        (v.isMember("buffer") && (!IsUInt(v["buffer"]) || v["buffer"].asLargestUInt() != 0)) ||
        (v.isMember("byteStride") && !IsUInt(v["byteStride"]))) {
        error = "a buffer view is not one of the binary chunk";
        return false;
    }
    // An absent byteOffset is null in the JSON tree and converts to 0, so the default needs no
    // branch of its own.
    const uint64_t viewOffset = v["byteOffset"].asLargestUInt(), viewLength = v["byteLength"].asLargestUInt();
    // The length is compared with what remains after the offset instead of adding the two, because
    // a sum of two 64-bit numbers from the file could wrap round and pass.
    if (viewOffset > glb.binSize || viewLength > glb.binSize - viewOffset) {
        error = "a buffer view reaches past the binary chunk";
        return false;
    }
    const size_t element = size_t(view.components) * size_t(size);
    // Without a byteStride the elements are packed, so the step is the element size: 3 floats give
    // 12 bytes.
    view.stride = v.isMember("byteStride") ? size_t(v["byteStride"].asLargestUInt()) : element;
    // An accepted byteStride lies between the element size and 252. A packed element is at most 64
    // bytes (a float MAT4), so this test can fail only for a stride the file states. A stride of 0
    // is refused here as well.
    if (view.stride < element || view.stride > 252) {
        if (v.isMember("byteStride") || view.stride < element) {
            error = "a buffer view's stride is smaller than its elements or too large";
            return false;
        }
    }
    const uint64_t offset = a["byteOffset"].asLargestUInt();
    if (view.count > 0) {
        // The end of the last element, which needs no padding after it: 3 positions of 12 bytes at
        // stride 32 and offset 0 end at 2 * 32 + 12 = 76, not 96. The sum is taken in 128 bits
        // because offset and count come from the file and could overflow 64.
        const __int128 last = __int128(offset) + __int128(view.stride) * (view.count - 1) + element;
        if (last > __int128(viewLength)) {
            error = "an accessor reaches past its buffer view";
            return false;
        }
    } else if (offset > viewLength) {
        error = "an accessor starts past its buffer view";
        return false;
    }
    // With a count of 0 this may be null or point just past the chunk, so it is read only for
    // elements below the count.
    view.first = glb.bin + viewOffset + offset;
    return true;
}

// Reads component c of element i as a double, which holds every uint32 and float exactly. Nothing
// is checked here: the view must come from a successful AccessorView, i must be below its count
// and c below its components. The bytes are copied out with memcpy because an offset or stride
// from the file need not be aligned for the type.
double Component(const View& view, size_t i, int c) {
    const uint8_t* p = view.first + i * view.stride + size_t(c) * size_t(ComponentSize(view.componentType));
    switch (view.componentType) {
        // The signed range has one more negative value than positive ones: -128 / 127 is about
        // -1.008, so the result is held at -1. The 16-bit case does the same for -32768.
        case 5120: { int8_t v; std::memcpy(&v, p, 1); return view.normalized ? std::max(v / 127.0, -1.0) : v; }
        case 5121: { uint8_t v; std::memcpy(&v, p, 1); return view.normalized ? v / 255.0 : v; }
        case 5122: { int16_t v; std::memcpy(&v, p, 2); return view.normalized ? std::max(v / 32767.0, -1.0) : v; }
        case 5123: { uint16_t v; std::memcpy(&v, p, 2); return view.normalized ? v / 65535.0 : v; }
        case 5125: { uint32_t v; std::memcpy(&v, p, 4); return v; }
        // AccessorView lets through only the six known component types, so what is left here is
        // 5126, a float.
        default: { float v; std::memcpy(&v, p, 4); return v; }
    }
}

// Walks the chunks of a binary glTF file, parses the first JSON chunk and notes where the first
// binary chunk lies. Other chunks, and repeats of these two, are stepped over.
bool ParseGlbContainer(const uint8_t* data, size_t size, Glb& glb, std::string& error) {
    // Does no bounds check: each use must first know that four bytes lie at that place. The size
    // test below and the loop's condition see to that.
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    };
    // 20 bytes are the 12-byte file header and one 8-byte chunk header. The size is tested first,
    // so the magic number is not read from a shorter file.
    if (size < 20 || u32(0) != 0x46546C67u) {
        error = "not a binary glTF file";
        return false;
    }
    if (u32(4) != 2 || u32(8) > size || u32(8) < 20) {
        error = "not a version 2 binary glTF file of the stated length";
        return false;
    }
    // The walk ends at the length the header states, not at the size of the data, so bytes after
    // the stated end are ignored.
    const size_t total = u32(8);
    size_t at = 12;
    bool hasJson = false;
    while (at + 8 <= total) {
        const size_t length = u32(at), type = u32(at + 4);
        at += 8;
        // Cannot wrap, since the loop's condition leaves room for the chunk header and so at is no
        // larger than total after the step of 8.
        if (length > total - at) {
            error = "a chunk reaches past the file";
            return false;
        }
        if (type == 0x4E4F534Au && !hasJson) {
            KZ::JsonParseOptions options;
            options.allowComments = true;
            std::string why;
            const char* text = reinterpret_cast<const char*>(data + at);
            if (!KZ::ParseJsonText(text, text + length, glb.json, &why, options) || !glb.json.isObject()) {
                error = "the JSON chunk does not parse: " + why;
                return false;
            }
            hasJson = true;
        } else if (type == 0x004E4942u && !glb.bin) {
            glb.bin = data + at;
            glb.binSize = length;
        }
        // Chunks start at multiples of four, so a length of 5 moves on by 8. The step may carry at
        // past total when the last chunk is not padded; the loop's condition then ends the walk.
        at += (length + 3) / 4 * 4;
    }
    if (!hasJson) {
        error = "the file has no JSON chunk";
        return false;
    }
    const Json::Value& buffers = glb.json["buffers"];
    if (buffers.isArray() && buffers.size() > 0 && buffers[0].isMember("uri")) {
        error = "buffers in other files are not read";
        return false;
    }
    return true;
}

}  // namespace

// ---- .ng --------------------------------------------------------------------------------

bool ParseNgMesh(const uint8_t* data, size_t size, Geometry& out, std::string& error) {
    // The layout read here is an int32 vertex count, that many float triples, then int32 indices
    // to the end of the file. With 3 vertices and 52 bytes, 4 + 36 bytes are used and 12 remain,
    // which is 3 indices. A count of 0 with no indices succeeds with empty geometry, which Store
    // then refuses.
    out = Geometry();
    int32_t n = 0;
    if (size < 4) {
        error = "the file has no vertex count";
        return false;
    }
    std::memcpy(&n, data, 4);
    // The product is taken in 64 bits, where the largest int32 count times 12 still fits. The
    // subtraction cannot go below zero because size is at least 4 by now.
    if (n < 0 || uint64_t(n) * 12 > size - 4) {
        error = "the vertex count " + std::to_string(n) + " asks for more positions than the file holds";
        return false;
    }
    const size_t vertexBytes = size_t(n) * 12;
    const size_t indexCount = (size - 4 - vertexBytes) / 4;
    out.positions.resize(size_t(n));
    for (int32_t v = 0; v < n; ++v) {
        float xyz[3];
        std::memcpy(xyz, data + 4 + size_t(v) * 12, 12);
        // Stored at eight times the volume's scale.
        out.positions[size_t(v)] = glm::vec3(xyz[0], xyz[1], xyz[2]) * 0.125f;
    }
    // Only whole triangles are kept: of 7 indices the last is dropped and not checked. One to
    // three stray bytes at the end were already lost in the division by 4.
    out.indices.resize(indexCount - indexCount % 3);
    for (size_t i = 0; i < out.indices.size(); ++i) {
        int32_t index;
        std::memcpy(&index, data + 4 + vertexBytes + i * 4, 4);
        if (index < 0 || index >= n) {
            error = "index " + std::to_string(i) + " names vertex " + std::to_string(index) + " of " + std::to_string(n);
            return false;
        }
        out.indices[i] = uint32_t(index);
    }
    return true;
}

// ---- binary glTF ------------------------------------------------------------------------

namespace {
bool ParseGLBUnchecked(const uint8_t* data, size_t size, Geometry& out, std::vector<EmbeddedImage>& images,
                       std::string& error);
}  // namespace

// Wraps the real parser so that callers see one kind of failure. Whether it returns false or
// throws, the geometry and images filled so far are discarded, so nothing half read reaches the
// caller.
bool ParseGLB(const uint8_t* data, size_t size, Geometry& out, std::vector<EmbeddedImage>& images, std::string& error) {
    // A member of another type than asked for (a number too large for an int, say) throws.
    try {
        if (ParseGLBUnchecked(data, size, out, images, error)) return true;
    } catch (const std::exception& e) {
        error = std::string("a member has the wrong type: ") + e.what();
    }
    out = Geometry();
    images.clear();
    return false;
}

namespace {
// Goes over the meshes twice. The first pass settles what holds for the whole file, since the
// output has one flag each for colours and texture coordinates. The second appends the first
// primitive of each mesh to the shared arrays, moving its indices by the vertices already there.
bool ParseGLBUnchecked(const uint8_t* data, size_t size, Geometry& out, std::vector<EmbeddedImage>& images,
                       std::string& error) {
    out = Geometry();
    images.clear();
    Glb glb;
    if (!ParseGlbContainer(data, size, glb, error)) return false;
    const Json::Value& meshes = glb.json["meshes"];
    const Json::Value& materials = glb.json["materials"];
    const Json::Value& textures = glb.json["textures"];
    if (!meshes.isArray() || meshes.empty()) {
        error = "the file has no meshes";
        return false;
    }
    const bool anyTexture = textures.isArray() && !textures.empty();
    // A mesh's base-colour texture, or -1.
    auto textureOf = [&](const Json::Value& primitive) -> int {
        if (!IsUInt(primitive["material"]) || !materials.isArray() || primitive["material"].asLargestUInt() >= materials.size())
            return -1;
        const Json::Value& t =
            materials[Json::ArrayIndex(primitive["material"].asLargestUInt())]["pbrMetallicRoughness"]["baseColorTexture"]["index"];
        return t.isInt() && t.asInt() >= 0 ? t.asInt() : -1;
    };
    // These start true and stay so only if each mesh agrees. The list of meshes is known not to be
    // empty, so neither can be true merely for want of meshes.
    bool everyTextured = true, everyColoured = true;
    for (const Json::Value& mesh : meshes) {
        const Json::Value& primitives = mesh["primitives"];
        if (!primitives.isArray() || primitives.empty() || !primitives[0].isObject()) {
            error = "a mesh has no primitive";
            return false;
        }
        const Json::Value& p = primitives[0];
        if (!p.isMember("indices")) {
            error = "a mesh's first primitive has no indices";
            return false;
        }
        // Mode 4 is a plain triangle list, and glTF also takes it as the default when the member
        // is absent.
        if (p.isMember("mode") && p["mode"].asInt() != 4) {
            error = "only triangle primitives are read";
            return false;
        }
        everyTextured = everyTextured && textureOf(p) >= 0;
        everyColoured = everyColoured && p["attributes"].isMember("COLOR_0");
    }
    out.hasTexCoords = anyTexture;
    out.hasColours = everyColoured;
    for (const Json::Value& mesh : meshes) {
        const Json::Value& p = mesh["primitives"][0];
        const Json::Value& attributes = p["attributes"];
        if (!attributes.isObject() || !attributes["POSITION"].isInt()) {
            error = "a primitive has no positions";
            return false;
        }
        View positions;
        if (!AccessorView(glb, attributes["POSITION"].asInt(), positions, error)) return false;
        if (positions.components != 3 || positions.componentType != 5126) {
            error = "positions are not float triples";
            return false;
        }
        // The number of vertices from earlier meshes. If the first mesh had 4 vertices, index 2 of
        // the second is stored as 6.
        const size_t base = out.positions.size();
        // The limit is 67108863 vertices over all meshes together, and it is tested before any of
        // this mesh's vertices are added.
        if (base + positions.count > size_t(INT32_MAX / 32)) {
            error = "too many vertices";
            return false;
        }
        for (size_t i = 0; i < positions.count; ++i)
            out.positions.emplace_back(Component(positions, i, 0), Component(positions, i, 1), Component(positions, i, 2));
        // Fills only the new vertices, so the array stays as long as the positions even when a
        // mesh has no texture coordinates. The filler (0, 1) is what glTF's (0, 0) becomes after
        // the flip below.
        out.texCoords.resize(out.positions.size(), glm::vec2(0.0f, 1.0f));
        if (attributes["TEXCOORD_0"].isInt()) {
            View uv;
            if (!AccessorView(glb, attributes["TEXCOORD_0"].asInt(), uv, error)) return false;
            // Equal counts keep the writes at base + i within the part of the array that was just
            // added.
            if (uv.components != 2 || uv.count != positions.count) {
                error = "texture coordinates do not match the positions";
                return false;
            }
            // glTF's v runs downwards.
            for (size_t i = 0; i < uv.count; ++i)
                out.texCoords[base + i] = glm::vec2(Component(uv, i, 0), 1.0 - Component(uv, i, 1));
        }
        // The first pass found COLOR_0 in each mesh, so the lookup needs no test for absence.
        // Skipping a mesh here would leave the colour array shorter than three bytes per vertex
        // and out of step with the positions.
        if (out.hasColours) {
            View colour;
            if (!AccessorView(glb, attributes["COLOR_0"].asInt(), colour, error)) return false;
            // A fourth component, such as alpha, is accepted but not read.
            if (colour.components < 3 || colour.count != positions.count) {
                error = "colours do not match the positions";
                return false;
            }
            // Bytes that are not normalized already run from 0 to 255 and are taken as they are.
            // Fractions are scaled: a float of 0.5 gives 127.5, which is cut to 127, and values
            // outside 0 to 1 are clamped first.
            const bool bytes = colour.componentType == 5121 && !colour.normalized;
            for (size_t i = 0; i < colour.count; ++i)
                for (int c = 0; c < 3; ++c) {
                    const double v = Component(colour, i, c);
                    out.colours.push_back(uint8_t(std::clamp(bytes ? v : v * 255.0, 0.0, 255.0)));
                }
        }
        View indices;
        if (!AccessorView(glb, p["indices"].asInt(), indices, error)) return false;
        if (indices.components != 1 || (indices.componentType != 5121 && indices.componentType != 5123 &&
                                        indices.componentType != 5125)) {
            error = "indices are not unsigned integers";
            return false;
        }
        const int texture = textureOf(p);
        // Must come before the loop, which writes by vertex index. Vertices that no index names
        // keep 0.
        if (everyTextured) out.materials.resize(out.positions.size(), 0);
        for (size_t i = 0; i < indices.count; ++i) {
            const double v = Component(indices, i, 0);
            // Compared with this primitive's own count, before base is added. Tested against the
            // whole array, an index could reach into another mesh's vertices unnoticed.
            if (v >= double(positions.count)) {
                error = "an index names a vertex past its primitive";
                return false;
            }
            const uint32_t index = uint32_t(base + size_t(v));
            out.indices.push_back(index);
            if (everyTextured) out.materials[index] = uint8_t(texture & 0xff);
        }
    }
    // The coordinates were gathered for each mesh regardless. Without textures in the file they
    // are dropped, so that the array agrees with the flag.
    if (!out.hasTexCoords) out.texCoords.clear();
    if (anyTexture) {
        const Json::Value& list = glb.json["images"];
        if (list.isArray())
            for (const Json::Value& image : list) {
                EmbeddedImage embedded;
                embedded.mimeType = image["mimeType"].asString();
                if (IsUInt(image["bufferView"])) {
                    const Json::Value& views = glb.json["bufferViews"];
                    const uint64_t v = image["bufferView"].asLargestUInt();
                    if (views.isArray() && v < views.size()) {
                        const uint64_t offset = views[Json::ArrayIndex(v)]["byteOffset"].asLargestUInt();
                        const uint64_t length = views[Json::ArrayIndex(v)]["byteLength"].asLargestUInt();
                        // The same form of range test as in AccessorView. An image whose view does
                        // not fit keeps empty bytes and does not fail the mesh.
                        if (offset <= glb.binSize && length <= glb.binSize - offset)
                            embedded.bytes.assign(reinterpret_cast<const char*>(glb.bin + offset), size_t(length));
                    }
                }
                // An entry is added even when no bytes were found, for instance for an image named
                // by a URI, so that positions in the list stay equal to the file's image numbers.
                images.push_back(std::move(embedded));
            }
    }
    return true;
}

}  // namespace

// ---- FBX ----------------------------------------------------------------------------------

bool ParseFBX(const uint8_t* data, size_t size, Geometry& out, std::vector<FbxTexture>& textures, std::string& error) {
    using Platform::Fbx::Node;
    // Works in three steps: index the objects and their connections by id, turn each mesh geometry
    // into a Part, then merge the parts. Merging waits because texture coordinates are kept only
    // if all parts have them. An index error found while building parts therefore leaves the
    // output geometry empty.
    out = Geometry();
    textures.clear();
    Node root;
    if (!Platform::Fbx::Parse(data, size, root, error)) return false;
    const Node* objects = root.Child("Objects");
    if (!objects) {
        error = "the file has no objects";
        return false;
    }
    // Objects by id, and what is connected to each (child -> parents, parent -> children).
    std::map<int64_t, const Node*> byId;
    // Objects refer to each other by a 64-bit id in their first property. If an id occurs twice,
    // the later object replaces the earlier one.
    for (const Node& object : objects->children)
        if (!object.properties.empty() && object.properties[0].type == 'L') byId[object.properties[0].integer] = &object;
    std::multimap<int64_t, int64_t> parentsOf, childrenOf;
    std::map<std::pair<int64_t, int64_t>, std::string> connectionProperty;
    if (const Node* connections = root.Child("Connections"))
        for (const Node& c : connections->children)
            if (c.name == "C" && c.properties.size() >= 3 && c.properties[1].type == 'L' && c.properties[2].type == 'L') {
                // In a connection the second property is the child's id and the third the
                // parent's. Both directions are stored because the code climbs from a geometry to
                // its model and then goes down to materials, textures and videos.
                parentsOf.emplace(c.properties[1].integer, c.properties[2].integer);
                childrenOf.emplace(c.properties[2].integer, c.properties[1].integer);
                // The optional fourth property names what the child feeds in its parent. It is
                // kept by the pair of ids, since one texture may serve several parents.
                if (c.properties.size() >= 4 && c.properties[3].IsString())
                    connectionProperty[{c.properties[1].integer, c.properties[2].integer}] = c.properties[3].bytes;
            }
    // A multimap keeps entries with equal keys in the order they were added, so the ids come back
    // in the file's connection order. The material slots depend on that order.
    auto connected = [](const std::multimap<int64_t, int64_t>& map, int64_t id) {
        std::vector<int64_t> ids;
        for (auto [it, end] = map.equal_range(id); it != end; ++it) ids.push_back(it->second);
        return ids;
    };

    struct Part {
        std::vector<glm::vec3> positions;
        std::vector<uint32_t> indices;
        std::vector<glm::vec2> uvs;
        bool hasUV = false;
        std::vector<int64_t> materials;  // material object ids, in connection order
    };
    std::vector<Part> parts;
    for (const Node& geometry : objects->children) {
        // Objects that are not mesh geometry are passed over, not refused. The size test guards
        // the read of the third property and, further down, that of the id in the first.
        if (geometry.name != "Geometry" || geometry.properties.size() < 3 || geometry.properties[2].bytes != "Mesh") continue;
        const Node* vertices = geometry.Child("Vertices");
        const Node* polygons = geometry.Child("PolygonVertexIndex");
        if (!vertices || !polygons || vertices->properties.empty() || polygons->properties.empty()) continue;
        const std::vector<double>& xyz = vertices->properties[0].reals;
        const std::vector<int64_t>& polygon = polygons->properties[0].ints;
        const size_t points = xyz.size() / 3;
        // The UV set: direct or through UVIndex, per polygon corner or per control point.
        const std::vector<double>* uv = nullptr;
        const std::vector<int64_t>* uvIndex = nullptr;
        bool byCorner = true;
        if (const Node* layer = geometry.Child("LayerElementUV")) {
            const Node* values = layer->Child("UV");
            const Node* index = layer->Child("UVIndex");
            const Node* mapping = layer->Child("MappingInformationType");
            const Node* reference = layer->Child("ReferenceInformationType");
            if (values && !values->properties.empty()) {
                uv = &values->properties[0].reals;
                const bool indexed = reference && !reference->properties.empty() &&
                                     reference->properties[0].bytes == "IndexToDirect";
                if (indexed && index && !index->properties.empty()) uvIndex = &index->properties[0].ints;
                // Per corner is the default: only the two control-point names switch it off, and a
                // missing mapping does not.
                byCorner = !(mapping && !mapping->properties.empty() &&
                             (mapping->properties[0].bytes == "ByControlPoint" || mapping->properties[0].bytes == "ByVertice"));
            }
        }
        Part part;
        part.hasUV = uv != nullptr;
        // Finds the texture coordinate of one corner. The corner is its place in the whole
        // PolygonVertexIndex list, not within its polygon. Through UVIndex, corner 5 with an entry
        // of 2 reads the numbers at 4 and 5. It may be called only when the part has a UV set,
        // because uv is used without a null test.
        auto uvAt = [&](size_t corner, size_t point, glm::vec2& value) {
            size_t i = byCorner ? corner : point;
            if (uvIndex) {
                if (i >= uvIndex->size() || (*uvIndex)[i] < 0) return false;
                i = size_t((*uvIndex)[i]);
            }
            if (i >= uv->size() / 2) return false;
            value = glm::vec2(float((*uv)[2 * i]), float((*uv)[2 * i + 1]));
            return true;
        };
        // Each polygon (its last index stored as -(i + 1)) becomes a fan of triangles.
        std::map<std::tuple<int64_t, uint32_t, uint32_t>, uint32_t> shared;
        size_t start = 0;
        for (size_t k = 0; k < polygon.size(); ++k) {
            // A negative entry closes the polygon, so nothing is built until one is met. Indices
            // after the last negative entry form no triangle.
            if (polygon[k] >= 0) continue;
            const size_t corners = k + 1 - start;
            // The list 0, 1, 2, -4 has 4 corners, the last naming point 3, and gives the triangles
            // 0 1 2 and 0 2 3. A polygon of one or two corners gives none.
            for (size_t t = 1; t + 1 < corners; ++t)
                for (size_t c : {start, start + t, start + t + 1}) {
                    const int64_t raw = polygon[c];
                    const int64_t point = raw < 0 ? -raw - 1 : raw;
                    if (point < 0 || size_t(point) >= points) {
                        error = "a polygon names control point " + std::to_string(point) + " of " + std::to_string(points);
                        return false;
                    }
                    glm::vec2 value(0.0f);
                    if (part.hasUV && !uvAt(c, size_t(point), value)) {
                        error = "a texture coordinate index is out of range";
                        return false;
                    }
                    // Corners of one control point share a vertex while their texture
                    // coordinates agree.
                    uint32_t ux, uy;
                    // The key holds the bits of the two floats and not their values, because a NaN
                    // compares as neither less nor greater and would upset the map's ordering.
                    // Without a UV set both are 0, so corners are shared by control point alone.
                    std::memcpy(&ux, &value.x, 4);
                    std::memcpy(&uy, &value.y, 4);
                    const auto [known, added] =
                        shared.emplace(std::make_tuple(point, ux, uy), uint32_t(part.positions.size()));
                    part.indices.push_back(known->second);
                    // Positions and texture coordinates are appended only for a new key, which
                    // keeps both arrays the same length. Control points that no triangle uses are
                    // never copied.
                    if (!added) continue;
                    part.positions.emplace_back(float(xyz[3 * size_t(point)]), float(xyz[3 * size_t(point) + 1]),
                                                float(xyz[3 * size_t(point) + 2]));
                    if (part.hasUV) part.uvs.push_back(value);
                }
            start = k + 1;
        }
        if (geometry.properties[0].type == 'L')
            for (int64_t model : connected(parentsOf, geometry.properties[0].integer))
                for (int64_t child : connected(childrenOf, model)) {
                    const auto found = byId.find(child);
                    // A model's children include the geometry itself and possibly other objects,
                    // so only those named Material are taken.
                    if (found != byId.end() && found->second->name == "Material") part.materials.push_back(child);
                }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) {
        error = "the file has no meshes";
        return false;
    }
    bool everyUV = true;
    for (const Part& part : parts) everyUV = everyUV && part.hasUV;
    out.hasTexCoords = everyUV;
    int materialCounter = 0;
    for (const Part& part : parts) {
        const size_t base = out.positions.size();
        out.positions.insert(out.positions.end(), part.positions.begin(), part.positions.end());
        if (everyUV) {
            out.texCoords.insert(out.texCoords.end(), part.uvs.begin(), part.uvs.end());
            // Vertices of a part without materials keep slot 0.
            out.materials.resize(out.positions.size(), 0);
        }
        for (uint32_t i : part.indices) out.indices.push_back(uint32_t(base + i));
        if (!out.hasTexCoords) continue;
        // Up to four materials per mesh, each a slice of the material texture; the vertices keep
        // the last one's slice.
        for (size_t k = 0; k < std::min<size_t>(part.materials.size(), 4) && out.hasTexCoords; ++k) {
            // Slots are numbered across all meshes. If the first mesh has two materials, they take
            // slots 0 and 1 and its vertices end with 1; a single material of the second mesh
            // takes slot 2.
            std::fill(out.materials.begin() + std::ptrdiff_t(base), out.materials.end(), uint8_t(materialCounter));
            ++materialCounter;
            FbxTexture texture;
            for (int64_t child : connected(childrenOf, part.materials[k])) {
                const auto found = byId.find(child);
                const auto property = connectionProperty.find({child, part.materials[k]});
                // A connection without a property name is accepted as the diffuse one. With a
                // name, it must contain "Diffuse": "DiffuseColor" is taken and "NormalMap" is
                // passed over.
                if (found == byId.end() || found->second->name != "Texture" ||
                    (property != connectionProperty.end() && property->second.find("Diffuse") == std::string::npos))
                    continue;
                const Node& t = *found->second;
                const Node* relative = t.Child("RelativeFilename");
                const Node* file = t.Child("FileName");
                if (relative && !relative->properties.empty()) texture.fileName = relative->properties[0].bytes;
                // The plain FileName is used only when the relative name is absent or empty.
                if (texture.fileName.empty() && file && !file->properties.empty()) texture.fileName = file->properties[0].bytes;
                // The image bytes do not sit in the texture but in a Video object connected to it.
                // If several have content, the last one stays.
                for (int64_t videoId : connected(childrenOf, child)) {
                    const auto video = byId.find(videoId);
                    if (video == byId.end() || video->second->name != "Video") continue;
                    if (const Node* content = video->second->Child("Content"); content && !content->properties.empty())
                        texture.bytes = content->properties[0].bytes;
                }
                // The first texture that fits is the one used for this material.
                break;
            }
            // One entry is added per slot even when no texture was found, so that entry n always
            // belongs to slot n. LoadFBX takes an entry with neither name nor bytes as a reason to
            // import without textures.
            textures.push_back(std::move(texture));
        }
    }
    // Reached when geometry was found but no polygon in it had three corners.
    if (out.positions.empty()) {
        error = "the meshes hold no polygons";
        return false;
    }
    return true;
}

}  // namespace MeshFileLoaders
