/*
 * Finds texture files under the search path, loads them and shares the live ones by name.
 * GetTexture looks in the map first and calls LoadTexture on a miss, while LoadTexture itself
 * never touches the map.
 */
#include "rendering/kztexture/kztexturemanager.h"

#include <filesystem>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztexture/kzpvrreader.h"

namespace KZ {

TextureManager& TextureManager::GetInstance() {
    static TextureManager s_instance;
    return s_instance;
}

std::filesystem::path TextureManager::ResourcePath(const std::string& name) const {
    // By the rules of std::filesystem, an absolute name replaces the search path instead of being
    // joined to it.
    return m_searchPath.empty() ? std::filesystem::path(name) : std::filesystem::path(m_searchPath) / name;
}

bool TextureManager::HasTexture(const std::string& name) const {
    return FileSystem::IsFile(ResourcePath(name), Location::Resources);
}

std::shared_ptr<Texture> TextureManager::LoadTexture(const std::string& name, bool sRGB) {
    std::shared_ptr<Texture> texture = Texture::Create();
    const FileHandle file = FileSystem::OpenFile(ResourcePath(name), IFile::FILE_READ, Location::Resources);
    QVASSERT(file.Valid(), "Texture '%s' can not be found.", name.c_str());
    PVRReader::Read(*texture, file, sRGB);
    texture->MarkFixedContent();
    return texture;
}

std::shared_ptr<Texture> TextureManager::GetTexture(const std::string& name, bool sRGB) {
    // A new name gets an empty weak pointer here, so first requests and expired textures both fail
    // the lock and load.
    std::weak_ptr<Texture>& slot = m_textures[name];
    if (std::shared_ptr<Texture> live = slot.lock()) return live;
    std::shared_ptr<Texture> texture = LoadTexture(name, sRGB);
    slot = texture;
    return texture;
}

}  // namespace KZ
