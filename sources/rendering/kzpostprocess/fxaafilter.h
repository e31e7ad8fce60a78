#pragma once
// The application's full-screen post-processing: a list of screen passes, each a program drawn
// over a quad, switched on and off by kind. One pass is registered: FXAA (kind 1), on while the
// configuration variable "FXAA" is set.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

namespace KZ {
class Mesh;
class Shader;
}  // namespace KZ

class FxaaFilter {
public:
    static constexpr int32_t k_fxaa = 1;

    FxaaFilter();
    ~FxaaFilter();
    FxaaFilter(const FxaaFilter&) = delete;
    FxaaFilter& operator=(const FxaaFilter&) = delete;

    // Needs a current context. A second call adds a second FXAA pass and replaces the quad.
    void Init();
    // Reads "FXAA" (every call, so a change takes effect at the next frame).
    void Apply();
    void SetEnabled(int32_t kind, bool enabled) { m_enabled[kind] = enabled; }
    bool IsAnyEnabled() const;
    void SetTextureSize(const glm::vec2& size) { m_textureSize = size; }
    // Draws every enabled pass into the bound frame buffer; the source image is on unit 0.
    // Depth writes are as they were afterwards; sRGB writes stay on.
    void Draw();
    size_t GetPassCount() const { return m_passes.size(); }

private:
    bool IsEnabled(int32_t kind);

    std::vector<std::pair<KZ::Shader*, int32_t>> m_passes;
    std::unordered_map<int32_t, bool> m_enabled;
    std::unique_ptr<KZ::Mesh> m_quad;
    glm::vec2 m_textureSize{0.0f};
};
