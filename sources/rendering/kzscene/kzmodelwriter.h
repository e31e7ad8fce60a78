#pragma once
// Builds ".bdae" model file bytes: the engine's own models are generated with it, and
// tests and fuzzing use it for their inputs.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rendering/kzscene/kzmodelmaterial.h"

namespace KZ {

struct ModelFileMesh {
    int32_t posOffset = 0;
    int32_t alphaOffset = -1;
    int32_t colorOffset = -1;
    int32_t normalOffset = -1;
    int32_t uvOffset = -1;
    int32_t uv2Offset = -1;
    int32_t vertexCount = 0;
    int32_t stride = 12;
    std::vector<uint32_t> indices;  // written as uint16 up to 65,535 indices
    std::vector<uint8_t> vertices;
    std::string symbol;
};

struct ModelFileGeometry {
    std::string id;
    std::vector<ModelFileMesh> meshes;
};

struct ModelFileContents {
    std::map<std::string, std::string> nameMap;
    std::vector<std::pair<std::string, ModelMaterial>> materials;
    std::map<std::string, std::string> materialNames;  // material id -> material name
    std::vector<ModelFileGeometry> geometries;
    std::string scene;
};

std::string WriteModelFile(const ModelFileContents& contents);

// Positions only (12-byte vertices) from a list of xyz triples.
ModelFileMesh MakePositionMesh(const std::vector<float>& xyz, std::vector<uint32_t> indices, std::string symbol);

}  // namespace KZ
