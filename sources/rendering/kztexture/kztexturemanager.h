#pragma once
// The process-wide cache of textures loaded from PVR files, by name. It holds weak
// references only: a texture lives as long as some user holds it.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "rendering/kztexture/kztexture.h"

namespace KZ {

class TextureManager {
public:
    static TextureManager& GetInstance();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Joined in front of every name ("Textures/"); empty at start.
    void SetSearchPath(const std::string& folder) { m_searchPath = folder; }
    const std::string& GetSearchPath() const { return m_searchPath; }

    // The live texture of that name, or a fresh load. sRGB matters only when loading.
    std::shared_ptr<Texture> GetTexture(const std::string& name, bool sRGB);
    // Always loads; a missing or refused file gives a texture object without an image.
    std::shared_ptr<Texture> LoadTexture(const std::string& name, bool sRGB);
    // Whether a file of that name is among the resources, where a load would look for it.
    bool HasTexture(const std::string& name) const;

private:
    TextureManager() = default;
    std::filesystem::path ResourcePath(const std::string& name) const;

    std::map<std::string, std::weak_ptr<Texture>> m_textures;
    std::string m_searchPath;
};

}  // namespace KZ
