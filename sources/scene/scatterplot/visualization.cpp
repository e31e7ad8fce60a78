/*
 * Turns the table into points with pick spheres and keeps hover, selection, box placement and
 * mapping up to date. Update drives it: new rows cause a Reload, then the shared state is
 * followed, then the plot is drawn. Reload fills the points column by column and gives each a
 * sphere whose callbacks return to the hover and click methods with a copy of the record, so
 * points are matched by key and not by address. Changing the table or the mapping through the
 * setters leaves the points as they were until Reload runs.
 */
#include "scene/scatterplot/visualization.h"

#include <algorithm>
#include <cmath>

#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/dbaccessor.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace MVD {

namespace {

constexpr const char* k_pickGroup = "MVD";
constexpr const char* k_axisIndexKey = "mvdAxisIndex";
// Plots with this many points or more do not pulse the controller on every hover.
constexpr size_t k_vibrationLimit = 30;
// Kept by a point as long as no column is mapped to the colour axis.
const glm::ivec4 k_newPointColour(255, 30, 10, 255);

bool IsFiniteMatrix(const glm::mat4& matrix) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(matrix[c][r])) return false;
    return true;
}

// Normalised to [0, 1] by the bounds; a value far outside (a missing one) stays far outside
// but finite.
float Normalise(float value, float lo, float hi) {
    const float t = (value - lo) / (hi - lo);
    // The comparison is false for NaN, so NaN and minus infinity take the lowest float and only
    // plus infinity takes the highest. Callers rule out hi == lo beforehand.
    return std::isfinite(t) ? t : (t > 0.0f ? k_highestFloat : k_lowestFloat);
}

}  // namespace

Visualization::Visualization(PlotServices services, DataSet data)
    : m_services(services), m_data(std::move(data)), m_box(std::make_shared<InteractiveBox>()) {
    // A side of 1 fits the 0..1 range that positions are normalised to.
    m_box->m_size = glm::vec3(1.0f);
    m_box->m_scale = 1.0f;
    m_box->SetOnHoverEnd([this](bool hand) { OnBoxHoverEnd(hand); });
    m_axisIndex = DefaultMapping(m_data.columns.size());
}

Visualization::~Visualization() {
    // The pick objects call back into this plot: none may outlive it in the scene.
    m_box->SetOnHoverEnd(nullptr);
    // The spheres are shared with the scene and may live on after the points are gone, so each
    // callback holding this is dropped.
    for (PlotPoint& point : m_points)
        if (point.pickObject) {
            point.pickObject->SetOnHoverBegin(nullptr);
            point.pickObject->SetOnHoverEnd(nullptr);
            point.pickObject->SetOnClick(nullptr);
            point.pickObject->SetOnClickElsewhere(nullptr);
        }
}

// Two columns, for example, give (0, 1, -1, -1).
glm::ivec4 Visualization::DefaultMapping(size_t columnCount) {
    glm::ivec4 mapping(-1);
    for (int i = 0; i < 4; ++i)
        if (columnCount > size_t(i)) mapping[i] = i;
    return mapping;
}

glm::ivec4 Visualization::UsableMapping(const glm::ivec4& mapping, size_t columnCount) {
    const glm::ivec4 fallback = DefaultMapping(columnCount);
    glm::ivec4 usable = mapping;
    // The sign is tested before the cast, since -1 as size_t would look like a column far too
    // high. With 3 columns, (5, -1, 1, 0) becomes (0, -1, 1, 0): only the 5 is replaced, and a
    // column may serve two axes.
    for (int i = 0; i < 4; ++i)
        if (mapping[i] < -1 || (mapping[i] >= 0 && size_t(mapping[i]) >= columnCount)) usable[i] = fallback[i];
    return usable;
}

void Visualization::SetDataSource(DataSet data) {
    m_data = std::move(data);
    m_axisIndex = DefaultMapping(m_data.columns.size());
}

void Visualization::LoadAxisIndex(const ProjectIO::DBAccessor& db) {
    const std::string fullKey = ProjectIO::ExperimentKey(db, k_axisIndexKey);
    const glm::ivec4 stored = fullKey.empty() ? glm::ivec4(0) : db.ReadRaw(fullKey, glm::ivec4(0));
    if (stored == glm::ivec4(0)) return;
    // Checked against the present table, so load the mapping after SetDataSource, which would
    // reset it.
    m_axisIndex = UsableMapping(stored, m_data.columns.size());
}

void Visualization::SetAxisIndex(int32_t column, int32_t axis) {
    if (axis < 0 || axis > 3 || column < -1 || (column >= 0 && size_t(column) >= m_data.columns.size())) return;
    m_axisIndex[axis] = column;
    // When this mapping comes back through the world state it equals m_axisIndex and triggers no
    // reload, so the caller has to call Reload.
    if (m_services.client) m_services.client->UpdateMVDAxisIndex(m_axisIndex);
}

void Visualization::ClearScene() {
    if (m_services.scene) m_services.scene->ClearGroup(k_pickGroup);
    m_hoveredA = m_hoveredB = m_selected = m_previousSelected = PlotPoint();
}

void Visualization::ClearValues() {
    ClearScene();
    m_points.clear();
    // The columns are shared with the table that was passed in, so they are emptied there as well.
    for (const auto& column : m_data.columns) column->Clear();
}

void Visualization::ReloadFromROI() {
    ClearValues();
    if (m_gatherFromRoi) m_gatherFromRoi();
}

void Visualization::SetVisible(bool visible) {
    m_visible = visible;
    m_box->m_enabled = visible;
}

// Each channel peaks at its own place and falls to 0 half the range away: red at lo, blue in the
// middle, green at hi. With the range 0..10, the value 2.5 gives d = 63.75 and the colour (127, 0,
// 127, 255). A value far outside the range ends up black.
glm::ivec4 Visualization::RampColour(float value, float lo, float hi) {
    if (hi == lo) return glm::ivec4(255, 0, 0, 255);
    const float d = Normalise(value, lo, hi) * 255.0f;
    auto channel = [](float distance) {
        const float c = std::max(0.0f, 255.0f - 2.0f * std::fabs(distance));
        return std::isfinite(c) ? int32_t(c) : 0;
    };
    return glm::ivec4(channel(d), channel(d - 255.0f), channel(d - 127.5f), 255);
}

// The nth value goes to the nth point whatever its key, so the mapped columns have to yield their
// rows in the same order. The first mapped column creates the points and sets their keys; later
// ones add points only if they hold more values. In a range of 10..20, a value of 15 lands at 0.5.
void Visualization::LoadColumnIntoAxis(const Column& column, int axis) {
    const float lo = column.GetMin(), hi = column.GetMax();
    size_t n = 0;
    column.ForEachValue([&](const std::string& key, float value) {
        if (n >= m_points.size()) {
            PlotPoint point;
            point.colour = k_newPointColour;
            point.key = key;
            point.valid = true;
            m_points.push_back(std::move(point));
        }
        PlotPoint& point = m_points[n++];
        if (axis < 3)
            point.position[axis] = hi != lo ? Normalise(value, lo, hi) : 0.0f;
        else
            point.colour = RampColour(value, lo, hi);
    });
}

void Visualization::Reload() {
    ClearScene();
    m_points.clear();
    m_useRampColours = true;
    // The table may have changed under a mapping made for another one.
    m_axisIndex = UsableMapping(m_axisIndex, m_data.columns.size());
    for (int axis = 0; axis < 4; ++axis) {
        if (m_axisIndex[axis] == -1) continue;
        // The index is in range because UsableMapping has just left only -1 or existing columns.
        const Column& column = *m_data.columns[size_t(m_axisIndex[axis])];
        LoadColumnIntoAxis(column, axis);
        // Axis 3 comes last, so the callback sees finished positions and ramp colours it can
        // overwrite. Returning true also switches off the colour bar.
        if (axis == 3 && m_colourCallback) m_useRampColours = !m_colourCallback(column.GetName(), m_points);
    }
    std::vector<ObjectScene::ObjectPtr> objects;
    for (PlotPoint& point : m_points) {
        auto sphere = std::make_shared<InteractiveSphere>();
        // The callbacks identify their point by a copy: records compare by key.
        const PlotPoint record = point;
        sphere->SetOnHoverBegin([this, record](bool hand) { OnPointHoverBegin(record, hand); });
        sphere->SetOnHoverEnd([this](bool hand) { OnPointHoverEnd(hand); });
        sphere->SetOnClick([this, record] { OnPointClicked(record); });
        sphere->SetOnClickElsewhere([this] { OnPointReleased(); });
        sphere->m_vibrateOnHover = m_points.size() < k_vibrationLimit;
        // A point wins over the box around it.
        sphere->m_priority = 1;
        // Set only after the callbacks took their copy: a record that held the sphere would make
        // the sphere own itself and never be freed.
        point.pickObject = sphere;
        objects.push_back(sphere);
    }
    if (m_services.scene) m_services.scene->AddAll(std::move(objects), k_pickGroup);
}

std::string Visualization::BuildLabel(const PlotPoint& point) const {
    std::string label;
    for (size_t c = 0; c < m_data.columns.size(); ++c) {
        const Column& column = *m_data.columns[c];
        const bool mapped = std::any_of(&m_axisIndex[0], &m_axisIndex[0] + 4, [c](int32_t i) { return i == int32_t(c); });
        if (mapped) label += "<c#FFFF00FF>*";
        label += column.GetName() + ": ";
        if (mapped) label += "</c>";
        std::string value;
        // A row without a value in this column still gets its line, with the name alone.
        if (!point.key.empty() && column.FormatValue(point.key, value)) label += value;
        label += "\n";
    }
    return label;
}

void Visualization::OnPointHoverBegin(const PlotPoint& point, bool hand) {
    // A selection freezes hovering: until it is dropped, neither hand changes the hovered records
    // or calls m_onHover.
    if (m_selected.valid) return;
    PlotPoint hovered = point;
    hovered.label = BuildLabel(point);
    for (PlotPoint& own : m_points)
        if (own.IsSame(point)) own.label = hovered.label;
    (hand ? m_hoveredA : m_hoveredB) = hovered;
    if (m_onHover) m_onHover(hovered);
}

void Visualization::OnPointHoverEnd(bool hand) {
    if (m_selected.valid) return;
    m_previousSelected = PlotPoint();
    (hand ? m_hoveredA : m_hoveredB) = PlotPoint();
    if (m_onHover) m_onHover(PlotPoint());
}

// Repeated clicks toggle a point. The first click on a hovered point selects it and clears the
// hover; the second finds it neither hovered nor previous, so it moves to m_previousSelected; the
// third matches that and selects it again. A hover end in between forgets the previous point.
void Visualization::OnPointClicked(const PlotPoint& point) {
    if (point.IsSame(m_hoveredA) || point.IsSame(m_hoveredB) || point.IsSame(m_previousSelected)) {
        m_selected = point;
        m_selected.label = BuildLabel(point);
        for (PlotPoint& own : m_points)
            if (own.IsSame(point)) own.label = m_selected.label;
        m_hoveredA = m_hoveredB = m_previousSelected = PlotPoint();
    } else if (m_selected.valid) {
        m_previousSelected = m_selected;
        m_selected = PlotPoint();
    }
    if (m_onSelect) m_onSelect(m_selected);
}

void Visualization::OnPointReleased() {
    // Unlike a second click, this does not remember the point, so it must be hovered again before
    // a click can select it.
    m_selected = PlotPoint();
    if (m_onSelect) m_onSelect(m_selected);
}

void Visualization::OnBoxHoverEnd(bool hand) {
    for (PlotPoint& point : m_points) {
        InteractiveSphere* sphere = point.pickObject.get();
        if (!sphere) continue;
        // A reference, so the flag of the hand that left is reset on the sphere itself below.
        bool& hovered = hand ? sphere->m_hoveredPrimary : sphere->m_hoveredSecondary;
        if (!hovered) continue;
        sphere->OnHoverEnd(hand);
        hovered = false;
    }
    m_hoveredA = m_hoveredB = PlotPoint();
}

void Visualization::FollowSharedState() {
    InteractiveBox& box = *m_box;
    if (box.m_moved) {
        if (m_services.client) m_services.client->UpdateMVDTransform(box.GetModelMatrix());
        // The flag stays set during a grab, so the placement is published every frame; the first
        // frame after release publishes once more and clears it. Shared placements are not read
        // while it is set, so an older one cannot pull the box back.
        if (!box.m_grabbed) box.m_moved = false;
    } else if (!box.m_grabbed && m_services.state) {
        const glm::mat4 shared = m_services.state->Read<glm::mat4>(StateSync::Global::k_mvdTransformation);
        // All zeros: nothing shared yet. Not finite: nothing a box can take.
        if (shared != box.GetModelMatrix() && shared != glm::mat4(0.0f) && IsFiniteMatrix(shared))
            box.SetModelMatrix(shared);
    }
    if (m_services.state) {
        const glm::ivec4 shared = m_services.state->Read<glm::ivec4>(StateSync::Global::k_mvdAxisIndex);
        if (shared != glm::ivec4(0)) {
            const glm::ivec4 usable = UsableMapping(shared, m_data.columns.size());
            // The corrected mapping is compared, not the raw one: a shared mapping with a column
            // this table lacks would otherwise differ every frame and reload every time.
            if (usable != m_axisIndex) {
                m_axisIndex = usable;
                Reload();
            }
        }
    }
}

void Visualization::Update() {
    // A hidden plot keeps its modified flag, so rows added meanwhile are built at the first update
    // after it is shown.
    if (!m_visible) return;
    if (m_data.modified) {
        Reload();
        m_data.modified = false;
    }
    FollowSharedState();
    // Drawn last, so the frame uses the placement and mapping just taken over.
    Draw();
}

}  // namespace MVD
