/*
 * Creates GL textures and binds them to texture units. The Create functions first make the shared
 * object and then let Generate give it a GL name, so a context must be current. Bind in each type
 * chooses the target and hands it to BindTarget, which records the unit that UnbindTarget later
 * clears.
 */
#include "rendering/kztexture/kztexture.h"

#include <epoxy/gl.h>

#include <atomic>

#include "kzframework/kzassert.h"

namespace KZ {

namespace {

// The texture units the context offers; a unit outside them would only raise a GL error.
bool ValidUnit(int unit) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    return unit >= 0 && unit < units;
}

}  // namespace

void Texture::Generate(Texture& texture) {
    texture.m_object = CreateGLTexture();
    texture.m_cubeMap = false;
}

uint64_t Texture::NextId() {
    // Relaxed order is enough: ids need only differ from each other, and the atomic add ensures
    // that between threads.
    static std::atomic<uint64_t> s_next{1};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

TexturePtr Texture::Create() {
    TexturePtr texture = std::make_shared<Texture>();
    Generate(*texture);
    return texture;
}

std::shared_ptr<Texture3D> Texture3D::Create() {
    auto texture = std::make_shared<Texture3D>();
    Generate(*texture);
    return texture;
}

std::shared_ptr<TextureMS> TextureMS::Create() {
    auto texture = std::make_shared<TextureMS>();
    Generate(*texture);
    return texture;
}

void Texture::BindTarget(unsigned target, int unit) {
    if (!ValidUnit(unit)) {
        QVWARN("Texture unit %d is out of range, texture not bound", unit);
        return;
    }
    // Stored only after the check, so a refused bind leaves the unit of the last accepted one for
    // Unbind.
    m_unit = unit;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, m_object.Get());
}

void Texture::UnbindTarget(unsigned target) {
    glActiveTexture(GL_TEXTURE0 + m_unit);
    glBindTexture(target, 0);
}

// The target is chosen at the call, so the cube flag must not change between Bind and Unbind.
void Texture::Bind(int unit) { BindTarget(m_cubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, unit); }
void Texture::Unbind() { UnbindTarget(m_cubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D); }

void Texture3D::Bind(int unit) { BindTarget(GL_TEXTURE_3D, unit); }
void Texture3D::Unbind() { UnbindTarget(GL_TEXTURE_3D); }

void TextureMS::Bind(int unit) { BindTarget(GL_TEXTURE_2D_MULTISAMPLE, unit); }
void TextureMS::Unbind() { UnbindTarget(GL_TEXTURE_2D_MULTISAMPLE); }

}  // namespace KZ
