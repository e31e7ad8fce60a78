/*
 * Serializes a model description into one byte string, section by section, in the order that
 * ModelLoader::Load reads: name map, materials, material names, geometries, scene text. Lists and
 * strings are preceded by an int32 count. The helpers append to the same growing string, so the
 * order of the calls is the file layout, and a change here needs the matching change in the
 * loader.
 */
#include "rendering/kzscene/kzmodelwriter.h"

#include <cstring>

namespace KZ {

namespace {

// Copies the value's bytes in the machine's own byte order, with no padding or alignment between
// fields.
template <typename T>
void Put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void PutString(std::string& out, const std::string& text) {
    // The length is stored and no terminator follows: "ab" takes 4 + 2 bytes.
    Put<int32_t>(out, static_cast<int32_t>(text.size()));
    out += text;
}

void PutMap(std::string& out, const std::map<std::string, std::string>& map) {
    Put<int32_t>(out, static_cast<int32_t>(map.size()));
    for (const auto& [key, value] : map) {
        PutString(out, key);
        PutString(out, value);
    }
}

}  // namespace

std::string WriteModelFile(const ModelFileContents& contents) {
    std::string out;
    PutMap(out, contents.nameMap);
    Put<int32_t>(out, static_cast<int32_t>(contents.materials.size()));
    for (const auto& [name, material] : contents.materials) {
        PutString(out, name);
        for (int c : ModelMaterial::k_channelFileOrder) {
            const ModelMaterialChannel& channel = material.channels[static_cast<size_t>(c)];
            for (int k = 0; k < 4; ++k)
                Put<float>(out, channel.color[k]);
            Put<float>(out, channel.factor);
            PutString(out, channel.texture);
            Put<int32_t>(out, channel.mode);
        }
        Put<int32_t>(out, material.value);
    }
    PutMap(out, contents.materialNames);
    Put<int32_t>(out, static_cast<int32_t>(contents.geometries.size()));
    for (const ModelFileGeometry& geometry : contents.geometries) {
        PutString(out, geometry.id);
        Put<int32_t>(out, static_cast<int32_t>(geometry.meshes.size()));
        for (const ModelFileMesh& mesh : geometry.meshes) {
            // The index count comes from the list itself, but vertexCount and stride are written
            // as given. vertices must hold exactly vertexCount * stride bytes, or the loader looks
            // for the symbol in the wrong place.
            for (int32_t v : {mesh.posOffset, mesh.alphaOffset, mesh.colorOffset, mesh.normalOffset, mesh.uvOffset,
                              mesh.uv2Offset, mesh.vertexCount, static_cast<int32_t>(mesh.indices.size()), mesh.stride})
                Put<int32_t>(out, v);
            const bool wide = mesh.indices.size() > 65535;
            for (uint32_t index : mesh.indices) {
                if (wide)
                    Put<uint32_t>(out, index);
                else
                    Put<uint16_t>(out, static_cast<uint16_t>(index));
            }
            out.append(reinterpret_cast<const char*>(mesh.vertices.data()), mesh.vertices.size());
            PutString(out, mesh.symbol);
        }
    }
    PutString(out, contents.scene);
    return out;
}

ModelFileMesh MakePositionMesh(const std::vector<float>& xyz, std::vector<uint32_t> indices, std::string symbol) {
    ModelFileMesh mesh;
    // Integer division drops an incomplete triple: 7 floats give 2 vertices and 24 bytes. The copy
    // below is sized by mesh.vertices, so it stays within xyz.
    mesh.vertexCount = static_cast<int32_t>(xyz.size() / 3);
    mesh.stride = 12;
    mesh.posOffset = 0;
    mesh.indices = std::move(indices);
    mesh.vertices.resize(xyz.size() / 3 * 12);
    std::memcpy(mesh.vertices.data(), xyz.data(), mesh.vertices.size());
    mesh.symbol = std::move(symbol);
    return mesh;
}

}  // namespace KZ
