#pragma once
// The transformation tool's hand. One hand carries what it grabs as if fixed to the controller;
// two hands on the same thing turn and scale it about their midpoint. What is held is the open
// project's volume, the attached project's, both, or in surfaces-only mode a project's mesh set
// or its selected mesh. With a point-set mode on, the trigger picks (or drags) point pairs that
// align the surfaces onto the volume or the attached volume onto the open one. Registered under
// the tool list's class name "TransformationTool"; the placeholder class is its base, so that
// the Toolchain finds it by that family.
#include <array>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "toolchain/components/transformtool/pointsetalignment.h"
#include "toolchain/components/transformtool/transformtoolservices.h"
#include "toolchain/handedservices.h"
#include "toolchain/toollogic.h"

class RadialMenuComponent;

class TransformToolLogic : public TransformationTool, public HandedServices<TransformToolServices> {
public:
    // What a hand holds: nothing, the open project's target, the attached one's, both.
    enum Grab : int { k_none = 0, k_open = 1, k_attached = 2, k_both = 3 };
    enum PointSetMode : int { k_modeOff = 0, k_modeSurfaces = 1, k_modeVolumes = 2 };
    static constexpr float k_tipReach = 0.07f;
    static constexpr float k_pulseTravel = 0.05f;
    static constexpr float k_hoverDistance = 0.015f;
    static constexpr glm::ivec4 k_selectedBox{222, 180, 87, 255};
    static constexpr glm::ivec4 k_unselectedBox{76, 157, 189, 100};
    static constexpr std::array<const char*, 6> k_icons = {
        "Transformation_Teleport.pvr",          "Transformation_ResetMesh.pvr",
        "Transformation_LaserPointer.pvr",      "Transformation_SurfaceOnly_ON.pvr",
        "Transformation_SurfaceOnly_OFF.pvr",   "RotateData.pvr"};

    using TransformationTool::TransformationTool;

    const TransformToolServices& Services() const { return *m_services; }

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    int GetGrabState() const { return m_grab; }
    void SetGrabState(int state) { m_grab = state; }
    bool IsPointerOn() const { return m_pointer; }
    bool IsHovering() const { return m_hover; }

    // Point-set alignment.
    int GetPointSetMode() const { return m_pointSetMode; }
    void SetPointSetMode(int mode) { m_pointSetMode = mode; }
    void SetProjectLock(bool on) { m_services->shared->projectLock = on; }
    bool GetProjectLock() const { return m_services->shared->projectLock; }
    void ClearPointSet() { m_services->shared->points.Clear(); }
    // Empties the points, switches the mode off and shows "Transform Surfaces Only" again.
    void ResetPointSet();
    bool IsAwaitingSecondPoint() const { return m_services->shared->points.IsAwaitingSecondPoint(); }
    bool HasEnoughPointPairs() const { return m_services->shared->points.HasEnoughPairs(); }
    // The alignment of the picked pairs, with their first points taken into the mesh set's
    // frame by `meshSetTransform` (surfaces) or both sets into the world (volumes).
    PointSetAlignment ComputeAlignment(const glm::mat4& meshSetTransform, bool surfaces);
    void DrawPointSets();
    // Ends the grab the wrist menu interrupts; a value below 2 shows "Transform Surfaces Only".
    void OnWristSelection(const std::string& value);

    // The radial menu's actions.
    void ToggleRotation();
    void TogglePointer();
    void ResetSurfaces();
    void ToggleSurfacesOnly();
    // Section 3's icon and label for surfaces-only mode on (true) or off.
    void ShowSurfacesOnly(bool on);
    const std::string& GetSectionIcon(int section) const { return m_sectionIcons[size_t(section)]; }

    // The sections' labels and actions, as the menu opens.
    void FillRadialMenu();
    // The controller's pointer tip in the world.
    glm::vec3 WorldTip(const KZ::VR::IController& controller) const;

private:
    bool Right() const;
    RadialMenuComponent* Radial() const;
    KZ::VR::IControllerPtr OtherController() const;
    TransformToolLogic* OtherTool(const KZ::VR::IControllerPtr& other) const;
    // The controller's frame, position and tip in a project's parent frame (its placement, or
    // its local frame in surfaces-only mode); the world without the project.
    glm::mat4 FrameIn(const TransformProject& project, const KZ::VR::IController& controller) const;
    glm::vec3 PointIn(const TransformProject& project, const glm::vec3& world) const;
    void CaptureGrabReference(const KZ::VR::IController& controller);
    // Start matrices from the current targets of the grab state, and the two-hand references.
    void CaptureStarts(int state);
    void CaptureTwoHandReferences();
    glm::mat4 CurrentTarget(const TransformProject& project) const;
    void ApplyTarget(bool attached, const TransformProject& project, const glm::mat4& matrix);
    bool UpdateHeldMatrices(const KZ::VR::IControllerPtr& controller);
    bool ApplyTwoHands(TransformToolLogic& other);
    void ShowSelection(bool surfaces, const KZ::VR::IControllerPtr& controller);
    void Rebase(const KZ::VR::IControllerPtr& other);
    void PickPoint(const KZ::VR::IController& controller);
    void DrawTipAxes();
    // The laser the radial menu's pointer section turns on: "Accent", or the avatar's colour
    // in a room.
    void DrawPointer();
    glm::ivec3 PointerColour() const;
    glm::ivec3 AxesColour() const;
    bool NarrationPlaying() const { return m_services->narrationState && m_services->narrationState() == 2; }

    int m_grab = k_none;
    int m_pointSetMode = k_modeOff;
    bool m_hover = false;
    bool m_pointer = false;
    glm::mat4 m_firstReference{1.0f};
    glm::mat4 m_secondReference{1.0f};
    glm::mat4 m_openTarget{1.0f};
    glm::mat4 m_attachedTarget{1.0f};
    glm::vec3 m_lastPulse{0.0f};
    std::array<std::string, 5> m_sectionIcons;
};
