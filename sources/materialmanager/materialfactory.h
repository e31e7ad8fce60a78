#pragma once
// Owns the engine's named materials, read from "Materials.xml", and picks one of the five
// kinds for each model material from its emission, ambient, diffuse and transparency channels.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rendering/kzscene/kzmodelmaterial.h"

namespace KZ {
class Material;
}

class MaterialFactory : public KZ::IMaterialFactory {
public:
    struct Choice {
        std::string material;               // one of the five kinds
        std::vector<std::string> textures;  // ".pvr" names, in texture-unit order
    };

    // Reads the list ("Materials.xml") through the file system; a missing file leaves no materials.
    void LoadMaterialList(const std::string& fileName = "Materials.xml");
    // The same from the list's text (returns false when it does not parse).
    bool LoadMaterialListText(const std::string& text);

    static Choice Choose(const KZ::ModelMaterial& material);
    // "wood.png" becomes "wood.pvr".
    static std::string PvrName(const std::string& name);

    std::shared_ptr<KZ::MaterialInstance> CreateMaterialInstance(const KZ::ModelMaterial& material,
                                                                 const std::string& name) override;
    std::shared_ptr<KZ::Material> GetMaterial(const std::string& name) const;

private:
    std::map<std::string, std::shared_ptr<KZ::Material>> m_materials;
};
