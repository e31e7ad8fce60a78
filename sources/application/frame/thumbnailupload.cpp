/*
 * Turns a decoded RGBA picture into a new GL texture and puts it in the first slot of the
 * element's material. The rows are flipped into a temporary buffer and uploaded as sRGB. The
 * material keeps its former texture until the new one is filled and set up.
 */
#include "application/frame/thumbnailupload.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kztexture/kztexture.h"

void UploadThumbnail(KZ::GUIElement& element, const Thumbnail::Image& image) {
    const auto& material = element.m_renderProxy.GetMaterial();
    if (!material || image.rgba.empty()) return;
    // GL's first row is the bottom one: the picture's rows go in from its last.
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> flipped(image.rgba.size());
    // With a height of 3, row 0 of the buffer comes from picture row 2, row 1 from row 1 and row 2
    // from row 0.
    for (int32_t y = 0; y < image.height; ++y)
        std::copy_n(image.rgba.data() + row * (image.height - 1 - y), row, flipped.data() + row * y);
    KZ::TexturePtr texture = KZ::Texture::Create();
    texture->Bind(0);
    // Pixels of four bytes make every row a multiple of 4, so no padding is read.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 flipped.data());
    // Only level 0 is uploaded, and GL's default minifying filter needs mipmaps: with it the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->Unbind();
    texture->SetSize(image.width, image.height);
    texture->MarkFixedContent();  // a new texture for each picture
    if (material->GetTextures().empty())
        material->GetTextures().push_back(std::move(texture));
    else
        material->GetTextures().front() = std::move(texture);
}
