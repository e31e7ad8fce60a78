#pragma once
// One tool on one hand, as the tool list describes it: its name, icon, display name and
// description, whether the local user is offered it, and its own menu when it has one.
#include <array>
#include <memory>
#include <string>

class RadialMenuComponent;
class ToolMenuHandler;

struct ToolDescription {
    std::string name;
    std::string displayName;
    std::string icon;
    std::string description;
    // The layout of the tool's own menu; empty for a tool without one.
    std::string menu;
    // Offered on the toolbar; tools the program hands out itself are not.
    bool user = true;
    // Usable only with a project open.
    bool needsProject = false;
    // Has a radial menu at the hand.
    bool radial = false;
};

class Toolchain {
public:
    Toolchain(ToolDescription description, bool rightHand);
    ~Toolchain();
    Toolchain(const Toolchain&) = delete;
    Toolchain& operator=(const Toolchain&) = delete;

    const std::string& GetName() const { return m_description.name; }
    const ToolDescription& GetDescription() const { return m_description; }
    bool IsRightHand() const { return m_rightHand; }
    // Icon texture, display name, description.
    std::array<std::string, 3> GetIcon() const {
        return {m_description.icon, m_description.displayName, m_description.description};
    }
    ToolMenuHandler* GetMenuHandler() const { return m_menuHandler.get(); }
    // Null for a tool without one; the tool chains give it its services when the tool is first
    // taken into the hand.
    RadialMenuComponent* GetRadialMenu() const { return m_radialMenu.get(); }
    void SetRadialMenu(std::unique_ptr<RadialMenuComponent> radial);

private:
    ToolDescription m_description;
    bool m_rightHand;
    std::unique_ptr<ToolMenuHandler> m_menuHandler;
    std::unique_ptr<RadialMenuComponent> m_radialMenu;
};

using ToolchainPtr = std::shared_ptr<Toolchain>;
