/*
 * Helpers the panels share: one turns text into a label texture, one loads a model and one puts a
 * texture on a model's node. They hold no state of their own and work on the scene passed in, but
 * RenderLabel borrows the global text engine's screen size for the length of the call. Failures
 * come back as null, which the panels test before drawing.
 */
#include "panels/panelscene.h"

#include <array>

#include "kzframework/kzassert.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexture.h"

namespace PanelAssets {

std::shared_ptr<KZ::Texture> RenderLabel(const PanelScene& scene, const std::string& text, const char* font,
                                         glm::ivec2& extent) {
    // Reset before the early return, so the caller never keeps the size of an earlier label.
    extent = glm::ivec2(0);
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    if (text.empty() || !scene.labels || !engine.IsInitialised()) return nullptr;
    // Measured and rendered at a fixed text screen, whatever the window's; the caller's stays.
    const std::array<int32_t, 2> previous = engine.GetScreenSize();
    engine.SetScreenSize(72, 72);
    const int32_t style = engine.GetFontIndex(font);
    const std::array<int32_t, 2> size = engine.MeasureText(text, {255, 255, 255, 255}, style);
    extent = glm::ivec2(size[0], size[1]);
    std::shared_ptr<KZ::Texture> texture;
    // An empty measure skips the rendering but does not return, because the screen size still has
    // to be restored below.
    if (extent.x > 0 && extent.y > 0)
        texture = scene.labels->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), style, extent, true);
    engine.SetScreenSize(previous[0], previous[1]);
    return texture;
}

std::unique_ptr<KZ::SceneNode> LoadModel(const PanelScene& scene, const std::string& path) {
    if (!scene.materials) return nullptr;
    KZ::ModelLoader loader;
    loader.SetMaterialFactory(scene.materials);
    std::unique_ptr<KZ::SceneNode> root = loader.Load(path, false);
    if (root)
        root->UpdateProxyVisibility(true);
    else
        Print(LogWarning, "Panels: the model %s cannot be loaded", path.c_str());
    return root;
}

// Touches the proxies of this node only, not those of its children.
void ShowTexture(KZ::SceneNode* node, const std::shared_ptr<KZ::Texture>& texture) {
    if (!node || !texture) return;
    for (KZ::RenderProxy& proxy : node->m_renderProxies) {
        const std::shared_ptr<KZ::MaterialInstance>& material = proxy.GetMaterial();
        if (!material) continue;
        // This is the material's own list, so proxies that share a material instance change
        // together. Only the first entry is replaced; further textures stay.
        std::vector<KZ::TexturePtr>& textures = material->GetTextures();
        if (textures.empty())
            textures.push_back(texture);
        else
            textures.front() = texture;
    }
}

}  // namespace PanelAssets
