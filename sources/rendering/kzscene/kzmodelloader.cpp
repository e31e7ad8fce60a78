/*
 * Turns the byte stream of a model file into a node tree in two stages. Load reads the binary
 * sections into a local Tables and merges them into the member tables; then ParseVisualScene and
 * ParseNode walk the XML and look up geometry and materials there. The sections carry no tags, so
 * the read order is the format, and one wrong size shifts everything after it. Entries stay after
 * a successful load, so a later file can refer to them, and it replaces those with the same key.
 */
#include "rendering/kzscene/kzmodelloader.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

#include <glm/gtc/matrix_transform.hpp>
#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzscene/kzscenenode.h"

namespace KZ {

namespace {

// Smallest bytes an entry can take, used to refuse counts the file cannot hold.
constexpr uint64_t k_pairMinBytes = 8;
// Four colour floats, the factor, the length of an empty texture name and the mode make 28 bytes,
// so a material takes at least 4 + 10 * 28 + 4 = 288.
constexpr uint64_t k_channelMinBytes = 4 * 4 + 4 + 4 + 4;
constexpr uint64_t k_materialMinBytes = 4 + ModelMaterial::k_channelCount * k_channelMinBytes + 4;
constexpr uint64_t k_geometryMinBytes = 8;
constexpr uint64_t k_meshMinBytes = 9 * 4 + 4;
// Scene nesting deeper than this is refused instead of exhausting the stack.
constexpr int k_maxNodeDepth = 256;

// Process-wide geometry kept between loaders; nothing in this system adds to it.
std::mutex s_cacheMutex;
std::map<std::string, ModelLoader::MeshList> s_geometryCache;

// Bytes each vertex attribute reads from its offset (see the mesh's attribute table).
struct AttributeSize {
    int32_t Mesh::*offset;
    int32_t bytes;
    const char* name;
};
constexpr AttributeSize k_attributeSizes[] = {
    {&Mesh::m_posOffset, 12, "a_pos"},   {&Mesh::m_alphaOffset, 4, "a_alpha"}, {&Mesh::m_colorOffset, 12, "a_color"},
    {&Mesh::m_normalOffset, 3, "a_normal"}, {&Mesh::m_uvOffset, 8, "a_uv"},  {&Mesh::m_uv2Offset, 8, "a_uv2"},
};

// Dividing the remaining bytes avoids the overflow that multiplying the count could cause. With
// 100 bytes left and 8 per entry, 12 entries pass and 13 are refused. The limit rests on the
// smallest entry size, so callers still have to check each read.
bool ReadCount(const FileHandle& file, uint64_t minEntryBytes, int32_t& count, const char* what) {
    if (!file.ReadInt(count)) {
        Print(LogError, "IO Error: %s count missing in %s", what, file.GetPath().string().c_str());
        return false;
    }
    if (count < 0 || static_cast<uint64_t>(count) > file.Remaining() / minEntryBytes) {
        Print(LogError, "Model file %s: %s count %d does not fit the file", file.GetPath().string().c_str(), what,
              count);
        return false;
    }
    return true;
}

bool ReadStringMap(const FileHandle& file, std::map<std::string, std::string>& out, const char* what) {
    int32_t count = 0;
    if (!ReadCount(file, k_pairMinBytes, count, what))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string key;
        std::string value;
        if (!file.ReadString(key) || !file.ReadString(value)) {
            Print(LogError, "IO Error: file.ReadString in %s", what);
            return false;
        }
        out[key] = std::move(value);
    }
    return true;
}

// Scene references such as "#body" stand for the table key "body". The text must not be null.
std::string StripHashes(const char* text) {
    while (*text == '#')
        ++text;
    return text;
}

}  // namespace

// Holding area for one file's sections. Load drops it on a read or parse error before the members
// have been touched.
struct ModelLoader::Tables {
    std::map<std::string, MeshList> geometries;
    std::map<std::string, ModelMaterial> materials;
    std::map<std::string, std::string> nameMap;
    std::map<std::string, std::string> materialNames;
};

ModelLoader::ModelLoader() = default;

ModelLoader::~ModelLoader() = default;

void ModelLoader::ClearCache() {
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    s_geometryCache.clear();
}

std::unique_ptr<SceneNode> ModelLoader::Load(const std::filesystem::path& path, bool instancing) {
    FileHandle file = FileSystem::OpenFile(path);
    if (!file.Valid()) {
        Print(LogError, "Model file %s can not be opened", path.string().c_str());
        return nullptr;
    }
    return Load(file, instancing);
}

std::unique_ptr<SceneNode> ModelLoader::Load(const FileHandle& file, bool instancing) {
    // Everything is read into fresh tables first, so a damaged file changes nothing.
    Tables tables;
    if (!ReadStringMap(file, tables.nameMap, "name map"))
        return nullptr;
    if (!ReadMaterials(file, tables))
        return nullptr;
    if (!ReadStringMap(file, tables.materialNames, "material-name map"))
        return nullptr;
    if (!ReadGeometries(file, tables))
        return nullptr;
    std::string sceneText;
    if (!file.ReadString(sceneText)) {
        Print(LogError, "IO Error: scene text missing in %s", file.GetPath().string().c_str());
        return nullptr;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(sceneText.data(), sceneText.size());
    if (!parsed) {
        Print(LogError, "Model file %s: scene text does not parse (%s at %td)", file.GetPath().string().c_str(),
              parsed.description(), parsed.offset);
        return nullptr;
    }

    // The scene is built against the tables with this file's entries added; a scene that
    // fails puts the tables back as they were.
    auto nameMap = m_nameMap;
    auto materials = m_materials;
    auto materialNames = m_materialNames;
    auto geometries = m_geometries;
    for (auto& [key, value] : tables.nameMap)
        m_nameMap[key] = std::move(value);
    for (auto& [key, value] : tables.materials)
        m_materials[key] = std::move(value);
    for (auto& [key, value] : tables.materialNames)
        m_materialNames[key] = std::move(value);
    for (auto& [key, value] : tables.geometries)
        m_geometries[key] = std::move(value);

    auto root = std::make_unique<SceneNode>("root", instancing);
    root->SetInstancing(instancing);
    // Building fails only on nesting depth. The rollback also removes entries that the operator[]
    // lookups in ParseNode added for unknown names.
    if (!ParseVisualScene(document.document_element(), root.get())) {
        m_nameMap = std::move(nameMap);
        m_materials = std::move(materials);
        m_materialNames = std::move(materialNames);
        m_geometries = std::move(geometries);
        return nullptr;
    }
    return root;
}

bool ModelLoader::ReadMaterials(const FileHandle& file, Tables& tables) {
    int32_t count = 0;
    if (!ReadCount(file, k_materialMinBytes, count, "material"))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        ModelMaterial material;
        bool ok = file.ReadString(name);
        for (int c = 0; ok && c < ModelMaterial::k_channelCount; ++c) {
            // c counts positions in the file and the order table gives the slot: the first stored
            // channel lands in channels[1], the third in channels[0]. WriteModelFile walks the
            // same table.
            ModelMaterialChannel& channel = material.channels[static_cast<size_t>(ModelMaterial::k_channelFileOrder[c])];
            ok = file.ReadFloat(channel.color.r) && file.ReadFloat(channel.color.g) && file.ReadFloat(channel.color.b) &&
                 file.ReadFloat(channel.color.a) && file.ReadFloat(channel.factor) &&
                 file.ReadString(channel.texture) && file.ReadInt(channel.mode);
        }
        ok = ok && file.ReadInt(material.value);
        if (!ok) {
            Print(LogError, "IO Error: material %d of %s is cut short", i, file.GetPath().string().c_str());
            return false;
        }
        tables.materials[name] = std::move(material);
    }
    return true;
}

bool ModelLoader::ReadGeometries(const FileHandle& file, Tables& tables) {
    int32_t count = 0;
    if (!ReadCount(file, k_geometryMinBytes, count, "geometry"))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        std::string id;
        int32_t meshCount = 0;
        if (!file.ReadString(id) || !ReadCount(file, k_meshMinBytes, meshCount, "mesh"))
            return false;
        MeshList meshes;
        for (int32_t m = 0; m < meshCount; ++m) {
            std::shared_ptr<Mesh> mesh = ReadMesh(file);
            std::string symbol;
            if (!mesh || !file.ReadString(symbol)) {
                Print(LogError, "Model file %s: mesh %d of geometry '%s' is damaged", file.GetPath().string().c_str(), m,
                      id.c_str());
                return false;
            }
            meshes.emplace_back(std::move(mesh), std::move(symbol));
        }
        tables.geometries[id] = std::move(meshes);
    }
    return true;
}

std::shared_ptr<Mesh> ModelLoader::ReadMesh(const FileHandle& file) {
    auto mesh = std::make_shared<Mesh>();
    if (!(file.ReadInt(mesh->m_posOffset) && file.ReadInt(mesh->m_alphaOffset) && file.ReadInt(mesh->m_colorOffset) &&
          file.ReadInt(mesh->m_normalOffset) && file.ReadInt(mesh->m_uvOffset) && file.ReadInt(mesh->m_uv2Offset) &&
          file.ReadInt(mesh->m_verticesCount) && file.ReadInt(mesh->m_indicesCount) && file.ReadInt(mesh->m_stride)))
        return nullptr;
    const int32_t vertices = mesh->m_verticesCount;
    const int32_t indices = mesh->m_indicesCount;
    const int32_t stride = mesh->m_stride;
    // With vertices present, a zero stride would make vertexBytes zero, and indices would pass the
    // check against vertices that have no data.
    if (vertices < 0 || indices < 0 || stride < 0 || (vertices > 0 && stride == 0)) {
        Print(LogError, "Mesh with %d vertices, %d indices and stride %d refused", vertices, indices, stride);
        return nullptr;
    }
    for (const AttributeSize& attribute : k_attributeSizes) {
        const int32_t offset = (*mesh).*attribute.offset;
        if (offset == -1)
            continue;
        // The sum is taken in 64 bits so that an offset near the int32 limit cannot wrap. In a
        // 24-byte vertex, a_normal at 20 ends at 23 and fits, while a_uv at 20 would end at 28 and
        // is refused.
        if (offset < 0 || static_cast<int64_t>(offset) + attribute.bytes > stride) {
            Print(LogError, "Mesh attribute %s at offset %d does not fit a vertex of %d bytes", attribute.name, offset,
                  stride);
            return nullptr;
        }
    }
    // The number of indices picks their width, not the largest value: 65,535 are stored in 16 bits
    // each, 65,536 in 32. WriteModelFile uses the same limit, and the two must change together.
    const bool wide = indices > 65535;
    const uint64_t indexBytes = static_cast<uint64_t>(indices) * (wide ? 4u : 2u);
    const uint64_t vertexBytes = static_cast<uint64_t>(vertices) * static_cast<uint64_t>(stride);
    // indexBytes is known to fit before it is subtracted, so the unsigned difference cannot wrap.
    // Both sizes are checked ahead of the resizes, so a false count cannot force a huge
    // allocation.
    if (indexBytes > file.Remaining() || vertexBytes > file.Remaining() - indexBytes) {
        Print(LogError, "Mesh arrays (%d indices, %d vertices of %d bytes) run past the end of the file", indices,
              vertices, stride);
        return nullptr;
    }
    bool ok = true;
    if (wide) {
        mesh->m_rawIntIndices.resize(static_cast<size_t>(indices));
        ok = file.Read(mesh->m_rawIntIndices.data(), indexBytes);
        // Each index must name an existing vertex, so a mesh with no vertices can have no indices
        // either. A failed read leaves ok false and skips the scan.
        for (size_t k = 0; ok && k < mesh->m_rawIntIndices.size(); ++k)
            ok = mesh->m_rawIntIndices[k] < static_cast<uint32_t>(vertices);
    } else {
        mesh->m_rawShortIndices.resize(static_cast<size_t>(indices));
        ok = indexBytes == 0 || file.Read(mesh->m_rawShortIndices.data(), indexBytes);
        for (size_t k = 0; ok && k < mesh->m_rawShortIndices.size(); ++k)
            ok = mesh->m_rawShortIndices[k] < vertices;
    }
    if (!ok) {
        Print(LogError, "Mesh indices are cut short or reach past its %d vertices", vertices);
        return nullptr;
    }
    mesh->m_rawVertices.resize(static_cast<size_t>(vertexBytes));
    if (vertexBytes > 0 && !file.Read(mesh->m_rawVertices.data(), vertexBytes))
        return nullptr;
    return mesh;
}

// The argument is the top XML element. Each visual_scene whose id matches the requested url adds
// its nodes under root; when none matches, the result is still true and root gets no children.
bool ModelLoader::ParseVisualScene(const pugi::xml_node& document, SceneNode* root) {
    const std::string url =
        StripHashes(document.child("scene").child("instance_visual_scene").attribute("url").value());
    for (pugi::xml_node scene = document.child("library_visual_scenes").child("visual_scene"); scene;
         scene = scene.next_sibling("visual_scene")) {
        if (url != scene.attribute("id").value())
            continue;
        for (pugi::xml_node node = scene.child("node"); node; node = node.next_sibling("node"))
            if (!ParseNode(node, root, root, 1))
                return false;
    }
    return true;
}

// Builds the node for element, then its subtree, depth first. A false result passes up through
// every level, and Load then discards the tree and restores its tables.
bool ModelLoader::ParseNode(const pugi::xml_node& element, SceneNode* parent, SceneNode* root, int depth) {
    if (depth > k_maxNodeDepth) {
        Print(LogError, "Model scene nests deeper than %d nodes; the rest is left out", k_maxNodeDepth);
        return false;
    }
    const pugi::xml_attribute nameAttribute = element.attribute("name");
    // Computed before AddChild, so the count is the node's own index: a nameless first child of
    // "root" becomes "root-0".
    std::string name = nameAttribute ? std::string(nameAttribute.value())
                                     : parent->m_name + "-" + std::to_string(parent->GetChildCount());
    auto* node = new SceneNode(std::move(name), root);
    node->SetInstancing(parent->GetInstancing());
    parent->AddChild(node);

    const pugi::xml_node geometry = element.child("instance_geometry");
    if (geometry) {
        const auto entry = m_geometries.find(StripHashes(geometry.attribute("url").value()));
        // An unknown geometry is not an error: the node stays in the tree without proxies, and its
        // children are still read.
        if (entry != m_geometries.end()) {
            // Maps a mesh symbol to a material id. The id then leads through m_materialNames to a
            // name, and through m_materials to the record handed to the factory.
            std::map<std::string, std::string> bindings;
            for (pugi::xml_node binding = geometry.child("bind_material").child("technique_common").child("instance_material");
                 binding; binding = binding.next_sibling("instance_material"))
                bindings[binding.attribute("symbol").value()] = StripHashes(binding.attribute("target").value());
            for (const auto& [mesh, symbol] : entry->second) {
                RenderProxy proxy;
                proxy.SetMesh(mesh);
                const auto bound = bindings.find(symbol);
                if (bound != bindings.end()) {
                    // For an unknown id, operator[] gives an empty name or a default record and
                    // also stores it in the table.
                    const std::string& materialName = m_materialNames[bound->second];
                    ModelMaterial material = m_materials[materialName];
                    material.instancing = node->GetInstancing() ? 1 : 0;
                    if (m_factory)
                        proxy.SetMaterial(m_factory->CreateMaterialInstance(material, symbol));
                    else
                        Print(LogWarning, "Model node '%s': no material factory for '%s'", node->m_name.c_str(),
                              symbol.c_str());
                }
                node->m_renderProxies.push_back(std::move(proxy));
            }
        }
    }
    node->m_localMatrix.front() = ParseTransform(element);
    node->MarkDirty();
    for (pugi::xml_node child = element.child("node"); child; child = child.next_sibling("node"))
        if (!ParseNode(child, node, root, depth + 1))
            return false;
    return true;
}

// A matrix element wins outright, and translate, rotate and scale are then not read. Without it,
// only the first element of each kind counts, and a missing one leaves its identity value.
glm::mat4 ModelLoader::ParseTransform(const pugi::xml_node& element) {
    if (const pugi::xml_node matrix = element.child("matrix")) {
        const char* pos = matrix.child_value();
        glm::mat4 m(1.0f);
        // The text lists rows and glm stores columns, so number i goes to column i % 4, row i / 4:
        // the fourth number, i = 3, lands in m[3][0], the x translation.
        for (int i = 0; i < 16; ++i)
            m[i % 4][i / 4] = ParseFloat(pos);
        return m;
    }
    glm::vec3 translate(0.0f);
    glm::vec3 scale(1.0f);
    glm::vec4 rotate(0.0f);
    if (const pugi::xml_node t = element.child("translate")) {
        const char* pos = t.child_value();
        for (int i = 0; i < 3; ++i)
            translate[i] = ParseFloat(pos);
    }
    if (const pugi::xml_node s = element.child("scale")) {
        const char* pos = s.child_value();
        for (int i = 0; i < 3; ++i)
            scale[i] = ParseFloat(pos);
    }
    glm::mat4 rotation(1.0f);
    if (const pugi::xml_node r = element.child("rotate")) {
        const char* pos = r.child_value();
        for (int i = 0; i < 4; ++i)
            rotate[i] = ParseFloat(pos);
        const glm::vec3 axis(rotate);
        // glm::rotate normalizes the axis, which would give NaN for one of zero length; such an
        // axis leaves the rotation as identity. The angle is in degrees: 90 * 0.0055555557 *
        // 3.1415927 is about 1.5708 radians.
        if (glm::length(axis) > 1.1920929e-7f && std::isfinite(glm::length(axis)))
            rotation = glm::rotate(glm::mat4(1.0f), rotate.w * 0.0055555557f * 3.1415927f, axis);
    }
    // Points are scaled first, then rotated, then moved, whatever the order of the elements in the
    // file.
    return glm::translate(glm::mat4(1.0f), translate) * rotation * glm::scale(glm::mat4(1.0f), scale);
}

// Moves pos past what it used, so that repeated calls walk a list of numbers. At the end of the
// text it returns 0 and stays there, so a list that is too short is filled up with zeros.
float ModelLoader::ParseFloat(const char*& pos) {
    constexpr int k_maxDigits = 9;
    // Exponents are clamped far beyond float range so huge ones cannot overflow the sum.
    constexpr int k_maxExponent = 100;
    const char* p = pos;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') {
        pos = p;
        return 0.0f;
    }
    int32_t integer = 0;
    int digits = 0;
    int exponent = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Nine digits are at most 999,999,999, which fits int32. For 12345678901 the first nine
        // are kept and exponent becomes 2, giving 12345678900.
        if (digits < k_maxDigits) {
            integer = integer * 10 + (*p - '0');
            ++digits;
        } else if (exponent < k_maxExponent) {
            ++exponent;  // digits past nine scale the kept ones
        }
    }
    int32_t fraction = 0;
    int fractionDigits = 0;
    if (*p == '.') {
        ++p;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (fractionDigits < k_maxDigits) {
                fraction = fraction * 10 + (*p - '0');
                ++fractionDigits;
            }
        }
    }
    double value = static_cast<double>(integer);
    // A number with more than nine integer digits drops its fraction, which is far below float
    // precision there. Otherwise the digit count preserves leading zeros: 1.05 has fraction 5 and
    // two digits, so it becomes 1 + 5 / 100.
    if (exponent > 0)
        value *= std::pow(10.0, exponent);
    else if (fractionDigits > 0)
        value += static_cast<double>(fraction) / std::pow(10.0, fractionDigits);
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool expNegative = false;
        if (*p == '+' || *p == '-') {
            expNegative = *p == '-';
            ++p;
        }
        if (*p < '0' || *p > '9') {
            pos = p;
            return 0.0f;
        }
        int e = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (e < 10000)
                e = e * 10 + (*p - '0');
        exponent = expNegative ? -e : e;
        exponent = std::max(-k_maxExponent * 4, std::min(k_maxExponent * 4, exponent));
        value *= std::pow(10.0, exponent);
    }
    pos = p;
    // A value such as 1e39 becomes FLT_MAX instead of infinity. The sign is applied afterwards, so
    // this one bound covers large negative numbers too.
    value = std::min(value, static_cast<double>(FLT_MAX));
    const float result = static_cast<float>(value);
    return negative ? -result : result;
}

}  // namespace KZ
