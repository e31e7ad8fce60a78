#pragma once
// The surface every menu GUI is shown on: eight views rendered into targets, drawn as curved
// bands around the user in the headset (mode 0) or as one flat quad over the desktop view
// (mode 1). The handle the user grabs, the cursors and the radial sections come later; the
// display is placed in front of the head at its first draw with a menu open. Frame thread
// only; needs a GL context from Init on.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "kzframework/kzfbo/kzfbo.h"
#include "virtualdisplay/menudisplay.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace KZ {
class Shader;
}

class VirtualDisplay : public MenuDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() override;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Builds the band mesh (columns x rows), the programs and the view targets.
    void Init(int columns, int rows, const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi);
    void Update(float seconds);

    // MenuDisplay
    bool IsViewVisible(int view) const override { return m_layout.IsViewVisible(view); }
    KZ::GUIScreen GetSurface(int view) override;
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    void Bind(int view) override;
    void UnBind() override;
    glm::mat4 GetProjectionMatrix(int view) const override;
    void DrawCursor(int) override {}
    void TrigerFadeOut() override { m_fadeStart = Now(); }
    void Draw(const KZ::Camera* camera, bool menuOpen) override;
    bool HasHandleMenu() const override { return m_layout.HasHandleMenu(); }
    int32_t GetTransitionState() const override { return m_layout.GetTransitionState(); }
    void StartTransitionToDedicatedMode() override { m_layout.StartTransitionToDedicatedMode(); }
    void StartTransitionToNormalMode() override { m_layout.StartTransitionToNormalMode(); }
    void SetScreenSize(const KZ::ScreenBufferSizes& sizes) override { m_screenSizes = sizes; }
    glm::mat4 GetHandleObjectTransfrom() const override { return m_handleTransform; }

    KZ::RenderTarget* GetFrameBuffer(int view);
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_layout.GetMode(); }
    glm::ivec2 GetDPI() const { return m_layout.GetDPI(); }
    void SetViewVisible(int view, bool visible) { m_layout.SetViewVisible(view, visible); }
    bool GetEnabled() const { return m_enabled; }
    bool ResetPosition() { return m_layout.ResetPosition(); }
    void SetIsLocationLocked(bool locked) { m_layout.SetIsLocationLocked(locked); }
    void SetHandleObjectTransform(const glm::mat4& transform);
    void ChangeWristMenuWidthHeight(float scale);
    const VirtualDisplayLayout& GetLayout() const { return m_layout; }

private:
    static int64_t Now();
    // (Re)creates the targets of views 0 to 5 at the layout's sizes.
    void MakeTargets();
    void MakeTarget(int view, const glm::ivec2& size);
    void DrawBand(int view, const glm::mat4& wvp, const glm::vec4& color);

    VirtualDisplayLayout m_layout;
    uint32_t m_vertexBuffer = 0;
    uint32_t m_indexBuffer = 0;
    int32_t m_indexCount = 0;
    KZ::Shader* m_curvedShader = nullptr;
    KZ::Shader* m_screenSpaceShader = nullptr;
    KZ::Shader* m_shader = nullptr;  // the one in use during a draw
    std::array<std::unique_ptr<KZ::RenderTarget>, k_viewCount> m_frameBuffers;
    std::array<glm::ivec2, k_viewCount> m_targetSizes{};
    int32_t m_previousFramebuffer = 0;
    glm::mat4 m_displayTransform{1.0f};
    glm::mat4 m_handleTransform{1.0f};
    KZ::ScreenBufferSizes m_screenSizes;
    int64_t m_fadeStart = 0;
    bool m_enabled = false;
    bool m_initialised = false;
};
