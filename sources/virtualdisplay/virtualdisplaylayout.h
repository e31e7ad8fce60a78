#pragma once
// The geometry of the virtual display without graphics: the views' sizes, visibility and
// local transforms, the transition between the normal and the dedicated arrangement, the
// desktop and headset modes, and the band mesh. The display draws what this computes.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "rendering/kzgui/kzguitypes.h"
#include "virtualdisplay/menudisplay.h"

class VirtualDisplayLayout {
public:
    static constexpr int k_viewCount = MenuDisplay::k_viewCount;
    // Mode 0 curved bands in the headset, 1 one flat quad on the desktop.
    enum Mode : int32_t { k_headset = 0, k_desktop = 1 };

    VirtualDisplayLayout();
    void Init(const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi);

    // Advances a running transition (0.5 s each way); true when the target sizes changed.
    bool Update(float seconds);
    void StartTransitionToDedicatedMode() { m_transitionState = MenuDisplay::k_toDedicated; }
    void StartTransitionToNormalMode() { m_transitionState = MenuDisplay::k_toNormal; }
    int32_t GetTransitionState() const { return m_transitionState; }
    float GetTransition() const { return m_transition; }

    // True when the mode changed (the target sizes are then to be made again).
    bool SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    glm::ivec2 GetDPI() const { return m_dpi; }

    void SetViewVisible(int view, bool visible);
    bool IsViewVisible(int view) const;
    bool IsViewHidden(int view) const { return view < 0 || view >= k_viewCount || m_viewHidden[view]; }
    void SetControllersPresent(bool right, bool left) {
        m_rightController = right;
        m_leftController = left;
    }
    bool HasHandleMenu() const;

    // Width and height of a view's target; (0, 0) for views 6 and 7, which have none.
    glm::ivec2 GetTargetSize(int view) const;
    // The screen a view's tree is laid out on, for a target of the given size.
    KZ::GUIScreen GetSurface(const glm::ivec2& targetSize) const;
    // Identity with element [0][0] = height / width of the target.
    static glm::mat4 GetProjectionMatrix(const glm::ivec2& targetSize);
    // Local transform of views 0-3, and of the radial content (index 4).
    const glm::mat4& GetViewTransform(int index) const { return m_viewTransforms[static_cast<size_t>(index)]; }
    // Band uniforms of a view: radius and half height, and half arc angle.
    glm::vec2 GetBandSize(int view) const;
    float GetBandAngle(int view) const;
    // Width over height of a view's GUI (the cursor's x runs over [-aspect, aspect]).
    float GetViewAspect(int view) const;

    void ChangeWristMenuWidthHeight(float scale);
    void SetIsLocationLocked(bool locked) { m_locationLocked = locked; }
    bool GetIsLocationLocked() const { return m_locationLocked; }
    // Requests a new placement in front of the head unless the location is locked.
    bool ResetPosition() {
        m_placementRequested = !m_locationLocked;
        return m_placementRequested;
    }
    bool IsPlacementRequested() const { return m_placementRequested; }
    void ClearPlacementRequest() { m_placementRequested = false; }
    // The handle's pose relative to the display.
    const glm::mat4& GetHandleOffset() const { return m_handleOffset; }

    // A grid of (u, v) vertices, `columns` x `rows`, and its triangles.
    static void BuildBandMesh(int columns, int rows, std::vector<float>& uv, std::vector<uint32_t>& indices);

private:
    void UpdateViewTransforms();

    glm::vec2 m_mainSize{1.175f, 0.4f};
    float m_mainAngle = 0.5f;
    glm::vec2 m_wristSize{0.08f, 0.02f};
    float m_wristAngle = 0.667f;
    std::array<float, 6> m_viewAspect{};
    std::array<bool, k_viewCount> m_viewHidden{};
    std::array<glm::mat4, 5> m_viewTransforms{};
    int32_t m_mode = k_desktop;
    glm::ivec2 m_dpiSetting{72, 72};
    glm::ivec2 m_dpi{72, 72};
    float m_transition = 0.0f;
    int32_t m_transitionState = MenuDisplay::k_normal;
    bool m_rightController = false;
    bool m_leftController = false;
    bool m_locationLocked = false;
    bool m_placementRequested = true;
    glm::mat4 m_handleOffset{1.0f};
};
