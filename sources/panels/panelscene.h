#pragma once
// What the hand-held panels (prompt, flip menu, tablet) draw into and publish in: the
// session's renderers, object registry and view. Anything left null makes the matching part
// do nothing, so the panels' logic runs without a window.
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

namespace KZ {
class Camera;
class IMaterialFactory;
class SceneNode;
class Texture;
class VRWorldTransform;
}  // namespace KZ
class GeometryRenderer;
class LabelTextureFactory;
class ObjectScene;
class PrimativeMeshRenderer;

struct PanelScene {
    ObjectScene* objects = nullptr;
    GeometryRenderer* geometry = nullptr;
    PrimativeMeshRenderer* spheres = nullptr;
    LabelTextureFactory* labels = nullptr;
    // Models load only with a material factory (it needs the OpenGL context).
    KZ::IMaterialFactory* materials = nullptr;
    const KZ::VRWorldTransform* world = nullptr;
    const KZ::Camera* camera = nullptr;
};

namespace PanelAssets {

// The object-registry group of every panel's grabbable parts.
inline constexpr const char* k_objectGroup = "Default";

// A white label of `text` in the text engine's `font`, measured and rendered at a text
// screen of 72 x 72; null (extent 0) without the text engine or the label factory.
std::shared_ptr<KZ::Texture> RenderLabel(const PanelScene& scene, const std::string& text, const char* font,
                                         glm::ivec2& extent);
// The model at `path` with its proxies visible; null without materials or when it cannot load.
std::unique_ptr<KZ::SceneNode> LoadModel(const PanelScene& scene, const std::string& path);
// The first texture of every proxy of `node` becomes `texture` (a screen shows a target).
void ShowTexture(KZ::SceneNode* node, const std::shared_ptr<KZ::Texture>& texture);

}  // namespace PanelAssets
