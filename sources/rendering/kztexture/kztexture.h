#pragma once
// OpenGL texture objects held by shared pointer. The header stays free of GL headers:
// names are plain 32-bit integers.
#include <cstdint>
#include <memory>

#include "rendering/kztexture/kzglhandle.h"

namespace KZ {

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class Texture {
    friend class PVRReader;

public:
    static constexpr uint32_t k_noName = 0xFFFFFFFFu;

    // A fresh GL texture name with no storage yet; not a cube map.
    static TexturePtr Create();

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Makes GL_TEXTURE0 + unit active and binds the name to the texture's target.
    void Bind(int unit);
    // Binds 0 to the target on the unit of the last Bind; the active unit is not restored.
    void Unbind();

    uint32_t GetName() const { return m_object ? m_object.Get() : k_noName; }
    bool IsCubeMap() const { return m_cubeMap; }
    void SetCubeMap(bool cubeMap) { m_cubeMap = cubeMap; }
    int GetUnit() const { return m_unit; }
    int GetWidth() const { return m_width; }
    // For storage defined outside the texture object (render targets, palette uploads).
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    int GetHeight() const { return m_height; }
    int GetLevelCount() const { return m_levelCount; }
    uint32_t GetPixelFormatLow() const { return m_pixelFormatLow; }
    uint32_t GetPixelFormatHigh() const { return m_pixelFormatHigh; }
    uint32_t GetColourSpace() const { return m_colourSpace; }
    // Unique for the process's lifetime, unlike the address or the GL name, which are reused.
    uint64_t GetId() const { return m_id; }
    // Whether the pixels stay as they are once loaded (a file's image, a picture uploaded once
    // into a texture of its own). Pictures that cache a draw redraw every frame over any other.
    bool HasFixedContent() const { return m_fixedContent; }
    void MarkFixedContent() { m_fixedContent = true; }

protected:
    // Gives a newly made object its GL name.
    static void Generate(Texture& texture);
    void BindTarget(unsigned target, int unit);
    void UnbindTarget(unsigned target);

    // Image description; only images loaded from files fill these.
    uint32_t m_pixelFormatLow = 0;
    uint32_t m_pixelFormatHigh = 0;
    uint32_t m_colourSpace = 0;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_levelCount = 0;
    bool m_cubeMap = false;
    GLTexture m_object;
    int32_t m_unit = 0;
    uint64_t m_id = NextId();
    bool m_fixedContent = false;

private:
    static uint64_t NextId();
};

// The same object bound as a 3D texture.
class Texture3D : public Texture {
public:
    static std::shared_ptr<Texture3D> Create();
    void Bind(int unit);
    void Unbind();
};

// The same object bound as a multisample texture (render target attachments).
class TextureMS : public Texture {
public:
    static std::shared_ptr<TextureMS> Create();
    void Bind(int unit);
    void Unbind();
};

}  // namespace KZ
