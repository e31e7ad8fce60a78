#include "menustates/meshreviewmenustate.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzgui/kzguiloader.h"
#include "menustates/menustatemachine.h"

MeshReviewMenuState::~MeshReviewMenuState() {
    if (KZ::EventManager* events = GetEventManager()) events->RemoveReceiver<MenuEvent>(this);
}

void MeshReviewMenuState::Init() {
    m_root = KZ::GUILoader::GetInstance().LoadDOC("MeshReviewMenu.xml");
    RegisterMenuEvents();
    for (const char* action : {"meshReview_update", "mesh_action", "sort_name", "sort_type", "meshReview_return"}) {
        AddEvent(action, [action](const MenuEvent&) {
            Print(LogWarning, "Mesh review menu: the command \"%s\" is not handled yet", action);
        });
    }
}

void MeshReviewMenuState::OnMenuButton() {
    if (MenuStateMachine* machine = GetMachine()) machine->PopState();
}
