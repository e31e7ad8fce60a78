#include "toolchain/toolchain.h"

#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolmenuhandler.h"

Toolchain::Toolchain(ToolDescription description, bool rightHand)
    : m_description(std::move(description)), m_rightHand(rightHand) {
    if (!m_description.menu.empty()) m_menuHandler = std::make_unique<ToolMenuHandler>(m_description, rightHand);
}

Toolchain::~Toolchain() = default;

void Toolchain::SetRadialMenu(std::unique_ptr<RadialMenuComponent> radial) { m_radialMenu = std::move(radial); }
