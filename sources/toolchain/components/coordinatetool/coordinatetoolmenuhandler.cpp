#include "toolchain/components/coordinatetool/coordinatetoolmenuhandler.h"

#include "kzframework/kzgui/kzguielement.h"
#include "kzframework/kzgui/kzguiloader.h"

std::unique_ptr<KZ::GUIElement> CoordinateToolMenuHandler::LoadMenu() {
    return KZ::GUILoader::GetInstance().LoadDOC(k_layout);
}
