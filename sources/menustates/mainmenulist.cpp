// The main menu's list: the cards of one library folder built from the headless placement,
// their thumbnails, the alphabet bar, letter jumps and the letter lit by the scroll position.
#include <algorithm>
#include <cmath>

#include "configsettings/configsettings.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kztextengine/kztextengine.h"
#include "menustates/mainmenustate.h"
#include "menustates/menustatemachine.h"

namespace {

constexpr const char* k_projectPlaceholder = "defaultProjectThumbnail.pvr";
constexpr const char* k_folderPlaceholder = "folderClosed.pvr";
constexpr const char* k_syncedFolderPlaceholder = "folderClosedSynced.pvr";

// Empties the texture list before adding, so that the new texture becomes the front one, which
// HighlightCard copies and SwapCards exchanges. The material is changed in place, so elements
// sharing it would change too.
void SetFirstTexture(KZ::GUIElement* element, const std::string& texture) {
    if (!element) return;
    const auto& material = element->m_renderProxy.GetMaterial();
    if (!material) return;
    material->GetTextures().clear();
    KZ::GUIGraphics::AddTexture(*material, texture);
}

// The dynamic_cast gives null for a null pointer and for an element that is not a label, so
// lookups can be passed in unchecked.
void SetLabel(KZ::GUIElement* element, const std::string& text, int32_t font) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(element)) {
        label->m_text = text;
        label->m_fontIndex = font;
    }
}

std::string Grey(const std::string& key) { return "<c#444444ff>" + key + "</c>"; }
std::string White(const std::string& key) { return "<c#ffffffff>" + key + "</c>"; }

}  // namespace

// Runs from Update when m_listDirty is set. The event handlers set that flag instead of calling
// this, so a card is not deleted while its own click is being handled. Without a library the
// source stays empty and no project or folder comes from it.
void MainMenuState::RebuildProjectList() {
    const ProjectMenuServices& s = Services();
    // The two vectors hold bare pointers into the list's children, so they must be emptied
    // together with it.
    if (m_scrollList) m_scrollList->DeleteChildren();
    m_cardButtons.clear();
    m_cardThumbnails.clear();

    ProjectList::Source source;
    if (s.library) {
        source.folders = s.library->GetFolders(false);
        source.syncedFolders = s.library->GetFolders(true);
        source.entries = s.library->GetLibraryEntries();
    }
    ProjectList::Filter filter;
    filter.currentFolder = m_currentFolder;
    filter.exhibitMode = s.exhibitMode && s.exhibitMode();
    filter.keywords = ProjectList::SplitKeywords(Settings().GetStringVariable("exhibitModeKeywords"));
    m_entries = ProjectList::Collect(source, filter);
    if (m_root) {
        if (KZ::GUIElement* back = m_root->FindElement("BackButton")) back->m_visible = !m_currentFolder.empty();
    }
    // Must come before Place: a placed card refers to its entry by index, and sorting later would
    // make it point at another entry.
    ProjectList::Sort(m_entries, m_sortDescending);

    float width = 0.0f;
    float height = 0.0f;
    GetViewPoints(width, height);
    const bool grid = Settings().GetBoolVariable("useProjectGridView");
    m_layout = grid ? ProjectList::GridLayout(width) : ProjectList::ListLayout();
    // Card indexes start again from 0 in this build, so jobs begun for the earlier cards must not
    // be matched with the new ones.
    m_thumbnails.NextGeneration();

    // Hides the entry at hiddenPath, folder or not, and projects whose file is missing. Folders
    // skip the file test, and without a fileExists service missing files stay listed.
    auto hidden = [&s](const ProjectListEntry& entry) {
        if (!s.hiddenPath.empty() && entry.path == s.hiddenPath) return true;
        return !entry.IsFolder() && s.fileExists && !s.fileExists(entry.path);
    };
    // The last argument is a height in whole points: a view 801 points high gives 640.8 - 25 =
    // 615.8, cut to 615.
    m_placement = ProjectList::Place(m_entries, m_layout, hidden, std::trunc(height * 0.8f - 25.0f));
    m_cardButtons.reserve(m_placement.cards.size());
    m_cardThumbnails.reserve(m_placement.cards.size());
    for (const ProjectList::Card& card : m_placement.cards) {
        const ProjectListEntry& entry = m_entries[card.entry];
        const char* placeholder = entry.kind == ProjectListEntry::k_folder         ? k_folderPlaceholder
                                  : entry.kind == ProjectListEntry::k_syncedFolder ? k_syncedFolderPlaceholder
                                                                                   : k_projectPlaceholder;
        BuildCard(entry, card, placeholder);
        // The thumbnail text moves into its job: the source is not used again.
        if (entry.source >= 0) {
            // The source number indexes the unsorted source.entries, not m_entries; a negative one
            // has no library record to take a thumbnail from.
            std::string& text = source.entries[static_cast<size_t>(entry.source)].thumbnail;
            // The job carries the card's index, 0 for the first card; the callback set in the
            // constructor uses it to find the element in m_cardThumbnails.
            if (!text.empty()) m_thumbnails.Start(std::move(text), m_cardButtons.size() - 1);
        }
    }
    if (m_scrollList) {
        m_scrollList->SetInternalLength(m_placement.scrollLength);
        m_scrollList->SetItemLength(grid ? ProjectList::k_gridItemLength : ProjectList::k_rowStep);
    }
    if (KZ::EventManager* events = GetEventManager(); events && m_root) m_root->RegisterEvents(*events, MenuMask::k_state);
    BuildAlphabetBar();
    // The bar's labels are new and grey. With the old key kept, UpdateLetterHighlight would see no
    // change and leave the current letter unlit.
    m_highlightedKey.clear();
}

// Clones the button template, fills it from the entry and hands it to the scroll list. Parts the
// template lacks are skipped one by one.
void MainMenuState::BuildCard(const ProjectListEntry& entry, const ProjectList::Card& card, const std::string& placeholder) {
    if (!m_projectButtonTemplate) return;
    std::unique_ptr<KZ::GUIElement> clone = m_projectButtonTemplate->Clone();
    KZ::GUIElement* thumbnail = clone->FindElement("thumbnail");
    KZ::GUIElement* button = clone->FindElement("Button");
    // Every card its own material instance, so that one thumbnail changes one card.
    if (thumbnail) {
        const auto& shared = m_projectButtonTemplate->FindElement("thumbnail")->m_renderProxy.GetMaterial();
        if (shared) {
            auto material = KZ::GUIGraphics::CreateMaterialInstance("SpriteTextured", "AutoGenerated Material");
            if (material) thumbnail->m_renderProxy.SetMaterial(std::move(material));
        }
        SetFirstTexture(thumbnail, placeholder);
    }
    if (entry.IsFolder()) {
        // Replaces the template's action so that a click reaches OnFolderAction instead of
        // OnProjectAction.
        if (auto* input = dynamic_cast<KZ::GUIInputElement*>(button)) input->SetAction("folder_action");
    }
    if (m_selection.First().empty()) SetFirstTexture(m_firstIcon, placeholder);
    if (m_selection.Second().empty()) SetFirstTexture(m_secondIcon, placeholder);
    clone->ClearLayoutConstraints();
    // In both views the card spans the list's width. In the grid card.x moves the button alone, so
    // cards with equal y lie over one another and differ in where their button is.
    clone->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Abs, 0.0f);
    clone->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, card.y);
    clone->AddLayoutConstraint(KZ::GUIAnchor::Right, KZ::GUIUnit::Abs, 0.0f);
    // A row's own height, so that the card's rectangle holds its button.
    clone->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Pt, m_layout.grid ? m_layout.step : ProjectList::k_rowStep);
    KZ::GUIElement* label = clone->FindElement("ButtonLabel");
    KZ::GUIElement* number = button ? button->FindElement("Number") : nullptr;
    KZ::GUIElement* gray = button ? button->FindElement("Gray") : nullptr;
    // FindCard compares this name, so it has to equal the entry name that events and the selection
    // carry.
    if (button) button->SetName(entry.name);
    if (number) number->m_visible = false;
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    if (!m_layout.grid) {
        SetLabel(label, entry.name, 1);
    } else {
        if (thumbnail) {
            // The picture starts 2 points in, so 175 - 2 - 171 = 2 points of its container are
            // left on the right as well; HighlightCard colours that container.
            thumbnail->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Pt, 171.0f);
            thumbnail->SetLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Pt, 171.0f);
            thumbnail->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, 2.0f);
        }
        if (KZ::GUIElement* container = clone->FindElement("thumbnailContainer")) {
            container->ClearLayoutConstraints();
            container->AddLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Pt, 175.0f);
            container->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Pt, 175.0f);
            container->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, 0.0f);
            container->AddLayoutConstraint(KZ::GUIAnchor::Bottom, KZ::GUIUnit::Abs, 0.0f);
        }
        if (button) {
            button->ClearLayoutConstraints();
            button->AddLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Pt, 171.0f);
            button->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Pt, 171.0f);
            button->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, 0.0f);
            button->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, card.x);
        }
        const int32_t regular = text.GetFontIndex("Regular");
        if (label) {
            label->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, 5.0f);
            label->SetLayoutConstraint(KZ::GUIAnchor::Bottom, KZ::GUIUnit::Pt, -20.0f);
            SetLabel(label, entry.name, regular);
            // In the grid the name and its band stay hidden until a hover event shows them.
            label->m_visible = false;
        }
        if (gray) {
            gray->m_visible = false;
            // The band is as wide as the name but at least 175 points: a name of 230 gives 230,
            // one of 120 gives 175. A negative font index skips the measuring and gives 175.
            const float nameWidth = regular >= 0 ? static_cast<float>(text.MeasureText(entry.name, {255, 255, 255, 255}, regular)[0]) : 0.0f;
            gray->ClearLayoutConstraints();
            gray->AddLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Pt, std::max(nameWidth, 175.0f));
            gray->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Pt, 25.0f);
            gray->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Pt, 0.0f);
            gray->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, -25.0f);
        }
        if (number) {
            number->ClearLayoutConstraints();
            number->AddLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Pt, 50.0f);
            number->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Pt, 15.0f);
            number->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 5.0f);
            number->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Rel, 2.0f);
        }
    }
    // A click brings this back as event.argument, which OnProjectAction looks up in the library
    // and OnFolderAction joins to the current folder.
    if (auto* input = dynamic_cast<KZ::GUIInputElement*>(button)) input->SetArgument(entry.name);
    // Both vectors grow together, a null thumbnail included, so that one index means the same card
    // in both.
    m_cardButtons.push_back(button ? button : clone.get());
    m_cardThumbnails.push_back(thumbnail);
    if (m_scrollList) m_scrollList->AddChild(std::move(clone));
    // New cards carry no marks, so a chosen project is marked again here. This must follow the
    // push above, since HighlightCard finds the card through m_cardButtons.
    if (m_selectMultiple && m_selection.SlotOf(entry.name) != 0) HighlightCard(entry.name);
}

void MainMenuState::BuildAlphabetBar() {
    if (!m_alphabetContent || !m_alphabetButtonTemplate) return;
    // The previous build's buttons go; the bar keeps exactly its 28.
    for (KZ::GUIElement* old : m_letterButtons) m_alphabetContent->RemoveChild(old);
    // The labels recorded in m_letterLabels sit inside the removed buttons, so both containers are
    // emptied in the same step.
    m_letterButtons.clear();
    m_letterLabels.clear();
    const int32_t medium = KZ::TextEngine::GetInstance().GetFontIndex("Medium");
    const std::vector<std::string>& keys = ProjectList::AlphabetKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        std::unique_ptr<KZ::GUIElement> clone = m_alphabetButtonTemplate->Clone();
        KZ::GUIElement* button = clone->FindElement("Button");
        auto* label = dynamic_cast<KZ::GUILabel*>(clone->FindElement("ButtonLabel"));
        SetLabel(label, Grey(keys[i]), medium);
        if (button) {
            const ProjectList::AlphabetAnchor anchor = ProjectList::AlphabetButtonAnchor(i);
            if (auto* input = dynamic_cast<KZ::GUIInputElement*>(button)) input->SetArgument(keys[i]);
            button->SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, anchor.left);
            button->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Rel, anchor.top);
            button->SetName(keys[i]);
        }
        // Both coloured texts are stored ready-made, so lighting or dimming a letter is a plain
        // string assignment.
        if (label) m_letterLabels[keys[i]] = {label, Grey(keys[i]), White(keys[i])};
        m_letterButtons.push_back(m_alphabetContent->AddChild(std::move(clone)));
    }
    if (KZ::EventManager* events = GetEventManager()) m_alphabetContent->RegisterEvents(*events, MenuMask::k_state);
}

namespace {

// Scroll positions count 2 per view height.
float PointsToScroll(float points, float viewHeight) { return viewHeight > 0.0f ? points * 2.0f / viewHeight : 0.0f; }

}  // namespace

void MainMenuState::OnLetter(const MenuEvent& event) {
    if (!m_scrollList) return;
    float width = 0.0f;
    float height = 0.0f;
    GetViewPoints(width, height);
    const float offset = ProjectList::LetterScrollOffset(m_placement.letterOffsets, event.argument);
    // In a view 800 points high, an offset of 1200 points becomes position 1200 * 2 / 800 = 3. A
    // view without height scrolls to 0.
    m_scrollList->SetScrollPosition(PointsToScroll(offset, height));
}

void MainMenuState::UpdateLetterHighlight() {
    if (!m_scrollList || m_letterLabels.empty()) return;
    float width = 0.0f;
    float height = 0.0f;
    GetViewPoints(width, height);
    // The inverse of PointsToScroll: position 3 in a view of 800 points is 3 * 800 * 0.5 = 1200
    // points.
    const float points = height > 0.0f ? m_scrollList->GetScrollPosition() * height * 0.5f : 0.0f;
    const std::string key = ProjectList::HighlightKey(m_placement.letterOffsets, points);
    // Only a change of letter touches the labels.
    if (key == m_highlightedKey) return;
    if (const auto old = m_letterLabels.find(m_highlightedKey); old != m_letterLabels.end())
        old->second.label->m_text = old->second.grey;
    if (const auto lit = m_letterLabels.find(key); lit != m_letterLabels.end()) lit->second.label->m_text = lit->second.lit;
    // Stored even when the key has no label, so that the same lookup is not repeated on the next
    // frame.
    m_highlightedKey = key;
}
