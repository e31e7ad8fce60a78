/*
 * Gives the previews their shared steps for pictures: turning a raster into an OpenGL texture,
 * clearing the panels on show, and adding a panel whose click handler receives the panel itself.
 * Panels are entered in both the image renderer and the object scene, so adding and removing have
 * to treat the two alike.
 */
#include "scene/previews/previewpictures.h"

#include <epoxy/gl.h>

#include "voxels/raster.h"
#include "imagerender/imagepanel.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kztexture/kztexture.h"

namespace PreviewPictures {

bool Upload(KZ::Texture& texture, const Raster& raster) {
    GLint internal = 0;
    GLenum format = 0;
    // Colour rasters get sRGB internal formats, so sampling yields linear values; one- and
    // two-channel rasters are stored as plain numbers. Both this choice and the size test come
    // before the texture is bound, which is why a refused raster changes nothing.
    switch (raster.GetDataType()) {
        case Raster::R8: internal = GL_R8, format = GL_RED; break;
        case Raster::RG8: internal = GL_RG8, format = GL_RG; break;
        case Raster::RGB8: internal = GL_SRGB8, format = GL_RGB; break;
        case Raster::RGBA8: internal = GL_SRGB8_ALPHA8, format = GL_RGBA; break;
        default: return false;
    }
    const glm::ivec3 size = raster.GetSize();
    if (!raster.Valid() || size.x <= 0 || size.y <= 0 || size.z != 1) return false;
    texture.Bind(0);
    // The raster pads its rows to four bytes, as OpenGL's default unpacking expects.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With that alignment a row of 5 RGB pixels, 15 bytes long, is read as taking 16.
    glTexImage2D(GL_TEXTURE_2D, 0, internal, size.x, size.y, 0, format, GL_UNSIGNED_BYTE, raster.GetScanLinePtr(0, 0));
    // Only level 0 is uploaded. OpenGL's default minifying filter wants mipmaps, and without this
    // line the texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    texture.SetSize(size.x, size.y);
    texture.Unbind();
    return true;
}

void RemoveShown(ImageRender* images, ObjectScene* objects) {
    if (!images) return;
    for (const ImageRender::Entry& entry : images->GetImages(false)) {
        if (objects && entry.second->GetInteractiveObject()) objects->Remove(entry.second->GetInteractiveObject(), k_objectGroup);
        images->RemoveImage(entry.second);
    }
}

std::shared_ptr<ImagePanel> AddPanel(ImageRender* images, ObjectScene* objects, int layer,
                                     std::shared_ptr<KZ::Texture> texture, glm::vec2 size, const std::string& name,
                                     std::function<void(ImagePanel&)> onClick, bool visible) {
    auto panel = std::make_shared<ImagePanel>();
    panel->SetLayer(layer);
    panel->SetTexture(std::move(texture), size);
    panel->SetName(name);
    // Has to stay ahead of the handler below, which uses the panel's interactive object without
    // the null test that RemoveShown makes.
    panel->SetInteractive(true);
    panel->SetVisible(visible);
    // The handler holds the panel weakly: a rebuilt preview's old pictures are gone for it.
    const std::weak_ptr<ImagePanel> weak = panel;
    panel->GetInteractiveObject()->SetOnClick([weak, onClick = std::move(onClick)] {
        // The locked pointer keeps the panel alive for the whole call, even if onClick takes it
        // out of the renderer.
        if (const std::shared_ptr<ImagePanel> picture = weak.lock()) onClick(*picture);
    });
    if (objects) objects->Add(panel->GetInteractiveObject(), k_objectGroup);
    if (images) images->AddImage(panel);
    return panel;
}

}  // namespace PreviewPictures
