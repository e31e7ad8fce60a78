/*
 * Builds the menu's elements from its layout file through the shared GUI loader.
 */
#include "toolchain/components/coordinatetool/coordinatetoolmenuhandler.h"

#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiloader.h"

std::unique_ptr<KZ::GUIElement> CoordinateToolMenuHandler::LoadMenu() {
    return KZ::GUILoader::GetInstance().LoadDOC(k_layout);
}
