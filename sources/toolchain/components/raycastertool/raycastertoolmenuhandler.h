#pragma once
// The ray caster tool's menu: the intensity-versus-distance histogram of the current site with
// the distance thresholds (the part of the rays that is measured), the thickness and volume
// they give, the lock and map modes, the box scale with its face area, the switches for the
// rays, the preview and the cast on launch, and the export and deletion of saved sites. It
// keeps no state: every value is read back from the ray caster, the tool's logic or the
// configuration. Frame thread only.
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/components/raycastertool/raycastertoolservices.h"
#include "toolchain/toolmenuhandler.h"

class RayCaster;
class RayCasterToolLogic;
namespace KZ {
class GUIElement;
}

class RayCasterToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = RayCasterToolMenuHandler;

    RayCasterToolMenuHandler(Toolchain* toolchain, RayCasterToolServices services);
    ~RayCasterToolMenuHandler() override;

    void Update(float dt) override;
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);

    KZ::GUIElement* GetRoot() const { return m_root; }
    // "Thickness: 1.50 units" and "Volume: ... cubic units" for the thresholds and site sides.
    static std::string ThicknessText(float low, float high, const glm::vec3& site, const std::string& unit);
    static std::string VolumeText(float low, float high, const glm::vec3& site, const std::string& unit);
    // The box's face area, (2 d M)^2, with the unit squared.
    static std::string BoxAreaText(float d, float largestSide, const std::string& unit);

private:
    using MenuTable = ActionTable<RayCasterToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    // An action on the ray caster: runs only when there is one.
    template <void (RayCasterToolMenuHandler::*Action)(RayCaster&, const MenuEvent&)>
    void WithCaster(const MenuEvent& event) {
        if (RayCaster* caster = Caster()) (this->*Action)(*caster, event);
    }
    void OnThresholds(RayCaster& caster, const MenuEvent& event);
    void OnMapMode(RayCaster& caster, const MenuEvent& event);
    void OnExport(RayCaster& caster, const MenuEvent& event);
    void OnDeleteSavedSites(RayCaster& caster, const MenuEvent& event);
    void OnShowRays(RayCaster& caster, const MenuEvent& event);
    void OnSkipPreview(RayCaster& caster, const MenuEvent& event);
    // Needs the caster only to be there.
    void OnBoxScale(RayCaster& caster, const MenuEvent& event);
    RayCaster* Caster() const { return m_services.rayCaster ? m_services.rayCaster() : nullptr; }
    RayCasterToolLogic* Logic() const;
    bool IsRight() const { return m_toolchain && m_toolchain->IsRightHand(); }
    // The current project's unit ("units" when it has none) and largest side; false without one.
    bool Volume(std::string& unit, float& largestSide) const;
    void FlagOtherMenu(RayCaster& caster) const;
    void RefreshHistogram();
    void RefreshThresholdsSlider();
    void RefreshMeasurements();
    void RefreshLockModes();
    void RefreshCheckBoxes();
    void RefreshBoxScale();
    void ShowBoxArea(float d);

    RayCasterToolServices m_services;
    KZ::GUIElement* m_root = nullptr;
};
