#pragma once
// Binary glTF heads for the avatar tests, written with tinygltf: a flat textured grid with 43
// morph targets, of which those the emotion table names move whole rows or columns (the mouth
// target as a sparse accessor), and a way to damage the written file's JSON on purpose.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <json/value.h>

namespace AvatarFixture {

constexpr int k_side = 7;  // vertices per row and column
constexpr int k_targetCount = 43;

struct Head {
    std::vector<glm::vec3> positions;
    std::vector<std::vector<glm::vec3>> targets;  // per target, per vertex
    std::vector<uint16_t> indices;
    std::string glb;
};

// The head as a .glb file's bytes, with its CPU geometry.
Head MakeHead();
// The .glb with its JSON chunk changed by `edit`; the binary chunk stays.
std::string EditJson(const std::string& glb, const std::function<void(Json::Value&)>& edit);
// The .glb with its binary chunk changed by `edit` (it keeps its length).
std::string EditBinary(const std::string& glb, const std::function<void(std::string&)>& edit);

}  // namespace AvatarFixture
