#pragma once
// The region tool's hand. While the region is not locked the trigger draws a box from the tip,
// or drags the corner or edge the hand highlights (an edge beats a corner that is no nearer);
// locked, the trigger applies the mask edit mode with a brush at the tip: paint (the grip
// erases), select, merge, delete or dilate. The radial menu locks, saves or discards the box,
// offers the rendering modes before a box exists, shows or hides masks and steps mask ids.
// Both hands edit one region manager: a hand starts nothing while the other one highlights,
// drags or draws. Registered as "RoiToolLogic".
#include <functional>
#include <memory>
#include <utility>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "toolchain/components/roitool/roitoolrules.h"
#include "toolchain/components/roitool/roitoolservices.h"
#include "toolchain/toolcomponent.h"

class DenseVoxelRenderer;
class OctreeDriver;
class RadialMenuComponent;

class RoiToolLogic : public ToolComponent {
public:
    using TypeFamily = RoiToolLogic;
    using ToolComponent::ToolComponent;
    // A new tool starts with no mesh tasks awaited.
    void SetServices(std::shared_ptr<const RoiToolServices> services);

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    // Brush size 1 to 16 steps of 4 mm.
    void SetBrushSize(int size);
    float GetBrushRadius() const { return m_brushRadius; }
    void ResetInteraction();
    void RefreshMaskCounting(bool bothHands, bool afterSelect);
    void RefreshRadialMenu();
    void CycleMaskVisibility();
    void ShowSurfacePrompt(bool finished);
    void RunRadialAction(RoiRadialAction action);

    // The mask actions of the edit modes.
    void PickMaskUnderBrush();
    void MergeUnderBrush();
    void DeleteUnderBrush();
    void UndoMaskEdit();
    void ClearPickedMask();

    // Whether this hand holds or offers the box's handles or draws it (the other hand waits).
    bool IsBusyWithBox() const { return m_highlighting || m_draggingEdge || m_draggingCorner || m_drawingRoi; }
    bool IsTriggerHeld() const { return m_triggerHeld; }
    bool IsErasing() const { return m_eraseHeld; }
    bool IsAwaitingSurfaceChoice() const { return m_awaitingSurfaceChoice; }
    bool IsDraggingCorner() const { return m_draggingCorner; }
    bool IsDraggingEdge() const { return m_draggingEdge; }
    bool IsDrawingRoi() const { return m_drawingRoi; }
    // The strokes painted since the tool was made (each also shared in a room).
    int GetStrokeCount() const { return m_strokes; }
    // The brush colour of this frame (RGBA 0..255) and the last stroke's shared record.
    glm::ivec4 GetBrushColour() const { return m_brushColour; }
    const MaskStroke& GetLastStroke() const { return m_lastStroke; }

private:
    ROIManager* Roi() const;
    VoxelProject* Project() const;
    std::shared_ptr<DenseVoxelRenderer> Renderer() const;
    OctreeDriver* Octree() const;
    RoiToolLogic* OtherHand() const;
    bool BlockMode() const;
    void Pulse(const KZ::VR::IControllerPtr& controller, float strength) const;
    bool TipInProject(glm::vec3& tip) const;
    bool TipInWorld(glm::vec3& tip) const;
    // The project's scale (scene units per project unit), 1 without one.
    float ProjectScale() const;
    void SetMaskId(uint16_t id, bool recount, bool bothProjects);
    void RefreshStatistics();
    void SaveMask();
    void UpdateMaskEditing();
    void UpdateBoxEditing();
    void PaintAtTip(glm::vec4& colour);
    void Probe(int kind);
    void DrawSphere(const glm::vec3& at, float radius, const glm::ivec4& colour);
    void ForceBox(int level);

    std::shared_ptr<const RoiToolServices> m_services = std::make_shared<RoiToolServices>();
    glm::vec3 m_roiStart{0.0f};
    glm::vec3 m_roiEnd{0.0f};
    bool m_triggerHeld = false;
    bool m_drawingRoi = false;
    bool m_roiJustDrawn = false;
    bool m_draggingCorner = false;
    bool m_draggingEdge = false;
    bool m_highlighting = false;
    bool m_awaitingSurfaceChoice = false;
    bool m_eraseHeld = false;
    std::function<void()> m_pickAction;
    std::function<void()> m_mergeAction;
    std::function<void()> m_clearPickAction;
    std::function<void()> m_deleteAction;
    std::function<void()> m_undoAction;
    float m_brushRadius = 0.02f;
    bool m_bitModeAtBuild = false;
    int m_strokes = 0;
    glm::ivec4 m_brushColour{0};
    MaskStroke m_lastStroke;
};
