#pragma once
// The project chooser: the library's folders and projects of one folder as list rows or a
// grid of cards with thumbnails, an alphabet bar, sorting, the view switch, and opening one
// project or two (the second attached). While it is in the stack the recogniser listens for
// its words (rule 1, "MainMenuFilter").
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kzframework/kzeventmanager.h"
#include "menustates/menustate.h"
#include "menustates/projectlist.h"
#include "menustates/projectmenuservices.h"
#include "menustates/projectselection.h"
#include "menustates/thumbnailjobs.h"

namespace KZ {
class GUIScrollWindow;
class GUILabel;
}

class MainMenuState : public MenuEventState, public KZ::EventReceiver<KZ::BasicEvents::GUIHoverEvent> {
public:
    static constexpr uint8_t k_menuId = 1;
    static constexpr int k_voiceRule = 1;
    // `voice` may be null: the machine's project-menu services give it then.
    MainMenuState(MenuStateMachine* machine, int variant, VoiceCmd::VoiceCommandManager* voice = nullptr);
    ~MainMenuState() override;

    void Init() override;
    void OnExit() override;
    void Update(float seconds, const KZ::Camera* camera) override;
    bool IsMenuOpen() const override { return true; }
    void OnMenuButton() override;
    int GetVariant() const { return m_variant; }
    using MenuEventState::EventReceiver_OnEvent;
    using MenuEventState::GetEventManager;
    void EventReceiver_OnEvent(const KZ::BasicEvents::GUIHoverEvent& event) override;

    bool IsListDirty() const { return m_listDirty; }
    void SetListDirty(bool dirty) { m_listDirty = dirty; }
    void RebuildProjectList();
    void UpdateLetterHighlight();

    // What the tests and the host's report read.
    const std::string& GetCurrentFolder() const { return m_currentFolder; }
    int32_t GetSortDescending() const { return m_sortDescending; }
    const std::map<std::string, float>& GetLetterOffsets() const { return m_placement.letterOffsets; }
    const std::vector<ProjectListEntry>& GetEntries() const { return m_entries; }
    const ProjectList::Placement& GetPlacement() const { return m_placement; }
    const ProjectList::Layout& GetLayout() const { return m_layout; }
    const ProjectSelection& GetSelection() const { return m_selection; }
    bool IsSelectingMultiple() const { return m_selectMultiple; }
    const std::string& GetHighlightedKey() const { return m_highlightedKey; }
    ThumbnailJobs& GetThumbnailJobs() { return m_thumbnails; }
    // The card elements ("Button") of the current build, in list order.
    const std::vector<KZ::GUIElement*>& GetCards() const { return m_cardButtons; }
    KZ::GUIScrollWindow* GetScrollList() const { return m_scrollList; }

private:
    const ProjectMenuServices& Services() const;
    void FillEvents();
    void BuildAlphabetBar();
    void BuildCard(const ProjectListEntry& entry, const ProjectList::Card& card, const std::string& placeholder);
    void GetViewPoints(float& width, float& height) const;
    void OnFolderAction(const MenuEvent& event);
    void OnPreviousDir();
    void ShowCurrentFolder();
    void OnLetter(const MenuEvent& event);
    void OnProjectAction(const MenuEvent& event);
    void OnSelectMultiple();
    void OnConfirmSelection();
    void OnBadProjectPath(const MenuEvent& event);
    // Painting of selection on a card found by name (no card: nothing).
    void DeselectCard(const std::string& name);
    void HighlightCard(const std::string& name);
    void SwapCards(const std::string& picked, const std::string& other);
    KZ::GUIElement* FindCard(const std::string& name) const;

    int m_variant;
    VoiceCmd::VoiceCommandManager* m_voice;
    bool m_voicePushed = false;
    std::string m_currentFolder;
    int32_t m_sortDescending = 0;
    bool m_listDirty = false;
    bool m_selectMultiple = false;
    ProjectSelection m_selection;
    float m_viewWidth = 0.0f;
    std::unique_ptr<KZ::GUIElement> m_projectButtonTemplate;
    std::unique_ptr<KZ::GUIElement> m_alphabetButtonTemplate;
    std::unique_ptr<KZ::GUIElement> m_xButtonTemplate;

    // The current build: entries in order, where their cards sit, the card elements and the
    // alphabet bar's 28 labels, kept so that a frame finds nothing by name.
    std::vector<ProjectListEntry> m_entries;
    ProjectList::Layout m_layout;
    ProjectList::Placement m_placement;
    std::vector<KZ::GUIElement*> m_cardButtons;
    std::vector<KZ::GUIElement*> m_cardThumbnails;
    // Each key's label with its grey and lit texts, made at the build: a change of letter
    // copies texts and allocates nothing.
    struct LetterLabel {
        KZ::GUILabel* label = nullptr;
        std::string grey;
        std::string lit;
    };
    std::map<std::string, LetterLabel> m_letterLabels;
    std::vector<KZ::GUIElement*> m_letterButtons;
    KZ::GUIElement* m_alphabetContent = nullptr;
    // The two slots' images, found once: the cards' own lookups never walk the whole tree.
    KZ::GUIElement* m_firstIcon = nullptr;
    KZ::GUIElement* m_secondIcon = nullptr;
    KZ::GUIScrollWindow* m_scrollList = nullptr;
    std::string m_highlightedKey;
    ThumbnailJobs m_thumbnails;
};
