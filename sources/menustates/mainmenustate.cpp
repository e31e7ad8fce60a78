// The main menu's frame: loading, the event table, folders, sorting, the view switch, the
// grid's hover names, and choosing and opening projects.
#include "menustates/mainmenustate.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "configsettings/configsettings.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kztextengine/kztextengine.h"
#include "menustates/menustatemachine.h"
#include "menustates/projectmenuservices.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "virtualdisplay/menudisplay.h"

namespace {

// In state 2 a chosen project is only passed on through shareOpening; in state 3 it is passed on
// and opened here as well.
constexpr int32_t k_clientConnected = 2;
constexpr int32_t k_clientRecording = 3;

void SetVisible(KZ::GUIElement* element, bool visible) {
    if (element) element->m_visible = visible;
}

}  // namespace

// A thumbnail job knows its card by index alone, so the callback looks the element up in
// m_cardThumbnails when it runs. An index outside the present cards, or a card without a
// thumbnail, drops the image.
MainMenuState::MainMenuState(MenuStateMachine* machine, int variant, VoiceCmd::VoiceCommandManager* voice)
    : MenuEventState(machine, k_menuId), m_variant(variant), m_voice(voice) {
    m_thumbnails.SetApply([this](size_t card, Thumbnail::Image& image) {
        if (card >= m_cardThumbnails.size() || !m_cardThumbnails[card]) return;
        if (Services().showThumbnail) Services().showThumbnail(*m_cardThumbnails[card], image);
    });
}

// The event manager was given this object as a receiver, so it is taken out here too, for a state
// destroyed without OnExit.
MainMenuState::~MainMenuState() {
    if (KZ::EventManager* events = GetEventManager())
        events->RemoveReceiver<KZ::BasicEvents::GUIHoverEvent>(this);
}

// Without a machine the answer is a static, empty set of services, so the reference stays valid
// and callers need only test the single service they use.
const ProjectMenuServices& MainMenuState::Services() const {
    static const ProjectMenuServices k_none;
    const MenuStateMachine* machine = GetMachine();
    return machine ? machine->Services().Of<ProjectMenuServices>() : k_none;
}

// Loads the layouts, looks up the elements the other methods use, pushes the voice rule and fills
// the event table. No card is built here: m_listDirty leaves that to the first Update, when the
// templates are in place.
void MainMenuState::Init() {
    const ProjectMenuServices& services = Services();
    if (!m_voice) m_voice = services.voice;
    m_thumbnails.SetTaskManager(services.tasks);
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    m_root = loader.LoadDOC("MainMenu.xml");
    if (KZ::EventManager* events = GetEventManager()) {
        RegisterMenuEvents();
        events->AddReceiver<KZ::BasicEvents::GUIHoverEvent>(this, MenuMask::k_allStates);
    }
    m_listDirty = true;
    m_currentFolder.clear();
    m_projectButtonTemplate = loader.LoadDOC("MainMenuButtonTemplate.xml");
    m_alphabetButtonTemplate = loader.LoadDOC("AlphabetButtonTemplate.xml");
    m_xButtonTemplate = loader.LoadDOC("XButtonTemplate.xml");
    if (m_root) {
        SetVisible(m_root->FindElement("ConfirmButton"), false);
        SetVisible(m_root->FindElement("FirstProjectButton"), false);
        SetVisible(m_root->FindElement("SecondProjectButton"), false);
        // Each step down allows for a missing parent, so a layout without this branch merely goes
        // without the filter box.
        KZ::GUIElement* background = m_root->FindElement("Background");
        KZ::GUIElement* sorting = background ? background->FindElement("SortingButtons") : nullptr;
        KZ::GUIElement* filter = sorting ? sorting->FindElement("filterContainer") : nullptr;
        if (filter) {
            std::unique_ptr<KZ::GUIElement> box = loader.LoadDOC("FilterCheckBoxTemplate.xml");
            if (box) {
                if (KZ::EventManager* events = GetEventManager()) box->RegisterEvents(*events, MenuMask::k_state);
                filter->DeleteChildren();
                filter->AddChild(std::move(box));
            }
        }
        if (auto* view = m_root->Find<KZ::GUICheckBox>("ButtonIconCheckBox"))
            view->SetChecked(Settings().GetBoolVariable("useProjectGridView"));
        m_scrollList = m_root->Find<KZ::GUIScrollWindow>("ScrollList");
        m_alphabetContent = m_root->FindElement("Content");
        m_firstIcon = m_root->FindElement("FirstProjectIcon");
        m_secondIcon = m_root->FindElement("SecondProjectIcon");
    }
    m_sortDescending = 0;
    // The flag pairs one push with one pop: a repeated Init pushes nothing more, and OnExit pops
    // only after a push made here.
    if (m_voice && !m_voicePushed) {
        m_voice->PushGrammarRule(k_voiceRule);
        m_voicePushed = true;
    }
    // The table must be filled before the CheckActions calls, or the menu's own actions would
    // count as unknown.
    FillEvents();
    // The filter check box is only placed: no handler of this menu takes its event. The close
    // button's template is loaded with the others but never shown, so it is not checked.
    CheckActions(m_root.get(), "MainMenu.xml", {"filter"});
    CheckActions(m_projectButtonTemplate.get(), "MainMenuButtonTemplate.xml");
    CheckActions(m_alphabetButtonTemplate.get(), "AlphabetButtonTemplate.xml");
}

void MainMenuState::OnExit() {
    if (KZ::EventManager* events = GetEventManager())
        events->RemoveReceiver<KZ::BasicEvents::GUIHoverEvent>(this);
    // PopGrammarRule takes no rule number, so calling it without a push of our own could take away
    // another state's rule.
    if (!m_voice || !m_voicePushed) return;
    m_voice->PopGrammarRule();
    m_voicePushed = false;
}

void MainMenuState::OnMenuButton() {
    if (MenuStateMachine* machine = GetMachine()) machine->PopState();
}

// Ties the action names in the layouts to their handlers; clearing first keeps a repeated Init
// from doubling entries. Handlers that change what the list shows set m_listDirty and leave the
// work to Update.
void MainMenuState::FillEvents() {
    m_events.clear();
    AddEvent("dense_voxel_action", [this](const MenuEvent& e) { OnProjectAction(e); });
    AddEvent("folder_action", [this](const MenuEvent& e) { OnFolderAction(e); });
    AddEvent("previous_dir", [this](const MenuEvent&) { OnPreviousDir(); });
    AddEvent("bad_dense_voxel_path", [this](const MenuEvent& e) { OnBadProjectPath(e); });
    AddEvent("mm_config", [this](const MenuEvent&) {
        const ProjectMenuServices& s = Services();
        // Exhibit mode blocks this menu and the help menu below. An unset exhibitMode service
        // counts as off.
        if ((!s.exhibitMode || !s.exhibitMode()) && s.openConfigMenu) s.openConfigMenu();
    });
    AddEvent("mm_help", [this](const MenuEvent&) {
        const ProjectMenuServices& s = Services();
        if ((!s.exhibitMode || !s.exhibitMode()) && s.openHelpMenu) s.openHelpMenu();
    });
    AddEvent("sort_name", [this](const MenuEvent&) {
        m_sortDescending = m_sortDescending == 0 ? 1 : 0;
        m_listDirty = true;
    });
    AddEvent("icon_view", [this](const MenuEvent&) {
        // The view is kept in the settings, not in a member: Update, the rebuild and the hover
        // handler all read it from there.
        Settings().SetBoolVariable("useProjectGridView", !Settings().GetBoolVariable("useProjectGridView"));
        Settings().SaveConfig();
        m_listDirty = true;
    });
    AddEvent("select_multiple", [this](const MenuEvent&) { OnSelectMultiple(); });
    AddEvent("first_project", [this](const MenuEvent&) { m_selection.FillFirstNext(); });
    AddEvent("second_project", [this](const MenuEvent&) { m_selection.FillSecondNext(); });
    AddEvent("confirm_selection", [this](const MenuEvent&) { OnConfirmSelection(); });
    AddEvent("letter", [this](const MenuEvent& e) { OnLetter(e); });
}

// Gives the view size in points, from the service if there is one, otherwise from the display's
// surface 0: 1600 pixels at 0.5 points per pixel make 800. With neither, both stay 0, and callers
// must allow for that.
void MainMenuState::GetViewPoints(float& width, float& height) const {
    width = 0.0f;
    height = 0.0f;
    if (Services().viewPoints) {
        Services().viewPoints(width, height);
        return;
    }
    MenuStateMachine* machine = GetMachine();
    MenuDisplay* display = machine ? machine->GetDisplay() : nullptr;
    if (!display) return;
    const KZ::GUIScreen screen = display->GetSurface(0);
    width = static_cast<float>(screen.width) * screen.pointsPerPixel.x;
    height = static_cast<float>(screen.height) * screen.pointsPerPixel.y;
}

// The order matters: the width test may set the flag, the rebuild clears it, and the highlight
// comes last because a rebuild replaces the letter labels and offsets it reads.
void MainMenuState::Update(float, const KZ::Camera*) {
    if (Settings().GetBoolVariable("useProjectGridView")) {
        float width = 0.0f;
        float height = 0.0f;
        GetViewPoints(width, height);
        // The grid layout is computed from the width, so a resized view needs new cards; the list
        // layout takes no width.
        if (width != m_viewWidth) {
            m_viewWidth = width;
            m_listDirty = true;
        }
    }
    if (m_listDirty) {
        RebuildProjectList();
        m_listDirty = false;
    }
    UpdateLetterHighlight();
}

// BuildCard hides the name and its band in the grid; entering a card shows both and leaving hides
// them again. The event's text has to match the name of the card's button.
void MainMenuState::EventReceiver_OnEvent(const KZ::BasicEvents::GUIHoverEvent& event) {
    if (!Settings().GetBoolVariable("useProjectGridView") || event.text.empty() || !m_root) return;
    KZ::GUIElement* card = FindCard(std::string(event.text));
    KZ::GUIElement* gray = card ? card->FindElement("Gray") : nullptr;
    if (!gray) return;
    gray->m_visible = event.entered;
    if (KZ::GUIElement* label = card->FindElement("ButtonLabel")) label->m_visible = event.entered;
}

// Searches the cards of the last rebuild, so a project in another folder, or a hidden one, gives
// null. Of equal names the first card is found. The pointer is good until the next rebuild.
KZ::GUIElement* MainMenuState::FindCard(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (KZ::GUIElement* button : m_cardButtons)
        if (button->GetName() == name) return button;
    return nullptr;
}

// Both folder moves end here: the label changes at once, the cards at the next Update.
void MainMenuState::ShowCurrentFolder() {
    if (auto* label = m_root ? m_root->Find<KZ::GUILabel>("CurrentDirLabel") : nullptr)
        label->m_text = m_currentFolder;
    m_listDirty = true;
}

void MainMenuState::OnFolderAction(const MenuEvent& event) {
    if (event.argument.empty()) return;
    m_currentFolder = ProjectList::JoinFolder(m_currentFolder, event.argument);
    ShowCurrentFolder();
}

void MainMenuState::OnPreviousDir() {
    if (m_currentFolder.empty()) return;
    m_currentFolder = ProjectList::ParentFolder(m_currentFolder);
    ShowCurrentFolder();
}

// --- choosing and opening ----------------------------------------------------------------

void MainMenuState::DeselectCard(const std::string& name) {
    // An empty name finds no card, so OnProjectAction can pass on outcome.deselect without testing
    // it.
    KZ::GUIElement* card = FindCard(name);
    if (!card) return;
    const glm::vec4 gray = KZ::GUILoader::GetInstance().GetColorVariable("TransparentGray");
    if (KZ::GUIElement* container = card->FindElement("thumbnailContainer")) container->m_renderProxy.SetColor(gray);
    if (KZ::GUIElement* band = card->FindElement("Gray")) band->m_renderProxy.SetColor(gray);
    SetVisible(card->FindElement("Number"), false);
}

// Draws the slot that m_selection already holds for this name, so the selection has to be changed
// before the call; a name in no slot is left unmarked. The card's picture also goes into that
// slot's icon.
void MainMenuState::HighlightCard(const std::string& name) {
    KZ::GUIElement* card = FindCard(name);
    const int slot = m_selection.SlotOf(name);
    if (!card || slot == 0) return;
    const KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    const glm::vec4 accent = loader.GetColorVariable("Accent");
    const bool grid = Settings().GetBoolVariable("useProjectGridView");
    if (KZ::GUIElement* container = card->FindElement("thumbnailContainer")) container->m_renderProxy.SetColor(accent);
    if (auto* number = card->Find<KZ::GUILabel>("Number")) {
        number->m_visible = true;
        number->m_text.assign(1, slot == 1 ? '1' : '2');
        if (grid) number->m_fontIndex = KZ::TextEngine::GetInstance().GetFontIndex("Heading2");
    }
    KZ::GUIElement* thumbnail = card->FindElement("thumbnail");
    KZ::GUIElement* icon = slot == 1 ? m_firstIcon : m_secondIcon;
    if (thumbnail && icon) {
        const auto& from = thumbnail->m_renderProxy.GetMaterial();
        const auto& to = icon->m_renderProxy.GetMaterial();
        if (from && to && !from->GetTextures().empty()) {
            // The front texture is replaced rather than added to, so repeated picks do not
            // lengthen the icon's list, and the icon keeps its own material.
            if (to->GetTextures().empty())
                to->GetTextures().push_back(from->GetTextures().front());
            else
                to->GetTextures().front() = from->GetTextures().front();
        }
    }
    // In the grid the band lies with the hover name and stays grey; the list view gives it the
    // accent colour.
    if (KZ::GUIElement* band = card->FindElement("Gray"))
        band->m_renderProxy.SetColor(grid ? loader.GetColorVariable("TransparentGray") : accent);
}

// Exchanges what is drawn for two chosen projects: cards numbered 1 and 2 become 2 and 1, and the
// slot icons trade pictures. The numbers need both cards in the present list; the icons do not.
void MainMenuState::SwapCards(const std::string& picked, const std::string& other) {
    auto* a = FindCard(picked) ? FindCard(picked)->Find<KZ::GUILabel>("Number") : nullptr;
    auto* b = FindCard(other) ? FindCard(other)->Find<KZ::GUILabel>("Number") : nullptr;
    if (a && b) std::swap(a->m_text, b->m_text);
    KZ::GUIElement* first = m_firstIcon;
    KZ::GUIElement* second = m_secondIcon;
    if (!first || !second) return;
    const auto& one = first->m_renderProxy.GetMaterial();
    const auto& two = second->m_renderProxy.GetMaterial();
    if (one && two && !one->GetTextures().empty() && !two->GetTextures().empty())
        std::swap(one->GetTextures().front(), two->GetTextures().front());
}

void MainMenuState::OnProjectAction(const MenuEvent& event) {
    const ProjectMenuServices& s = Services();
    const std::string& name = event.argument;
    if (!s.library || !s.library->HasEntry(name)) return;
    if (m_selectMultiple) {
        // The function tells Pick whether a project has a card in the present list. The outcome
        // then names the cards to redraw, and the picked card is drawn last so that its own mark
        // stands.
        const ProjectSelection::Outcome outcome =
            m_selection.Pick(name, [this](const std::string& n) { return FindCard(n) != nullptr; });
        DeselectCard(outcome.deselect);
        if (!outcome.swappedWith.empty()) SwapCards(name, outcome.swappedWith);
        HighlightCard(name);
        return;
    }
    const int32_t client = s.clientState ? s.clientState() : 0;
    if (client == k_clientConnected || client == k_clientRecording) {
        // The empty second name stands for opening a single project.
        if (s.shareOpening) s.shareOpening(name, "");
        if (client == k_clientConnected) return;
    }
    const VolumeLibrary::LibraryEntry entry = s.library->GetEntry(name);
    if (s.openProjects) s.openProjects(entry, nullptr);
}

// The cards are rebuilt because BuildCard marks chosen projects in this mode only. The selection
// is not cleared here, so its marks return when the mode is switched on again.
void MainMenuState::OnSelectMultiple() {
    m_selectMultiple = !m_selectMultiple;
    m_listDirty = true;
    if (!m_root) return;
    for (const char* name : {"ConfirmButton", "FirstProjectButton", "SecondProjectButton"})
        SetVisible(m_root->FindElement(name), m_selectMultiple);
}

// Opens the pair, the first slot as the main project and the second as the attached one. Nothing
// happens until both slots are filled.
void MainMenuState::OnConfirmSelection() {
    const ProjectMenuServices& s = Services();
    const std::string first = m_selection.First();
    const std::string second = m_selection.Second();
    if (first.empty() || second.empty() || !s.library) return;
    const int32_t client = s.clientState ? s.clientState() : 0;
    if (client == k_clientConnected || client == k_clientRecording) {
        if (s.shareOpening) s.shareOpening(first, second);
        if (client == k_clientConnected) return;
    }
    const VolumeLibrary::LibraryEntry main = s.library->GetEntry(first);
    const VolumeLibrary::LibraryEntry attached = s.library->GetEntry(second);
    // The attached entry is a local, so its pointer is valid during this call only; openProjects
    // must copy what it needs for longer.
    if (s.openProjects) s.openProjects(main, &attached);
}

// Lets the user choose a new file for a library entry and stores its path. An empty answer or a
// refused file ends the method before the entry is touched.
void MainMenuState::OnBadProjectPath(const MenuEvent& event) {
    const ProjectMenuServices& s = Services();
    if (!s.library || !s.library->HasEntry(event.argument) || !s.chooseProjectFile) return;
    VolumeLibrary::LibraryEntry entry = s.library->GetEntry(event.argument);
    // The dialog may change the working folder; relative project paths must not follow it.
    std::error_code error;
    const std::filesystem::path workingFolder = std::filesystem::current_path(error);
    const std::string chosen = s.chooseProjectFile();
    // Restored only if the folder could be read before the dialog; the error_code forms report a
    // failure instead of throwing.
    if (!error) std::filesystem::current_path(workingFolder, error);
    if (chosen.empty()) return;
    // Without an isProjectFile service any chosen file is accepted.
    if (s.isProjectFile && !s.isProjectFile(chosen)) {
        Print(LogError, "\"%s\" is not a project file; %s keeps its old path", chosen.c_str(), entry.name.c_str());
        return;
    }
    entry.path = chosen;
    if (!s.library->PutEntry(entry, "", true))
        Print(LogError, "The volume library could not be saved with the new path of %s", entry.name.c_str());
    // Set even after a failed save. The rebuild tests the files again, so a project hidden for its
    // missing file can come back.
    m_listDirty = true;
}
