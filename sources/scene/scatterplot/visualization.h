#pragma once
// A multivariate table shown as a three-dimensional scatter plot inside a grabbable box.
// Up to four columns map to x, y, z and colour; every row becomes a pickable point. The
// box's placement and the mapping are shared through the world state. Frame thread only.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "regions/multivariatedata/mvddataset.h"
#include "scene/scatterplot/plotpoint.h"

class InteractiveBox;
class MultiplayerClient;
class ObjectScene;
namespace ProjectIO {
class DBAccessor;
}
namespace StateSync {
class WorldState;
}

namespace MVD {

class PlotCanvas;

// What a plot works with; each may be null, which leaves that part out.
struct PlotServices {
    PlotCanvas* canvas = nullptr;
    ObjectScene* scene = nullptr;
    MultiplayerClient* client = nullptr;
    const StateSync::WorldState* state = nullptr;
};

class Visualization {
public:
    using PointCallback = std::function<void(const PlotPoint&)>;
    // The colour column's name and the points; true when it coloured them.
    using ColourCallback = std::function<bool(const std::string&, std::vector<PlotPoint>&)>;

    Visualization(PlotServices services, DataSet data);
    ~Visualization();
    Visualization(const Visualization&) = delete;
    Visualization& operator=(const Visualization&) = delete;

    // Replaces the table (sharing its columns) and resets the default mapping; no reload.
    void SetDataSource(DataSet data);
    // The stored "mvdAxisIndex"; four zeros (or none) keep the current mapping.
    void LoadAxisIndex(const ProjectIO::DBAccessor& db);
    glm::ivec4 GetAxisIndex() const { return m_axisIndex; }
    // Maps a column (-1 unmaps) to axis 0..3 and publishes the mapping; anything else is
    // ignored. No reload.
    void SetAxisIndex(int32_t column, int32_t axis);
    // Rebuilds the points and their pick objects from the table and the mapping.
    void Reload();
    // No points, no pick objects and every column emptied; new rows rebuild the points.
    void ClearValues();
    // The rows again from the current region of interest: the values go and the gathering
    // that fills them from the region runs again (a plot without one only empties).
    void SetRoiGathering(std::function<void()> gather) { m_gatherFromRoi = std::move(gather); }
    void ReloadFromROI();
    // Takes the pick objects out of the scene and forgets hover and selection.
    void ClearScene();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    void SetAreMenusDirty(bool first, bool second) { m_menusDirty = {first, second}; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetColourCallback(ColourCallback callback) { m_colourCallback = std::move(callback); }
    void SetHoverCallback(PointCallback callback) { m_onHover = std::move(callback); }
    void SetSelectCallback(PointCallback callback) { m_onSelect = std::move(callback); }
    // One line per column: mapped ones starred in yellow, then the point's value.
    std::string BuildLabel(const PlotPoint& point) const;
    // Once a frame while the plot's source is current: rebuilds after new rows, follows or
    // publishes the box's placement and the shared mapping, and draws.
    void Update();

    // The pick objects' and the box's callbacks (the object mover calls them).
    void OnPointHoverBegin(const PlotPoint& point, bool hand);
    void OnPointHoverEnd(bool hand);
    void OnPointClicked(const PlotPoint& point);
    void OnPointReleased();
    void OnBoxHoverEnd(bool hand);

    // The table shown; rows added to it (AddRow) rebuild the points at the next update.
    DataSet& GetData() { return m_data; }
    const DataSet& GetData() const { return m_data; }
    const std::vector<PlotPoint>& GetPoints() const { return m_points; }
    const std::shared_ptr<InteractiveBox>& GetBox() const { return m_box; }
    const PlotPoint& GetHovered(bool hand) const { return hand ? m_hoveredA : m_hoveredB; }
    const PlotPoint& GetSelected() const { return m_selected; }
    const PlotPoint& GetPreviousSelected() const { return m_previousSelected; }
    bool GetUseRampColours() const { return m_useRampColours; }

    // Axis i maps column i when the table has more than i columns, else nothing (-1).
    static glm::ivec4 DefaultMapping(size_t columnCount);
    // Each axis keeps -1 or a column below the count; anything else takes its default.
    static glm::ivec4 UsableMapping(const glm::ivec4& mapping, size_t columnCount);
    // Point sizes: the base radius and the highlight radius for n points.
    static float BaseRadius(size_t pointCount);
    static float HighlightRadius(size_t pointCount);
    // The red-blue-green ramp colour of a value between lo and hi.
    static glm::ivec4 RampColour(float value, float lo, float hi);

private:
    void LoadColumnIntoAxis(const Column& column, int axis);
    void FollowSharedState();
    void Draw();
    void DrawGrid();
    void DrawAxes();
    void DrawColourBar();
    void DrawPoints();
    void DrawPointLabel(const PlotPoint& point);
    void DrawLabel(const std::string& text, const glm::vec3& plotPosition, float size);
    glm::vec3 ToWorld(const glm::vec3& plotPosition) const;

    PlotServices m_services;
    DataSet m_data;
    std::vector<PlotPoint> m_points;
    std::shared_ptr<InteractiveBox> m_box;
    PlotPoint m_hoveredA;
    PlotPoint m_hoveredB;
    PlotPoint m_selected;
    PlotPoint m_previousSelected;
    PointCallback m_onSelect;
    PointCallback m_onHover;
    ColourCallback m_colourCallback;
    std::function<void()> m_gatherFromRoi;
    bool m_visible = true;
    // Before the first reload no colour column has coloured anything.
    bool m_useRampColours = false;
    std::pair<bool, bool> m_menusDirty{false, false};
    glm::ivec4 m_axisIndex{-1};
};

}  // namespace MVD
