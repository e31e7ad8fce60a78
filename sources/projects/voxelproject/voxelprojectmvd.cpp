// The project's multivariate scatter plots: the imported table of plot 1 loaded when the
// project opens, the mask statistics of plot 2, the per-frame update of the shown plot and
// the switch between sources.
#include <glm/gtc/matrix_transform.hpp>

#include "regions/multivariatedata/mvdloader.h"
#include "scene/scatterplot/geometryplotcanvas.h"
#include "scene/scatterplot/visualization.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/dbaccessor.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/volumeanalysismath.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr const char* k_boxGroup = "Default";
constexpr const char* k_maskIdColumn = "Mask ID";

// The plots stand to the left of the volume, at table height.
glm::mat4 PlotPlacement() { return glm::translate(glm::mat4(1.0f), glm::vec3(-2.5f, 0.0f, 0.5f)); }

// The text of the "Mask ID" column under a point's key; empty when there is none.
std::string MaskIdText(const MVD::DataSet& data, const std::string& key) {
    // A matching column without a value for the key does not end the search; later columns are
    // still tried.
    for (const auto& column : data.columns) {
        std::string text;
        if (column->GetName() == k_maskIdColumn && column->FormatValue(key, text)) return text;
    }
    return {};
}

}  // namespace

// Creates an empty plot for each source from 0 to the mask statistics, so later lookups by a
// source in that range find an entry. The plots get the canvas as a raw pointer, so it must stay
// alive while they use it.
void VoxelProject::MakeMultivariatePlots() {
    ProjectSession& session = GetSession();
    m_plotCanvas = std::make_unique<MVD::GeometryPlotCanvas>(session.GetGeometryRenderer(), session.GetLabelTextureFactory());
    MVD::PlotServices services;
    services.canvas = m_plotCanvas.get();
    services.scene = session.GetObjectScene();
    services.client = session.GetMultiplayerClient();
    services.state = session.GetWorldState();
    for (int source = 0; source <= k_maskStatisticsPlotSource; ++source)
        m_multivariatePlots[source] = std::make_shared<MVD::Visualization>(services, MVD::DataSet());

    // The callbacks are stored in the plot they refer to, so they capture it by reference; a
    // shared pointer would make the plot keep itself alive.
    MVD::Visualization& masks = *m_multivariatePlots[k_maskStatisticsPlotSource];
    masks.GetBox()->SetModelMatrix(PlotPlacement());
    masks.SetColourCallback([&masks](const std::string& column, std::vector<MVD::PlotPoint>& points) {
        std::vector<std::string> texts;
        // The texts follow the order of the points, so colour i belongs to point i below.
        for (const MVD::PlotPoint& point : points) texts.push_back(MaskIdText(masks.GetData(), point.key));
        std::vector<glm::ivec4> colours;
        if (!ColorMaskPoints(column, texts, colours)) return false;
        for (size_t i = 0; i < points.size() && i < colours.size(); ++i) points[i].colour = colours[i];
        return true;
    });
    // Hovering and selecting share this handler. An invalid point passes an empty text instead of
    // a mask id.
    auto select = [this, &masks](const MVD::PlotPoint& point) {
        SelectMaskFromPlotPoint(point.valid ? MaskIdText(masks.GetData(), point.key) : std::string());
    };
    masks.SetHoverCallback(select);
    masks.SetSelectCallback(select);
    // The statistics of the masks inside the region now.
    masks.SetRoiGathering([this] {
        // The old rows go first, so statistics of an earlier region do not mix with the new ones.
        m_maskStatisticsRows.clear();
        CreateStackForMaskMVD();
    });
}

// Replaces the plot's data with fresh decimal columns, whose names depend on the channel count.
// The plots must exist already.
void VoxelProject::MakeMaskStatisticsData(int channelCount) {
    std::vector<std::shared_ptr<MVD::Column>> columns;
    for (const std::string& name : VolumeAnalysis::MaskStatisticsColumns(channelCount)) {
        columns.push_back(MVD::MakeColumn(MVD::Decimal));
        columns.back()->SetName(name);
    }
    m_multivariatePlots[k_maskStatisticsPlotSource]->SetDataSource(MVD::DataSet("Mask Statistics", std::move(columns)));
}

void VoxelProject::LoadMultivariateData(ProjectIO::DBAccessor& database) {
    if (m_multivariatePlots.empty()) MakeMultivariatePlots();
    // The mask statistics' columns from the start: a plot switched to them before the first
    // row shares a mapping of those columns, not an empty one that would leave no axis.
    MakeMaskStatisticsData(m_isStoreOpen ? int(m_project.GetChannelCount()) : 1);
    const std::string name = database.ReadExperimentValue("mvdName", std::string());
    MVD::DataSet data = MVD::Loader::LoadFromDB(database, name);
    MVD::Visualization& plot = *m_multivariatePlots[k_annotationSource];
    // With no imported table, source 0 is published so that other users show no imported plot; an
    // attached project publishes nothing.
    if (data.columns.empty()) {
        if (!m_isAttached) PublishMultivariatePlot(0);
        return;
    }
    plot.SetDataSource(std::move(data));
    plot.GetBox()->SetModelMatrix(PlotPlacement());
    // The saved axis mapping is read after the data is in place and before the reload, so the plot
    // is built with it.
    plot.LoadAxisIndex(database);
    plot.Reload();
    // An attached project has its plot loaded but neither published nor added to the scene here.
    if (m_isAttached) return;
    PublishMultivariatePlot(k_annotationSource);
    if (ObjectScene* scene = GetSession().GetObjectScene()) scene->Add(plot.GetBox(), k_boxGroup);
}

// Sends the source number first, then the placement and axis mapping of its plot. For source 0, or
// one without a plot, only the number goes out.
void VoxelProject::PublishMultivariatePlot(int source) {
    MultiplayerClient* client = GetSession().GetMultiplayerClient();
    if (!client) return;
    client->UpdateMVDSource(static_cast<unsigned char>(source));
    const auto found = m_multivariatePlots.find(source);
    if (source == 0 || found == m_multivariatePlots.end()) return;
    client->UpdateMVDTransform(found->second->GetBox()->GetModelMatrix());
    client->UpdateMVDAxisIndex(found->second->GetAxisIndex());
}

bool VoxelProject::SwitchMultivariateDataSource(int source) {
    // The range check comes before the map lookup below, which would otherwise insert a null plot
    // for an unknown source.
    if (source < 0 || source > k_maskStatisticsPlotSource) return false;
    if (m_multivariatePlots.empty()) MakeMultivariatePlots();
    ObjectScene* scene = GetSession().GetObjectScene();
    const auto current = m_multivariatePlots.find(GetCurrentMultivariateDataSource());
    // The outgoing plot leaves the scene and is cleared before the new source is published and its
    // box added.
    if (current != m_multivariatePlots.end()) {
        if (scene) scene->Remove(current->second->GetBox(), k_boxGroup);
        current->second->ClearScene();
    }
    PublishMultivariatePlot(source);
    MVD::Visualization& plot = *m_multivariatePlots[source];
    if (scene) scene->Add(plot.GetBox(), k_boxGroup);
    plot.Reload();
    return true;
}

void VoxelProject::UpdateMultivariatePlot() {
    const int source = GetCurrentMultivariateDataSource();
    // Source 0 gets no per-frame update.
    if (source == 0) return;
    const auto found = m_multivariatePlots.find(source);
    if (found != m_multivariatePlots.end()) found->second->Update();
}

void VoxelProject::SaveAnnotationMVDAxisIndex() {
    // A non-empty map means all plots were made, so the annotation plot's entry exists.
    if (!m_isStoreOpen || m_multivariatePlots.empty()) return;
    ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    const std::string fullKey = ProjectIO::ExperimentKey(database, "mvdAxisIndex");
    // An empty key counts as a failed save: nothing is written and the error is logged.
    if (fullKey.empty() || !database.WriteRaw(fullKey, m_multivariatePlots[k_annotationSource]->GetAxisIndex()))
        Print(LogError, "The scatter plot's axis mapping could not be saved");
}
