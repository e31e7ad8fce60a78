#include "apps/qvistor/viewmenu.h"

#include <cstdio>

#include "core.h"
#include "executiondriver.h"
#include "menustates/menustatemachine.h"
#include "qvapplication.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

namespace QvApp {

void OpenMenuForView(ExecutionDriver& driver, const std::string& menu) {
    qvApplication* app = driver.GetApp();
    if (menu == "list")
        app->OpenProjectList();
    else if (menu == "help")
        app->OpenHelpMenu();
    const MenuStateMachine* menus = app->GetCore().GetMenuStateMachine();
    const MenuState* top = menus ? menus->GetCurrentState() : nullptr;
    if (!top) {
        printf("Menu: none\n");
        return;
    }
    printf("Menu: %d %s, %zu state(s)\n", int(top->GetMenuId()), top->IsMenuOpen() ? "open" : "closed",
           menus->GetStateCount());
    // The words the recogniser listens for in that menu.
    if (const VoiceCmd::VoiceCommandManager* voice = app->GetCore().GetVoiceCommandManager())
        printf("Voice rule: %d\n", voice->GetCurrentGrammarRule());
}

}  // namespace QvApp
