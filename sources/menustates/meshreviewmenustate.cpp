/*
 * Shows the project's meshes as a scrollable list with their review status, sorted by name or
 * status, and lets the user pick one to review. Init loads the trees, takes the entries from the
 * project and binds the actions. The handlers change the sort state or the project's review entry
 * and, unless they leave the menu, mark the list dirty. The next Update then rebuilds the rows,
 * the progress text and the headers in one pass. The project is looked up afresh through the
 * machine's services at each use, and may be null.
 */
#include "menustates/meshreviewmenustate.h"

#include <algorithm>
#include <cctype>

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kztextengine/kztextengine.h"
#include "menustates/idlemenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/volumemenuproject.h"

namespace {

// Height of one row in points, used both to place the rows and as the list's item length, so the
// two cannot drift apart.
constexpr float k_rowPoints = 60.0f;
// A name up to 540 wide is shown whole; a wider one is cut until it measures under 510, which
// leaves about 30 for the ellipsis.
constexpr float k_fullWidth = 540.0f;
constexpr float k_cutWidth = 510.0f;
constexpr const char* k_ellipsis = "\xE2\x80\xA6";

// Upper-cased byte by byte, compared as unsigned bytes: "alpha" sorts before "Beta".
int CompareUpper(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast matters: toupper is undefined for negative values, which the bytes of UTF-8
        // names become where char is signed.
        const int x = std::toupper(static_cast<unsigned char>(a[i]));
        const int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With a common prefix the shorter name sorts first, so "mesh" comes before "Mesh2". "Skull"
    // and "skull" compare equal here.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareBytes(const std::string& a, const std::string& b) {
    const int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Does nothing when the element is null or not a label, so a layout without that label is
// tolerated.
void SetText(KZ::GUIElement* element, const std::string& text, int32_t font) {
    if (auto* label = dynamic_cast<KZ::GUILabel*>(element)) {
        label->m_text = text;
        label->m_fontIndex = font;
    }
}

}  // namespace

MeshReviewMenuState::MeshReviewMenuState(MenuStateMachine* machine) : MenuEventState(machine, k_menuId) {
    m_labelFontIndex = KZ::TextEngine::GetInstance().GetFontIndex("Large");
}

MeshReviewMenuState::~MeshReviewMenuState() {
    m_events.clear();
    m_entries.clear();
    // The manager can be null, as on a machine without a session.
    if (KZ::EventManager* events = GetEventManager()) events->RemoveReceiver<MenuEvent>(this);
}

VolumeMenuProject* MeshReviewMenuState::Project() const {
    MenuStateMachine* machine = GetMachine();
    if (!machine) return nullptr;
    const VolumeMenuServices& services = machine->Services().Of<VolumeMenuServices>();
    return services.currentProject ? services.currentProject() : nullptr;
}

const char* MeshReviewMenuState::StatusText(int32_t status) {
    switch (status) {
        case 0: return "Unreviewed";
        case 1: return "Good";
        case 2: return "Bad";
        default: return "Unknown";
    }
}

void MeshReviewMenuState::Init() {
    m_root = KZ::GUILoader::GetInstance().LoadDOC("MeshReviewMenu.xml");
    RegisterMenuEvents();
    VolumeMenuProject* project = Project();
    // Without a project the tree is still loaded, but no entries are taken and none of the actions
    // below are bound.
    if (!project) return;
    m_entries = project->GetMeshReviewEntries();
    m_listDirty = true;
    m_buttonTemplate = KZ::GUILoader::GetInstance().LoadDOC("MeshReviewButtonTemplate.xml");
    m_events.clear();
    // Handlers only set the flag. Rebuilding deletes the row buttons, and mesh_action comes from
    // one of them, so the rebuild has to wait for Update.
    AddEvent("meshReview_update", [this](const MenuEvent&) { m_listDirty = true; });
    AddEvent("mesh_action", [this](const MenuEvent& event) {
        VolumeMenuProject* current = Project();
        if (!current) return;
        // Looked up again by name instead of in m_entries: a row whose mesh has since left the
        // project, or has no tag, is ignored.
        const auto entries = current->GetMeshReviewEntries();
        const auto found = entries.find(event.argument);
        if (found == entries.end() || !found->second) return;
        current->SetReviewEntry(found->second);
        m_listDirty = true;
    });
    AddEvent("sort_name", [this](const MenuEvent&) {
        // A newly chosen column starts ascending; choosing the current one again flips the
        // direction between 0 and 1.
        if (m_sortKey != k_sortByName) {
            m_sortKey = k_sortByName;
            m_sortDescending = 0;
        } else {
            m_sortDescending = 1 - m_sortDescending;
        }
        m_listDirty = true;
    });
    AddEvent("sort_type", [this](const MenuEvent&) {
        if (m_sortKey == k_sortByStatus) {
            m_sortDescending = 1 - m_sortDescending;
        } else {
            m_sortKey = k_sortByStatus;
            m_sortDescending = 0;
        }
        m_listDirty = true;
    });
    AddEvent("meshReview_return", [this](const MenuEvent&) {
        if (VolumeMenuProject* current = Project()) current->SetMeshReviewMode(false);
        // The popped state is deleted only at the machine's next update, so this handler can still
        // finish.
        if (MenuStateMachine* machine = GetMachine()) machine->PopState();
    });
    CheckActions(m_root.get(), "MeshReviewMenu.xml");
    CheckActions(m_buttonTemplate.get(), "MeshReviewButtonTemplate.xml");
}

void MeshReviewMenuState::Update(float, const KZ::Camera*) {
    if (!m_listDirty) return;
    BuildReviewList();
    // Cleared even when there was no tree to build, so a failed load is not tried again each
    // frame. Several events between two updates cost one rebuild.
    m_listDirty = false;
}

void MeshReviewMenuState::OnMenuButton() {
    MenuStateMachine* machine = GetMachine();
    if (!machine) return;
    // Over the project's own state the volume menu is not below: popping twice would close the
    // project's state and with it the project.
    const bool overProject = dynamic_cast<const IdleMenuState*>(machine->GetStateBelowTop()) != nullptr;
    machine->PopState();
    if (!overProject) machine->PopState();
}

// Statuses sort by their text, not their number: ascending gives Bad, Good, Unknown, Unreviewed.
std::vector<MeshReviewMenuState::Row> MeshReviewMenuState::SortedRows(
    const std::map<std::string, std::shared_ptr<MeshTag>>& entries, int32_t key, bool descending) {
    std::vector<Row> rows;
    rows.reserve(entries.size());
    // A null entry reads as status 0, "Unreviewed", which agrees with the progress count leaving
    // it out.
    for (const auto& [name, entry] : entries) rows.push_back({name, StatusText(entry ? entry->reviewState : 0)});
    // Stable over the map's byte order, so that rows equal under the key keep one order.
    std::stable_sort(rows.begin(), rows.end(), [key, descending](const Row& a, const Row& b) {
        const int c = key == k_sortByName ? CompareUpper(a.name, b.name) : CompareBytes(a.status, b.status);
        // Any other key sorts by status, ascending.
        const bool down = (key == k_sortByName || key == k_sortByStatus) && descending;
        // Descending swaps the comparison rather than reversing the result, so ties keep their
        // order: two "Good" meshes a and b stay a, b in both directions.
        return down ? c > 0 : c < 0;
    });
    return rows;
}

// An empty measure returns the name whole. The loop removes at least one character before
// measuring again, and a name that never fits ends as the ellipsis alone.
std::string MeshReviewMenuState::FitLabelText(const std::string& name, const Measure& measure) {
    if (!measure || measure(name) <= k_fullWidth) return name;
    std::string cut = name;
    do {
        // A whole character at a time: its continuation bytes, then its lead byte.
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0u) == 0x80u) cut.pop_back();
        // For a final two-byte character C3 A9, the loop above drops A9 and this drops C3;
        // stopping between them would leave invalid UTF-8.
        if (!cut.empty()) cut.pop_back();
    } while (!cut.empty() && measure(cut) >= k_cutWidth);
    return cut + k_ellipsis;
}

std::string MeshReviewMenuState::FitLabelText(const std::string& name) const {
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    // Without the text engine's fonts nothing can be measured: names are shown whole.
    if (!text.IsInitialised()) return name;
    const int32_t font = m_labelFontIndex;
    return FitLabelText(name, [&text, font](const std::string& s) {
        return static_cast<float>(text.MeasureText(s, {255, 255, 255, 255}, font)[0]);
    });
}

void MeshReviewMenuState::BuildReviewList() {
    if (!m_root) return;
    ++m_buildCount;
    auto* list = dynamic_cast<KZ::GUIScrollWindow*>(m_root->FindElement("ScrollList"));
    if (list) {
        // The old rows leave the event channel before they are deleted; the whole tree is
        // registered again at the end, once the new rows are in it.
        list->UnregisterEvents();
        list->DeleteChildren();
    }
    int reviewed = 0;
    // Tags are shared with the project, so a changed status shows here without fetching the
    // entries again. Statuses 0, 1 and 2 give "2 / 3".
    for (const auto& [name, entry] : m_entries) reviewed += entry && entry->reviewState != 0;
    m_rows = SortedRows(m_entries, m_sortKey, m_sortDescending != 0);
    if (auto* progress = dynamic_cast<KZ::GUILabel*>(m_root->FindElement("ProgressLabel")))
        progress->m_text = "Progress Reviewed: " + std::to_string(reviewed) + " / " + std::to_string(m_rows.size());

    VolumeMenuProject* project = Project();
    const std::shared_ptr<MeshTag> current = project ? project->GetReviewEntry() : nullptr;
    if (list && m_buttonTemplate) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const Row& row = m_rows[i];
            std::unique_ptr<KZ::GUIElement> copy = m_buttonTemplate->Clone();
            // The template's own constraints are dropped so that they cannot compete with the
            // row's: row 3 starts at 180 points.
            copy->ClearLayoutConstraints();
            copy->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Abs, 0.0f);
            copy->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, k_rowPoints * static_cast<float>(i));
            copy->AddLayoutConstraint(KZ::GUIAnchor::Right, KZ::GUIUnit::Abs, 0.0f);
            copy->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Abs, 0.15f);
            SetText(copy->FindElement("ButtonLabel"), FitLabelText(row.name), 1);
            SetText(copy->FindElement("ButtonStatusLabel"), row.status, 1);
            if (auto* button = dynamic_cast<KZ::GUIInputElement*>(copy->FindElement("Button"))) {
                button->SetAction("mesh_action");
                // The argument is the full name, not the shortened label, because mesh_action uses
                // it as the key.
                button->SetArgument(row.name);
                if (current && current->name == row.name)
                    button->m_renderProxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable("Accent"));
            }
            list->AddChild(std::move(copy));
        }
        // Four rows make 240 points; an empty list gets length 0.
        list->SetInternalLength(k_rowPoints * static_cast<float>(m_rows.size()));
        list->SetItemLength(k_rowPoints);
    }

    // Headers: the sort key's carries the direction and is lit.
    auto* name = dynamic_cast<KZ::GUILabel*>(m_root->FindElement("TextName"));
    auto* type = dynamic_cast<KZ::GUILabel*>(m_root->FindElement("TextType"));
    // Both texts are set anew on each build, since the direction mark is appended below and would
    // otherwise pile up.
    SetText(name, "<b>Name</b> ", 3);
    SetText(type, "<b>Status</b> ", 3);
    if (m_sortKey == k_sortByName || m_sortKey == k_sortByStatus) {
        KZ::GUILabel* lit = m_sortKey == k_sortByName ? name : type;
        KZ::GUILabel* dim = m_sortKey == k_sortByName ? type : name;
        if (lit) {
            lit->m_text += m_sortDescending == 0 ? "\xE2\x96\xB2" : "\xE2\x96\xBC";
            lit->m_color = {255, 255, 255, 255};
        }
        if (dim) dim->m_color = {150, 150, 150, 200};
    }
    if (KZ::EventManager* events = GetEventManager()) m_root->RegisterEvents(*events, MenuMask::k_state);
}
