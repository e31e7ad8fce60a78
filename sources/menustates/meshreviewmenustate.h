#pragma once
// The review list of a project whose meshes are graded one by one, shown over the volume
// menu while the project's meshes are in review mode: one row per review record with its name
// and grade, the progress line, column headers that sort by name or by grade, and a button per
// row that puts that record under review. The records are copied when the menu opens; their
// grades are shared, so a grade the review tool gives shows at the next rebuild.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meshes/meshset/meshtag.h"
#include "menustates/menustate.h"

class VolumeMenuProject;

class MeshReviewMenuState : public MenuEventState {
public:
    static constexpr uint8_t k_menuId = 0;
    enum SortKey : int32_t { k_sortByName = 0, k_sortByStatus = 1 };
    // One row as shown: the record's name and its grade's text.
    struct Row {
        std::string name;
        std::string status;
    };
    using Measure = std::function<float(const std::string&)>;

    explicit MeshReviewMenuState(MenuStateMachine* machine);
    ~MeshReviewMenuState() override;
    // "MeshReviewMenu.xml" and the records of the project the menus edit; without a project
    // the empty layout is shown and no event is handled.
    void Init() override;
    void Update(float seconds, const KZ::Camera* camera) override;
    bool IsMenuOpen() const override { return true; }
    // Closes this list and the volume menu below it; over the project's own (idle) state only
    // this list goes, so the project stays open. Review mode stays on.
    void OnMenuButton() override;

    void BuildReviewList();
    // The name as a row shows it: whole when at most 540 units wide, else cut a whole
    // character at a time until narrower than 510 and ended with "…".
    static std::string FitLabelText(const std::string& name, const Measure& measure);
    // The texts of the grades 0 (unreviewed), 1 (good), 2 (bad); others "Unknown".
    static const char* StatusText(int32_t status);
    // The rows in the order the list shows them for the key and direction.
    static std::vector<Row> SortedRows(const std::map<std::string, std::shared_ptr<MeshTag>>& entries, int32_t key,
                                       bool descending);

    int32_t GetSortKey() const { return m_sortKey; }
    bool IsSortDescending() const { return m_sortDescending != 0; }
    const std::vector<Row>& GetRows() const { return m_rows; }
    bool IsListDirty() const { return m_listDirty; }
    int GetBuildCount() const { return m_buildCount; }

private:
    VolumeMenuProject* Project() const;
    std::string FitLabelText(const std::string& name) const;

    bool m_listDirty = false;
    int32_t m_labelFontIndex = 0;
    // A defined start: by name, ascending.
    int32_t m_sortDescending = 0;
    int32_t m_sortKey = k_sortByName;
    std::map<std::string, std::shared_ptr<MeshTag>> m_entries;
    std::unique_ptr<KZ::GUIElement> m_buttonTemplate;
    std::vector<Row> m_rows;
    int m_buildCount = 0;
};
