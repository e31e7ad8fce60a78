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
#include "kzframework/kzvr/kzvrcontroller.h"
#include "virtualdisplay/menudisplay.h"
#include "virtualdisplay/virtualdisplaycursors.h"
#include "virtualdisplay/virtualdisplaylayout.h"

class InteractiveSphere;
namespace KZ {
class EventManager;
class GUIElement;
class Shader;
class VRWorldTransform;
}

class VirtualDisplay : public MenuDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() override;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The geometry, the cursors and the handle, without graphics.
    void InitGeometry(const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi);
    // The geometry, then the band mesh (columns x rows), the programs and the view targets.
    void Init(int columns, int rows, const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi);
    void Update(float seconds);

    // MenuDisplay
    bool IsViewVisible(int view) const override { return m_layout.IsViewVisible(view); }
    KZ::GUIScreen GetSurface(int view) override;
    // The handle can be grabbed only while the display is enabled.
    void SetEnabled(bool enabled) override;
    void Bind(int view) override;
    void UnBind() override;
    glm::mat4 GetProjectionMatrix(int view) const override;
    void DrawCursor(int view) override;
    void TrigerFadeOut() override { m_fadeStart = Now(); }
    void Draw(const KZ::Camera* camera, bool menuOpen) override;
    bool HasHandleMenu() const override { return m_layout.HasHandleMenu(); }
    int32_t GetTransitionState() const override { return m_layout.GetTransitionState(); }
    void StartTransitionToDedicatedMode() override { m_layout.StartTransitionToDedicatedMode(); }
    void StartTransitionToNormalMode() override { m_layout.StartTransitionToNormalMode(); }
    void SetScreenSize(const KZ::ScreenBufferSizes& sizes) override { m_screenSizes = sizes; }
    glm::mat4 GetHandleObjectTransfrom() const override;

    KZ::RenderTarget* GetFrameBuffer(int view);
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_layout.GetMode(); }
    glm::ivec2 GetDPI() const { return m_layout.GetDPI(); }
    void SetViewVisible(int view, bool visible) override { m_layout.SetViewVisible(view, visible); }
    bool GetEnabled() const { return m_enabled; }
    bool ResetPosition() { return m_layout.ResetPosition(); }
    void SetIsLocationLocked(bool locked) { m_layout.SetIsLocationLocked(locked); }
    void SetHandleObjectTransform(const glm::mat4& transform);
    void ChangeWristMenuWidthHeight(float scale) override;
    const VirtualDisplayLayout& GetLayout() const { return m_layout; }

    // Controllers: right first; the pointers' events go to the GUI receivers of `events`, and
    // controller poses map into the world through `world` (either may be null).
    void SetControllers(KZ::VR::IControllerPtr right, KZ::VR::IControllerPtr left);
    void SetEventManager(KZ::EventManager* events) { m_cursors.SetEventManager(events); }
    void SetWorldTransform(const KZ::VRWorldTransform* world) { m_world = world; }
    // 0 right, 1 left; any other controller is reported and gives -1.
    int GetControllerIndex(const KZ::VR::IControllerPtr& controller) const;
    // The controller's -Z axis from its position; with no menu open the wrist band alone.
    MenuViewIntersection GetIntersection(const KZ::VR::IControllerPtr& controller, bool menuOpen = true);
    MenuViewIntersection GetIntersection(const glm::vec3& origin, const glm::vec3& direction, int id);
    void CursorDown(const MenuViewIntersection& hit) { m_cursors.CursorDown(hit); }
    void CursorMove(const MenuViewIntersection& hit) { m_cursors.CursorMove(hit, m_layout); }
    void CursorUp(const MenuViewIntersection& hit) { m_cursors.CursorUp(hit); }
    void ReleaseCursor(int id) { m_cursors.ReleaseCursor(id); }
    void HideCursor(int id) { m_cursors.HideCursor(id); }
    int GetPrevIntersection(int id) const { return m_cursors.GetPrevIntersection(id); }
    const VirtualDisplayCursors& GetCursors() const { return m_cursors; }
    // Where the bands stand in the world: the head's pose at placement, then the handle's.
    const glm::mat4& GetDisplayTransform() const { return m_displayTransform; }
    const glm::mat4& GetWristTransform() const { return m_wristTransform; }
    // The grabbable handle the display follows (the core publishes it in the object scene).
    const std::shared_ptr<InteractiveSphere>& GetHandleObject() const { return m_handleObject; }
    // The right controller's pose in the world, for the wrist band.
    void UpdateWristTransform();

private:
    static int64_t Now();
    // (Re)creates the targets of views 0 to 5 at the layout's sizes.
    void MakeTargets();
    void MakeTarget(int view, const glm::ivec2& size);
    void DrawBand(int view, const glm::mat4& wvp, const glm::vec4& color);
    void MakeCursorSprite();
    // The display follows the handle once it is placed.
    void FollowHandle();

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
    glm::mat4 m_wristTransform{1.0f};
    std::shared_ptr<InteractiveSphere> m_handleObject;
    VirtualDisplayCursors m_cursors;
    KZ::VR::IControllerPtr m_rightController;
    KZ::VR::IControllerPtr m_leftController;
    const KZ::VRWorldTransform* m_world = nullptr;
    // The laser-pointer sprite: a GUI element drawn at each shown cursor.
    std::unique_ptr<KZ::GUIElement> m_cursorSprite;
    KZ::ScreenBufferSizes m_screenSizes;
    int64_t m_fadeStart = 0;
    bool m_enabled = false;
    bool m_initialised = false;
};
