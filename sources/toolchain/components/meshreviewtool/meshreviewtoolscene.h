#pragma once
// The mesh review tool's controller: the plain model, the marker colour the panel chose (read
// modulo 8: 0-6 the colours, 7 the eraser), the action (always "Count") and the controller's
// small display, which shows the two of them on a dark plate behind the touch pad.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "toolchain/defaulttoolscene.h"
#include "toolchain/meshtoolservices.h"

class MeshReviewToolScene : public DefaultToolScene {
public:
    // The display's picture in pixels, and its width in the scene (4 cm).
    static constexpr int k_displayWidth = 150;
    static constexpr int k_displayHeight = 75;
    static constexpr float k_displaySize = 0.04f;

    explicit MeshReviewToolScene(Toolchain* toolchain, std::shared_ptr<const MeshToolServices> services = nullptr);

    // Draws the display every frame while a project is open.
    void Update(float dt) override;

    int32_t GetColorIndex() const { return m_colorIndex % 8; }
    // Stored as given; the modulo is taken when read.
    void SetColorIndex(int32_t index) { m_colorIndex = index; }
    int32_t GetActionIndex() const { return m_actionIndex; }
    static std::string GetActionName(int32_t index);
    // The display's lines for the stored colour index and the action.
    std::array<std::string, 2> DisplayLines() const;
    bool IsDisabled() const override { return false; }

private:
    void RenderDisplay(const KZ::VR::IController& controller);

    std::shared_ptr<const MeshToolServices> m_services;
    int32_t m_colorIndex = 0;
    int32_t m_actionIndex = 0;
    // The display's picture, drawn again only when its text changes.
    std::shared_ptr<KZ::Texture> m_display;
    std::string m_displayText;
};
