#pragma once
// The material record of a model file as handed to the application's material factory.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace KZ {

class MaterialInstance;

struct ModelMaterialChannel {
    int32_t mode = 0;  // 1 a number, 2 a texture
    glm::vec4 color{0.0f};
    float factor = 0.0f;
    std::string texture;
};

struct ModelMaterial {
    // Channels in the order emission, ambient, diffuse, specular, shininess, reflective,
    // reflectivity, transparent, transparency, index of refraction.
    static constexpr int k_channelCount = 10;
    // The order in which a model file's material entry stores its channels.
    static constexpr int k_channelFileOrder[k_channelCount] = {1, 2, 0, 9, 5, 6, 4, 3, 8, 7};
    int32_t value = 0;
    std::array<ModelMaterialChannel, k_channelCount> channels;
    uint8_t instancing = 0;
};

class IMaterialFactory {
public:
    virtual ~IMaterialFactory() = default;
    // An instance for one model material, or none.
    virtual std::shared_ptr<MaterialInstance> CreateMaterialInstance(const ModelMaterial& material,
                                                                     const std::string& name) = 0;
};

}  // namespace KZ
