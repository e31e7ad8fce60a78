/*
 * Copies a texture to memory by binding it to unit 0, asking OpenGL for its size and reading into
 * a raster allocated to match.
 */
#include "volume/renderschemes/texturereadback.h"

#include <epoxy/gl.h>

#include "rendering/kztexture/kzpackstate.h"
#include "rendering/kztexture/kztexture.h"

Raster ReadTextureRGBA8(KZ::Texture& texture) {
    texture.Bind(0);
    int width = 0, height = 0;
    KZ::BoundTexture2DSize(width, height);
    Raster raster;
    if (width > 0 && height > 0) raster = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
    if (raster.GetDataSize() > 0) {
        // The inner block ends the pack state's life right after the read.
        KZ::PackState pack;
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raster.GetScanLinePtr(0, 0));
    }
    texture.Unbind();
    return raster.GetDataSize() > 0 ? raster : Raster();
}
