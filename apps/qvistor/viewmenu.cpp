/*
 * Opens a menu on request and prints as text which menu is on top, what the project list shows and
 * which project is open. The reporter keeps a copy of what it last said and compares it with the
 * state it reads on each call, so an unchanged state prints nothing. The list's rectangles go a
 * longer way: a new build or a scroll sets a pending flag, and the following call prints them.
 * Report therefore has to be called again after a change before the new rectangles come out.
 */
#include "apps/qvistor/viewmenu.h"

#include <cstdio>

#include "core.h"
#include "executiondriver.h"
#include "kzframework/kzgui/kzguiscrollwindow.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "virtualdisplay/menudisplay.h"
#include "qvapplication.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

namespace QvApp {

// A name other than the two below opens nothing, and the call then just reports the menu already
// on top.
void OpenMenuForView(ExecutionDriver& driver, const std::string& menu) {
    qvApplication* app = driver.GetApp();
    if (menu == "list")
        app->OpenProjectList();
    else if (menu == "help")
        app->OpenHelpMenu();
    // Read after the open call, so that a menu it has put on top by now is the one reported.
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

namespace QvApp {

namespace {

// An element's laid-out rectangle in window pixels: the menu on top covers the window.
void PrintRect(const char* kind, const std::string& name, const KZ::GUIElement& element, const KZ::GUIScreen& screen) {
    const KZ::GUIRect r = element.GetRect();
    // Half the window's width in GUI units, the counterpart of halfHeight, although the name says
    // aspect.
    const float aspect = screen.aspect * screen.halfHeight;
    // GUI x runs from minus half the width to plus half the width. With a half width of 1.5 and a
    // window 1200 pixels wide, -1.5 gives 0, 0 gives 600 and 1.5 gives 1200.
    auto px = [&](float x) { return (x / aspect + 1.0f) * 0.5f * static_cast<float>(screen.width); };
    // GUI y grows upwards and window rows grow downwards, hence the subtraction. With a half
    // height of 1 and 800 rows, y 0.5 gives (1 - 0.5) * 0.5 * 800 = 200.
    auto py = [&](float y) { return (1.0f - y / screen.halfHeight) * 0.5f * static_cast<float>(screen.height); };
    printf("%s %s %.1f %.1f %.1f %.1f%s\n", kind, name.c_str(), px(r.left), py(r.top), px(r.right), py(r.bottom),
           element.m_visible ? "" : " hidden");
}

void PrintList(MainMenuState& list, const KZ::GUIScreen& screen) {
    printf("Project list: folder '%s', %zu cards, %s, %s %d column(s)\n", list.GetCurrentFolder().c_str(),
           list.GetCards().size(), list.GetSortDescending() ? "Z-A" : "A-Z", list.GetLayout().grid ? "grid" : "list",
           list.GetLayout().columns);
    for (KZ::GUIElement* card : list.GetCards()) {
        PrintRect("Card", card->GetName(), *card, screen);
        // Printed under the card's name, so a reader can pair the two rectangles.
        if (KZ::GUIElement* thumbnail = card->FindElement("thumbnail")) PrintRect("Thumbnail", card->GetName(), *thumbnail, screen);
    }
    KZ::GUIElement* root = list.GetRoot();
    // A control that is not found under the root is left out without a line, so its absence from
    // the output is the sign that the list lacks it.
    for (const char* name : {"ScrollList", "BackButton", "SortButton", "ButtonIconCheckBox", "SelectMultipleButton",
                             "FirstProjectButton", "SecondProjectButton", "ConfirmButton"})
        if (KZ::GUIElement* element = root ? root->FindElement(name) : nullptr) PrintRect("Control", name, *element, screen);
    if (KZ::GUIElement* content = root ? root->FindElement("Content") : nullptr)
        for (const std::string& key : ProjectList::AlphabetKeys())
            if (KZ::GUIElement* letter = content->FindElement(key)) PrintRect("Letter", key, *letter, screen);
}

}  // namespace

void MenuReporter::Report(ExecutionDriver& driver) {
    Core& core = *driver.GetApp()->GetCorePointer();
    MenuStateMachine* menus = core.GetMenuStateMachine();
    MenuState* top = menus ? menus->GetCurrentState() : nullptr;
    // The whole line is built first and compared as text, so a change of id, open state or count
    // gives one line. The text is never empty while m_menu starts empty, so the first call prints
    // even "Menu: none".
    const std::string menu = top ? "Menu: " + std::to_string(top->GetMenuId()) + (top->IsMenuOpen() ? " open, " : " closed, ") +
                                       std::to_string(menus->GetStateCount()) + " state(s)"
                                 : "Menu: none";
    if (menu != m_menu) {
        m_menu = menu;
        printf("%s\n", menu.c_str());
    }
    // The cast gives null for a null top as well as for another kind of menu, so both end in the
    // else branch.
    if (auto* list = dynamic_cast<MainMenuState*>(top)) {
        // The cards are laid out in the draw after their build: they are said a frame later.
        if (m_listPending) {
            // This test has to stay ahead of the checks below that set the flag. Placed after
            // them, it would print in the same call that saw the change, before the layout. The
            // menus pointer needs no test here, since a non-null list came from it.
            if (MenuDisplay* display = menus->GetDisplay()) PrintList(*list, display->GetSurface(0));
            m_listPending = false;
        }
        // A scroll moves the cards: they are said again where they now are.
        if (KZ::GUIScrollWindow* scroll = list->GetScrollList(); scroll && scroll->GetScrollPosition() != m_scroll) {
            m_scroll = scroll->GetScrollPosition();
            m_listPending = true;
        }
        if (list->GetHighlightedKey() != m_letter) {
            m_letter = list->GetHighlightedKey();
            printf("Letter lit: %s\n", m_letter.c_str());
        }
        ThumbnailJobs& jobs = list->GetThumbnailJobs();
        // A generation other than the last one said stands for a new build of the list.
        if (jobs.GetGeneration() != m_listBuild) {
            m_listBuild = jobs.GetGeneration();
            m_listPending = true;
        }
        if (jobs.GetApplied() != m_thumbnails) {
            m_thumbnails = jobs.GetApplied();
            printf("Thumbnails shown: %llu\n", static_cast<unsigned long long>(m_thumbnails));
        }
    } else {
        // Forgetting these makes a return to the list count as new: a generation of 3 differs from
        // 0 again, and the cards are printed once more.
        m_listBuild = 0;
        m_thumbnails = 0;
        m_listPending = false;
        m_letter.clear();
    }
    std::string projects;
    if (BaseProject* project = core.GetProject()) {
        VoxelProject* voxels = BaseProject::ToVoxelProject(project);
        // Frame ids count from zero and are shown from one: id 0 of 10 frames reads "frame 1 of
        // 10".
        projects = "Open project: " + project->GetProjectName() +
                   (voxels ? ", frame " + std::to_string(voxels->GetCurrentFrameId() + 1) + " of " +
                                 std::to_string(voxels->GetFrameCount())
                           : std::string());
        if (VoxelProject* attached = core.GetAttachedProject())
            projects += ", attached " + attached->GetProjectName();
    }
    // Both strings start empty, so a run that begins without a project says nothing here. "Open
    // project: none" appears when a project that was reported has gone.
    if (projects != m_projects) {
        m_projects = projects;
        printf("%s\n", projects.empty() ? "Open project: none" : projects.c_str());
    }
}

}  // namespace QvApp
