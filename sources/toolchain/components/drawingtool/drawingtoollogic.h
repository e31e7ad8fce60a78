#pragma once
// The drawing tool's hand: while the trigger is held the tip is sampled into a stroke (a node
// each time it moved more than one project unit), each node shared as it is made and the whole
// stroke handed to the drawing manager on release; with the grip held the colour is the
// eraser and the held trigger removes the local strokes the brush touches. The touch-pad knob
// sets the brush size; the radial menu undoes, redoes, clears and swaps the brush, or, while
// the drawing is shared, steps the colour.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "pointannotations/drawingmanager/drawingmanager.h"
#include "toolchain/components/drawingtool/drawingtoolservices.h"
#include "toolchain/handedservices.h"
#include "toolchain/toolcomponent.h"
#include "toolchain/trackpaddial.h"

class DrawingToolLogic : public ToolComponent, public HandedServices<DrawingToolServices> {
public:
    using TypeFamily = DrawingToolLogic;
    using ToolComponent::ToolComponent;
    static constexpr int k_eraser = 7;
    // The stroke number an erase node carries; a drawn stroke never gets it.
    static constexpr uint16_t k_eraseStroke = 65535;

    void Init(const pugi::xml_node& element) override;
    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    // The radial actions.
    void Undo();
    void Redo();
    void Clear();
    void SwapBrush();
    void NextColor();
    void PreviousColor();

    float GetBrushSize() const { return m_brushSize; }
    uint16_t GetStrokeNumber() const { return m_strokeNumber; }
    void SetStrokeNumber(uint16_t number) { m_strokeNumber = number; }
    const std::vector<DrawingNode>& GetStroke() const { return m_stroke; }
    TrackpadDial1& GetDial() { return m_dial; }

private:
    DrawingManager* Drawings() const;
    bool Right() const;
    void HandOver(DrawingManager& drawings);
    void Sample(DrawingManager& drawings, const DrawingPlacement& placement, const glm::vec3& tip,
                const glm::vec3& direction);
    void FillRadialMenu();
    void FillRadialSides();
    void DrawPreview(DrawingManager& drawings, const glm::mat4& world);

    glm::vec3 m_lastPosition{0.0f};
    std::vector<DrawingNode> m_stroke;
    uint16_t m_strokeNumber = 0;
    TrackpadDial1 m_dial;
    int m_lastDialStep = 0;
    float m_brushSize = 0.05f;
    int m_shownBrushType = -1;
    bool m_drawing = false;
    int m_shownSides = -1;
};
