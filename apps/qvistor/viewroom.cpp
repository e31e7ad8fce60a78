#include "apps/qvistor/viewroom.h"
#include "apps/qvistor/viewplot.h"

#include <cstdio>
#include <memory>

#include <glm/mat4x4.hpp>

#include "application/core/core.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "meshes/meshset/meshset.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/renderschemes/renderschemes.h"
#include "volume/renderschemes/transferfunction.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/worldstate.h"
#include "projects/voxelproject/voxelproject.h"
#include "raycaster/raycaster.h"
#include "roommanager/roommanager.h"

namespace QvApp {

void SayIfChanged(std::string& last, const std::string& line) {
    if (line == last) return;
    last = line;
    printf("%s\n", line.c_str());
    fflush(stdout);
}

namespace {

using Fields = StateSync::IStateProcessor::Types;

std::string Stops(const TransferFunction& function) {
    std::string text = "colours";
    char buffer[96];
    for (const auto& [position, color] : function.ColorStops()) {
        std::snprintf(buffer, sizeof buffer, " %.4f:%.4f,%.4f,%.4f", position, color.r, color.g, color.b);
        text += buffer;
    }
    text += ", opacity";
    for (const auto& [position, opacity] : function.AlphaStops()) {
        std::snprintf(buffer, sizeof buffer, " %.4f,%.4f", position, opacity);
        text += buffer;
    }
    return text;
}

// Line breaks as \n: the closed project's name is one.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

}  // namespace

void RoomReporter::Report(Core& core, int32_t drawnSky) {
    const MultiplayerClient* client = core.GetMultiplayerClient();
    if (!client || client->GetState() != MultiplayerClient::Connected) return;
    std::string sent = "Room sent:";
    for (Fields field : {Fields::OpenedProject, Fields::AttachedProject, Fields::ShaderUniforms, Fields::AttachedShaderUniforms,
                         Fields::TransferFunctionColors, Fields::TransferFunctionOpacity})
        sent.append(" ").append(std::to_string(int(field))).append("x").append(std::to_string(client->GetSentRecordCount(int32_t(field))));
    SayIfChanged(m_sent, sent);

    // What the room's state holds of the projects, whether or not one is open here.
    if (const StateSync::WorldState* state = core.GetWorldState())
        SayIfChanged(m_shared, "Room shared: project '" + Escaped(state->GetProjectName(false)) + "', uniforms " +
                                   std::to_string(state->GetShaderUniforms(false).size()) + " byte(s), attached uniforms " +
                                   std::to_string(state->GetShaderUniforms(true).size()) + " byte(s)");

    // What this engine shows of the room: its node drawn or not, the sky, table and chairs.
    if (RoomManager* room = core.GetRoom())
        SayIfChanged(m_surroundings, "Room surroundings: room " + std::string(room->GetNode() ? "shown" : "hidden") +
                                         ", sky " + std::to_string(drawnSky) + ", table " +
                                         std::to_string(room->GetTableMode()) + ", chairs " +
                                         std::to_string(room->GetChairCount()));

    // The other users' strokes as this engine took them from the streamed nodes.
    if (const DrawingManager* drawings = core.GetDrawingManager()) {
        std::string strokes = "Room strokes:";
        for (int slot = 0; slot < DrawingManager::k_slotCount; ++slot) {
            if (slot == client->GetUserId() || drawings->GetStrokes(slot).empty()) continue;
            strokes.append(" slot ").append(std::to_string(slot)).append(":");
            for (const DrawingManager::Stroke& stroke : drawings->GetStrokes(slot))
                strokes.append(" ").append(std::to_string(stroke.size()));
            strokes += ";";
        }
        SayIfChanged(m_strokes, strokes);
        // Where those strokes' nodes stand (project coordinates), and how many strokes the
        // frame drew: a stroke erased elsewhere must leave both.
        std::string places = "Room stroke places:";
        char xyz[96];
        for (int slot = 0; slot < DrawingManager::k_slotCount; ++slot) {
            if (slot == client->GetUserId()) continue;
            for (const DrawingManager::Stroke& stroke : drawings->GetStrokes(slot)) {
                for (const DrawingNode& node : stroke) {
                    std::snprintf(xyz, sizeof xyz, " %g %g %g,", double(node.position.x), double(node.position.y),
                                  double(node.position.z));
                    places += xyz;
                }
                places += ";";
            }
        }
        SayIfChanged(m_strokePlaces, places);
        SayIfChanged(m_strokesDrawn, "Room strokes drawn: " + std::to_string(drawings->GetDrawnStrokes()));
    }

    VoxelProject* project = BaseProject::ToVoxelProject(core.GetProject());
    // The sites this engine's ray caster saved, those cast by another user among them.
    if (const RayCaster* caster = project ? project->GetRayCaster() : nullptr) {
        std::string sites = "Room ray caster: " + std::to_string(caster->GetSites().size()) + " saved sites";
        char value[48];
        for (const auto& [id, site] : caster->GetSites()) {
            std::snprintf(value, sizeof value, ", thickness %.3f", static_cast<double>(site.thickness));
            sites += value;
        }
        SayIfChanged(m_rayCaster, sites);
    }
    // The project's stored cut planes, those another user cut among them.
    if (project) {
        std::string planes = "Room cut planes:";
        char value[96];
        for (const glm::vec4& plane : project->GetOctreeDriver().GetCutPlaneList())
            if (plane != glm::vec4(0.0f)) {
                std::snprintf(value, sizeof value, " %g %g %g %g;", double(plane.x), double(plane.y), double(plane.z),
                              double(plane.w));
                planes += value;
            }
        SayIfChanged(m_cutPlanes, planes);
        // The scatter plot shown here: its source and axes follow the room.
        SayIfChanged(m_plot, "Room plot: " + PlotSummary(*project));
    }
    // Where the project's surfaces stand in it: another user's surfaces-only move shows here.
    if (const std::shared_ptr<MeshSet> meshes = project ? project->GetMeshSetPtr() : nullptr; meshes && meshes->HasMeshes()) {
        std::string set = "Room mesh set transform:";
        char value[32];
        const glm::mat4 m = meshes->GetTransform();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                std::snprintf(value, sizeof value, " %.5f", double(m[c][r]));
                set += value;
            }
        SayIfChanged(m_meshSet, set);
    }
    // The region tool's mask strokes taken from the room, said once all of them are painted.
    if (const ROIManager* roi = project ? project->GetROIManager() : nullptr) {
        const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock();
        if (renderer && !renderer->HasQueuedPaintStrokes() && !renderer->IsPaintPending())
            SayIfChanged(m_maskStrokes, "Room mask strokes: " + std::to_string(roi->GetSharedStrokesTaken()) + " painted");
    }
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    if (!schemes) return;
    std::string render = "Room render: ";
    if (RenderSchemes::Render* current = schemes->GetCurrentRender()) {
        render += current->GetName() + ", id " + std::to_string(schemes->GetCurrentRenderID());
        char value[96];
        for (const RenderSchemes::Render::FloatParameter& p : current->GetFloatVect()) {
            std::snprintf(value, sizeof value, ", %s %.3f", p.name.c_str(), static_cast<double>(p.value));
            render += value;
        }
    }
    SayIfChanged(m_render, render);
    if (const TransferFunction* function = schemes->GetTransferFunction())
        SayIfChanged(m_function, "Room transfer function: " + Stops(*function));
}

}  // namespace QvApp
