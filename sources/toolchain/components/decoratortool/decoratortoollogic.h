#pragma once
// The decorator tool's hand. An arrow or a box takes two trigger clicks: the first fixes the
// start at the tip (its release does nothing), the second press starts a hold and its release
// within 0.75 s hands the shape to the decorator manager; held longer, the shape is dropped
// with a strong pulse. While the grip is held the shapes under the tip are selected and a
// trigger press deletes them. The radial menu shows or hides all decorations and switches
// between arrows and boxes.
#include <memory>

#include <glm/vec4.hpp>

#include "toolchain/components/decoratortool/decoratortoolservices.h"
#include "toolchain/handedservices.h"
#include "toolchain/toolcomponent.h"

class DecoratorToolScene;
class DecoratorToolManager;

class DecoratorToolLogic : public ToolComponent, public HandedServices<DecoratorToolServices> {
public:
    using TypeFamily = DecoratorToolLogic;
    using ToolComponent::ToolComponent;
    enum Mode : int {
        k_arrowStart = 0,
        k_arrowEnd = 1,
        k_boxStart = 2,
        k_boxEnd = 3,
        k_selectFromArrow = 4,
        k_selectFromBox = 5
    };
    static constexpr float k_holdLimit = 0.75f;

    void Init(const pugi::xml_node& element) override;
    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }

    void ToggleSelection();
    void Reset();
    // The radial menu's switch between arrows and boxes.
    void ToggleShape();
    // The menu's shape choice (false arrows, true boxes); the switch happens on the next update.
    void ChooseShape(bool box);
    int GetMode() const { return m_mode; }
    bool IsBoxChosen() const { return m_boxChosen; }

private:
    DecoratorToolManager* Decorations() const;
    DecoratorToolScene* Scene() const;
    glm::vec4 Tip() const;
    float Scale() const;
    void SyncMenu();
    void DrawPreviews();
    void SetShowSection(DecoratorToolManager& decorations);

    bool m_boxChosen = false;
    bool m_shapeSwitchRequested = false;
    int m_mode = k_arrowStart;
    bool m_holdRunning = false;
    bool m_justPlaced = false;
    float m_holdTime = 0.0f;
    glm::vec4 m_start{0.0f};
};
