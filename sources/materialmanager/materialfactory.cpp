/*
 * Fills a map of named materials from an XML list and turns model materials into instances of
 * them. Loading comes first, since creation and lookup only read the map and return null for a
 * name it lacks. For a request, Choose derives a kind and its texture names from the channels
 * alone, and the map supplies the material of that name, so the list has to use the same names as
 * Choose.
 */
#include "materialmanager/materialfactory.h"

#include <pugixml.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kztexture/kztexturemanager.h"

namespace {

constexpr int k_emission = 0;
constexpr int k_ambient = 1;
constexpr int k_diffuse = 2;
constexpr int k_transparency = 8;
constexpr int k_modeNumber = 1;
constexpr int k_modeTexture = 2;

}  // namespace

void MaterialFactory::LoadMaterialList(const std::string& fileName) {
    Print(LogInfo, "Reading material list: %s", fileName.c_str());
    KZ::FileHandle file = KZ::FileSystem::OpenFile(fileName);
    if (!file.Valid()) {
        Print(LogError, "Missing file: %s", fileName.c_str());
        PrintFunc("File:%s\nline:%d\n", "materialmanager/materialfactory", 24);
        return;
    }
    LoadMaterialListText(file.ReadAll());
}

// Repeated calls add to the map: a name already there is replaced, and a text that does not parse
// leaves the map as it was.
bool MaterialFactory::LoadMaterialListText(const std::string& text) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        Print(LogError, "Materials.xml does not parse: %s", parsed.description());
        return false;
    }
    // Without a "materials" element, child() gives an empty node and the loop runs zero times,
    // which still counts as success.
    for (pugi::xml_node element = document.child("materials").child("material"); element;
         element = element.next_sibling("material"))
        m_materials[element.attribute("name").value()] = KZ::MaterialManager::GetInstance().LoadMaterial(element);
    return true;
}

// Cuts exactly three characters and leaves the dot; a shorter name, such as "ab", becomes just
// "pvr".
std::string MaterialFactory::PvrName(const std::string& name) {
    return name.substr(0, name.size() < 3 ? 0 : name.size() - 3) + "pvr";
}

// The first matching test wins, so their order decides: a numeric transparency of 0.9 gives
// GlassDisplay whatever the other channels hold, and an ambient texture beats an emission one.
MaterialFactory::Choice MaterialFactory::Choose(const KZ::ModelMaterial& material) {
    const auto& channel = [&](int index) -> const KZ::ModelMaterialChannel& {
        return material.channels[static_cast<size_t>(index)];
    };
    if (channel(k_transparency).mode == k_modeNumber && channel(k_transparency).factor > 0.8f)
        return {"GlassDisplay", {}};
    if (channel(k_diffuse).mode != k_modeTexture)
        return {"LitColor", {}};
    if (channel(k_ambient).mode == k_modeTexture)
        return {"UnlitTexture", {PvrName(channel(k_ambient).texture)}};
    if (channel(k_emission).mode == k_modeTexture)
        return {"LitTextureLightmap", {PvrName(channel(k_diffuse).texture), PvrName(channel(k_emission).texture)}};
    return {"LitTexture", {PvrName(channel(k_diffuse).texture)}};
}

std::shared_ptr<KZ::MaterialInstance> MaterialFactory::CreateMaterialInstance(const KZ::ModelMaterial& material,
                                                                              const std::string&) {
    const Choice choice = Choose(material);
    const auto it = m_materials.find(choice.material);
    if (it == m_materials.end() || !it->second) {
        Print(LogError, "Material list has no material '%s'", choice.material.c_str());
        return nullptr;
    }
    auto instance = it->second->CreateInstance("MaterialFactory" + choice.material);
    // Appended in the order Choose gave; for a lightmap that is diffuse, then emission.
    for (const std::string& texture : choice.textures)
        instance->GetTextures().push_back(KZ::TextureManager::GetInstance().GetTexture(texture, true));
    return instance;
}

std::shared_ptr<KZ::Material> MaterialFactory::GetMaterial(const std::string& name) const {
    const auto it = m_materials.find(name);
    return it == m_materials.end() ? nullptr : it->second;
}
