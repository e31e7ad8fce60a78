#pragma once
// The decorator tool's controller: the thickness dial on the touch pad (it takes a touch only
// after 0.3 s, so a click for the radial menu never turns it), the shape colour, and the
// previews drawn at the tip: the arrow or box being made, the tip dot, the selection cross.
#include <glm/vec4.hpp>

#include "rendering/kzvr/kzvrcontroller.h"

#include "toolchain/defaulttoolscene.h"
#include "toolchain/trackpaddial.h"

class DecoratorToolScene : public DefaultToolScene {
public:
    using DefaultToolScene::DefaultToolScene;
    static constexpr float k_touchDelay = 0.3f;
    static constexpr float k_thicknessStep = 0.0004f;
    static constexpr int k_colourCount = 7;
    static constexpr int k_noColour = 7;

    void Init(const pugi::xml_node& element) override;
    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;

    void StartArrowPreview(const glm::vec4& start);
    void StartBoxPreview(const glm::vec4& start);
    void ClearPreview() { m_arrowPreview = m_boxPreview = false; }
    // 0 to 6 take that row of the colour table; 7 and anything outside change nothing.
    void SetColorIndex(int index);
    int GetColorIndex() const { return m_colorIndex; }
    const glm::ivec4& GetColor() const { return m_color; }
    // World thickness of new shapes: (dial step + 1) x 0.0004.
    float GetThickness() const;
    void SetTip(const glm::vec4& tip) { m_tip = tip; }
    void SetPlacementScale(float scale) { m_placementScale = scale; }
    void SetTipDot(bool on) { m_tipDot = on; }
    void SetSelectionCross(bool on) { m_selectionCross = on; }
    bool IsArrowPreview() const { return m_arrowPreview; }
    bool IsBoxPreview() const { return m_boxPreview; }
    bool IsTipDot() const { return m_tipDot; }
    TrackpadDial2& GetDial() { return m_dial; }
    const glm::vec4& GetStart() const { return m_start; }
    float GetPlacementScale() const { return m_placementScale; }
    bool IsSelectionCross() const { return m_selectionCross; }

private:
    TrackpadDial2 m_dial;
    float m_touchTime = 0.0f;
    KZ::VR::IControllerPtr m_touching;
    bool m_touchLatched = false;
    bool m_arrowPreview = false;
    bool m_boxPreview = false;
    bool m_tipDot = false;
    bool m_selectionCross = false;
    float m_placementScale = 1.0f;
    int m_colorIndex = 0;
    glm::vec4 m_tip{0.0f};
    glm::vec4 m_start{0.0f};
    glm::ivec4 m_color{240, 0, 15, 255};
    glm::ivec4 m_previewColor{240, 0, 15, 100};
};
