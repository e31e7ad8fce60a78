#pragma once
// The ray caster tool's hand: a box-shaped site held at the controller (free, or locked to the
// data's axial, sagittal or coronal orientation) is drawn as a preview every frame and cast
// through the current project's volume on a trigger release; the radial menu lengthens or
// shortens the rays, resets the ray caster and saves the active site. In a room the site goes
// to every user through the shared state, whose ray casters (this one included) cast it.
// Frame thread only.
#include <cstdint>

#include <glm/mat4x4.hpp>

#include "toolchain/components/raycastertool/raycastersite.h"
#include "toolchain/components/raycastertool/raycastertoolservices.h"
#include "toolchain/toolcomponent.h"

class RadialMenuComponent;

class RayCasterToolLogic : public ToolComponent {
public:
    using TypeFamily = RayCasterToolLogic;
    enum RayLockMode : int32_t { k_unlocked = 0, k_axial = 1, k_sagittal = 2, k_coronal = 3 };
    static constexpr float k_distanceStep = 0.0025f;
    static constexpr float k_minDistance = 0.0025f;
    static constexpr float k_maxDistance = 0.5f;

    RayCasterToolLogic(Toolchain* toolchain, RayCasterToolServices services);

    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    float GetBoxScale() const { return m_shape.boxScale; }
    // Snapped to whole voxel steps of the open project; a value that is no number, or a
    // project whose sizes give no step, changes nothing.
    void SetBoxScale(float value);
    int32_t GetRayLockMode() const { return m_lockMode; }
    void SetRayLockMode(int32_t mode) { m_lockMode = mode; }

    // The radial menu's actions.
    void ResetRayCaster();
    void SaveActiveSite();

    const RayCasterSite::Shape& GetShape() const { return m_shape; }
    const RayCasterSite::Shape& GetSavedShape() const { return m_saved; }
    const glm::mat4& GetSiteBox() const { return m_siteBox; }
    const glm::mat4& GetControllerFrame() const { return m_frame; }
    bool IsFlipped() const { return m_flipped; }
    // Whether the site follows the controller (a box was placed this frame).
    bool HasSite() const { return m_hasSite; }
    bool IsIncreasing() const { return m_increasing; }
    bool IsDecreasing() const { return m_decreasing; }

private:
    RadialMenuComponent* PrepareRadial();
    int ClientState() const { return m_services.clientState ? m_services.clientState() : 0; }
    void ShareSite(const glm::mat4& box) const {
        if (m_services.shareSite) m_services.shareSite(box);
    }
    void ShareSaved(bool saved) const {
        if (m_services.shareSaved) m_services.shareSaved(saved);
    }

    RayCasterToolServices m_services;
    glm::mat4 m_siteBox{1.0f};
    glm::mat4 m_frame{1.0f};
    RayCasterSite::Shape m_shape;
    RayCasterSite::Shape m_saved;
    bool m_increasing = false;
    bool m_decreasing = false;
    bool m_flipped = false;
    bool m_hasSite = false;
    int32_t m_lockMode = k_unlocked;
    RadialMenuComponent* m_preparedRadial = nullptr;
};
