// The application's two menu entry points: the project list and the help menu.
#include "application/core/core.h"
#include "menustates/menustatemachine.h"
#include "application/frame/qvapplication.h"

void qvApplication::OpenProjectList() {
    if (!m_core) return;
    // The list opens either way; a failed close is in the log.
    if (m_core->GetProject()) (void)m_core->CloseProjects();
    MenuStateMachine* menus = m_objects.menuStateMachine;
    if (!menus) return;
    menus->ClearStates();
    menus->PushState<StartupMenuState>(1);
    menus->PushState<MainMenuState>(1, m_objects.voiceCommands);
}

void qvApplication::OpenHelpMenu() {
    MenuStateMachine* menus = m_objects.menuStateMachine;
    if (!menus) return;
    // The root state never pops: a stack of open menus alone would otherwise never empty.
    while (menus->IsMenuOpen() && !menus->IsAtRootState()) menus->PopState();
    menus->PushState<HelpMenuState>(1);
}
