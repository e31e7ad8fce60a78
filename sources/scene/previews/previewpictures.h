#pragma once
// What both previews do with their pictures: upload a raster into a texture, take the shown
// panels away and add a clickable panel. Frame thread only (OpenGL).
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

namespace KZ {
class Texture;
}
class ImagePanel;
class ImageRender;
class ObjectScene;
class Raster;

namespace PreviewPictures {

// The object-scene group of the pictures' grab handles.
constexpr const char* k_objectGroup = "Default";

// Uploads a two-dimensional 8-bit raster of one to four channels (nearest filtering, clamped
// on every axis); false, with the texture left as it was, for any other raster.
bool Upload(KZ::Texture& texture, const Raster& raster);
// Removes every panel of the active layers but the drone's from the renderer, and their
// handles from the object scene.
void RemoveShown(ImageRender* images, ObjectScene* objects);
// A visible, interactive panel on the layer, registered in both; `onClick` runs when the user
// clicks it and receives the panel while it still exists.
std::shared_ptr<ImagePanel> AddPanel(ImageRender* images, ObjectScene* objects, int layer,
                                     std::shared_ptr<KZ::Texture> texture, glm::vec2 size, const std::string& name,
                                     std::function<void(ImagePanel&)> onClick, bool visible = true);

}  // namespace PreviewPictures
