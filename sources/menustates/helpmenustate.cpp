/*
 * Shows the tutorial list and plays the chosen one through functions supplied by the session. The
 * constructor loads the button template, and Init loads the menu, clones the template once per
 * tutorial and connects the actions. Each button carries its file's path as the argument of its
 * event, and OnTutorial plays whatever path arrives, so the two share no index or lookup. The exit
 * action and the menu button both pop this state.
 */
#include "menustates/helpmenustate.h"

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "menustates/helpmenuservices.h"
#include "menustates/menustatemachine.h"

namespace {
// The label font of a tutorial's button.
constexpr int32_t k_labelFont = 1;
}  // namespace

HelpMenuState::HelpMenuState(MenuStateMachine* machine, int variant)
    : MenuEventState(machine, k_menuId),
      m_buttonTemplate(KZ::GUILoader::GetInstance().LoadDOC("HelpMenuButtonTemplate.xml")),
      m_variant(variant) {}

// Takes this object off the receiver list, so that no menu event is delivered to it after its
// destruction.
HelpMenuState::~HelpMenuState() {
    if (KZ::EventManager* events = GetEventManager()) events->RemoveReceiver<MenuEvent>(this);
}

// The order matters: the list is filled after the menu is loaded, because BuildTutorialList
// searches m_root, and the actions are checked after their handlers are added.
void HelpMenuState::Init() {
    RegisterMenuEvents();
    m_root = KZ::GUILoader::GetInstance().LoadDOC("HelpMenu.xml");
    BuildTutorialList();
    AddEvent("help_menu_action", [this](const MenuEvent& event) { OnTutorial(event); });
    AddEvent("help_exit", [this](const MenuEvent&) {
        if (MenuStateMachine* machine = GetMachine()) machine->PopState();
    });
    CheckActions(m_root.get(), "HelpMenu.xml");
    CheckActions(m_buttonTemplate.get(), "HelpMenuButtonTemplate.xml");
}

void HelpMenuState::BuildTutorialList() {
    auto* list = m_root ? dynamic_cast<KZ::GUIScrollWindow*>(m_root->FindElement("ScrollList")) : nullptr;
    if (!list) {
        Print(LogWarning, "The help menu has no scroll list \"ScrollList\"");
        return;
    }
    // Empties the list first, so calling this again replaces the rows instead of doubling them.
    list->DeleteChildren();
    for (size_t i = 0; i < k_tutorials.size() && m_buttonTemplate; ++i) {
        const Tutorial& tutorial = k_tutorials[i];
        std::unique_ptr<KZ::GUIElement> row = m_buttonTemplate->Clone();
        row->ClearLayoutConstraints();
        row->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Abs, 0.0f);
        // Rows are placed by index: the first at 0 points, the second at 85, the third at 170.
        row->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, k_rowPoints * static_cast<float>(i));
        row->AddLayoutConstraint(KZ::GUIAnchor::Right, KZ::GUIUnit::Abs, 0.0f);
        if (KZ::GUIElement* button = row->FindElement("Button")) {
            // Renamed after its tutorial, so the rows do not all share the template's name
            // "Button".
            button->SetName(tutorial.title);
            if (auto* input = dynamic_cast<KZ::GUIInputElement*>(button))
                input->SetArgument(std::string(k_folder) + tutorial.file);
        }
        if (auto* label = dynamic_cast<KZ::GUILabel*>(row->FindElement("ButtonLabel"))) {
            label->m_text = tutorial.title;
            label->m_fontIndex = k_labelFont;
        }
        list->AddChild(std::move(row));
    }
    // The scroll range covers all rows: 12 tutorials of 85 points make 1020.
    list->SetInternalLength(k_rowPoints * static_cast<float>(k_tutorials.size()));
    list->SetItemLength(k_rowPoints);
    if (KZ::EventManager* events = GetEventManager()) m_root->RegisterEvents(*events, MenuMask::k_state);
}

void HelpMenuState::OnTutorial(const MenuEvent& event) {
    MenuStateMachine* machine = GetMachine();
    if (!machine) return;
    const HelpMenuServices& services = machine->Services().Of<HelpMenuServices>();
    // Whatever plays stops first; the menu stays open over the tutorial.
    if (services.stopPresentation) services.stopPresentation();
    if (services.stopNarration) services.stopNarration();
    // An empty playPresentation is passed over silently; the error is logged only when the
    // function ran and returned false.
    if (services.playPresentation && !services.playPresentation(std::filesystem::u8path(event.argument)))
        Print(LogError, "The tutorial \"%s\" could not be played", event.argument.c_str());
}

void HelpMenuState::OnMenuButton() {
    if (MenuStateMachine* machine = GetMachine()) machine->PopState();
}
