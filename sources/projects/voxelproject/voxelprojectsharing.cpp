// Sharing the look of the project with the other users of a room: publishing render, variant,
// uniforms, colours, palette, cut planes and transfer function, and applying what arrives.
// Everything that arrives comes from another machine and is checked before it is used.
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "meshes/meshset/meshset.h"
#include "regions/roimanager/roimanager.h"
#include "voxels/raster.h"
#include "volume/renderschemes/renderschemes.h"
#include "volume/renderschemes/transferfunction.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzparameterreader.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Larger uniform texts are refused unread: a render's parameters take a few kilobytes.
constexpr size_t k_maxUniformText = 64 * 1024;

// With empty indentation the document becomes one line. Texts made here are also compared with the
// room's text to see whether parameters differ, so another format would make equal settings look
// changed.
std::string CompactJson(const Json::Value& document) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, document);
}

// All four components are tested; callers with a vec3 pad it with a zero.
bool IsFinite(const glm::vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }

// The members of a peer's parameter document that this render can take: a text or number of
// one to four finite values, named after one of its parameters. Each refused member is logged.
Json::Value AcceptedUniforms(const RenderSchemes::Render& render, const Json::Value& document) {
    // Created as an object and not as null, so a document with nothing acceptable still gives
    // Deserialize an empty object.
    Json::Value accepted(Json::objectValue);
    for (auto it = document.begin(); it != document.end(); ++it) {
        const std::string name = it.name();
        const Json::Value& value = *it;
        if (!value.isString() && !value.isNumeric()) {
            Print(LogWarning, "Shared parameter \"%.100s\" is not a text or number; refused", name.c_str());
            continue;
        }
        // Numbers are turned into text as well, so both forms pass through the same parser and the
        // same finiteness check.
        const std::string text = value.asString();
        glm::vec4 values;
        const int count = KZ::ParameterReader(text).ToComponents(values);
        if (!count || !IsFinite(values)) {
            Print(LogWarning, "Shared parameter \"%.100s\" is not one to four finite numbers; refused", name.c_str());
            continue;
        }
        bool known = false;
        auto matches = [&](const auto& parameters) {
            // The name must match exactly, and just the list for the number of values is searched.
            // A three-value text under the name of a float parameter is therefore refused, even
            // though the render knows the name.
            for (const auto& p : parameters) known = known || p.uniform == name;
        };
        if (count == 1) matches(render.GetFloatVect());
        if (count == 2) matches(render.GetVect2());
        if (count == 3) matches(render.GetVect3());
        if (count == 4) matches(render.GetVect4());
        if (!known) {
            Print(LogWarning, "Shared parameter \"%.100s\" names no %d-value parameter of render %s; refused",
                  name.c_str(), count, render.GetName().c_str());
            continue;
        }
        accepted[name] = text;
    }
    return accepted;
}

// Returns true for nothing but a JSON object within the size limit. The document is to be used
// just then, as a failed parse may have filled part of it.
bool ParseJsonObject(const std::string& text, Json::Value& document) {
    if (text.size() > k_maxUniformText) return false;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 32;
    // A name given twice fails the whole text, so it cannot depend on the parser which of the two
    // values counts.
    builder["rejectDupKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        // A top-level array or number is valid JSON but is refused here, since AcceptedUniforms
        // goes through members by name.
        return reader->parse(text.data(), text.data() + text.size(), &document, &errors) && document.isObject();
    } catch (const std::exception&) {  // a peer's text nested beyond the limit
        document = Json::Value();
        return false;
    }
}

}  // namespace

// The bytes are four 32-bit integers (type, width, height and depth) followed by the pixels. The
// caller's raster is assigned at the very end, so a refused palette leaves it unchanged.
bool VoxelProject::DecodeSharedPalette(const std::string& bytes, Raster& raster) {
    int32_t header[4] = {};
    if (bytes.size() < sizeof(header)) {
        Print(LogWarning, "A shared palette of %zu bytes is too short for its header; refused", bytes.size());
        return false;
    }
    // Copied out and not read through a cast pointer, because the string's bytes need not be
    // aligned for integers.
    std::memcpy(header, bytes.data(), sizeof(header));
    const int32_t type = header[0], width = header[1], height = header[2], depth = header[3];
    // The sizes are bounded before the data size is computed from them, so negative or huge
    // numbers do not reach that calculation.
    if ((type != Raster::RGB8 && type != Raster::RGBA8) || width < 1 || width > k_maxSharedPaletteWidth || height < 1 ||
        height > k_maxSharedPaletteHeight || depth != 1) {
        Print(LogWarning, "A shared palette of type %d and size %d x %d x %d is not a small RGB or RGBA picture; refused",
              type, width, height, depth);
        return false;
    }
    const uint64_t expected = Raster::ComputeDataSize(Raster::DataType(type), glm::ivec3(width, height, depth));
    // The length must match exactly; missing and surplus bytes are both refused. An RGBA8 palette
    // of 256 x 1 at four bytes per pixel needs 16 + 1024 = 1040 bytes.
    if (expected == 0 || bytes.size() != sizeof(header) + expected) {
        Print(LogWarning, "A shared palette holds %zu bytes where its size needs %llu; refused", bytes.size(),
              static_cast<unsigned long long>(sizeof(header) + expected));
        return false;
    }
    // The reader gets the bytes from the start, header included, because it reads that header
    // itself. The memory file does not copy them, so it must not outlive the string; here it ends
    // with the function.
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    Raster decoded;
    if (!KZ::Read(file, decoded) || !decoded.Valid()) {
        Print(LogWarning, "A shared palette could not be decoded; refused");
        return false;
    }
    raster = decoded;
    return true;
}

// Returns how many parameters were accepted, or -1 when the text is no usable object and the
// render was not touched. Zero is not a failure: the text was readable but held nothing for this
// render.
int VoxelProject::ApplySharedUniforms(RenderSchemesRender& render, const std::string& text) {
    Json::Value document;
    if (!ParseJsonObject(text, document)) {
        Print(LogWarning, "Shared render parameters of %zu bytes are not a JSON object; refused", text.size());
        return -1;
    }
    const Json::Value accepted = AcceptedUniforms(render, document);
    render.Deserialize(accepted);
    return int(accepted.size());
}

void VoxelProject::ShareShaderSettings() {
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (!render) return;
    ProjectSession& session = GetSession();
    session.PublishShaderRenderId(m_isAttached, m_renderSchemes->GetCurrentRenderID());
    session.PublishShaderVariant(m_isAttached, render->GetActiveVariant());
    const std::string uniforms = CompactJson(render->Serialize());
    // Noted before publishing, because it has to record what the room held before this change.
    // Noted afterwards, it might find the new text already there and keep nothing to recognise the
    // older states by.
    NoteUniformsToPublish(uniforms);
    session.PublishShaderUniforms(m_isAttached, uniforms);
    session.PublishColorIds(m_isAttached, m_channelColorIds);
    session.PublishPaletteName(m_isAttached, m_renderSchemes->GetCurrentPaletteID());
    // The picture of the palette is published for the main project alone; an attached project
    // shares just the palette's name.
    if (!m_isAttached) session.PublishPaletteRaster(m_renderSchemes->GetRaster());
}

// Publishes everything that ReceiveSharedProjectSettings can take, plus the surface opacities and
// the mesh transform. SetShaderPreset uses the smaller ShareShaderSettings, which leaves out cut
// planes and transfer function.
void VoxelProject::ShareProjectSettings() {
    ProjectSession& session = GetSession();
    // A playing narration owns the shared state.
    if (session.GetNarrationPlayerState() == 2) return;
    ShareShaderSettings();
    session.PublishCutPlanes(m_octree.GetCutPlaneList());
    // The masks are cut and counted anew with the shared settings.
    if (m_roiManager) m_roiManager->SetPerformRoi(true);
    if (m_meshManager) {
        session.PublishSurfaceTagOpacities(m_meshManager->GetTagOpacities());
        session.PublishSurfaceGlobalOpacity(m_meshManager->GetSurfaceGlobalOpacity());
    }
    if (m_renderSchemes) {
        const TransferFunction* function = m_renderSchemes->GetTransferFunction();
        // As with the uniforms, the room's present stops are noted before the new ones are
        // published.
        NoteTransferFunctionToPublish(function->ColorStops(), function->AlphaStops());
        session.PublishTransferFunction(function->GetColorStops(), function->GetAlphaStops());
    }
    if (m_meshSet) session.PublishMeshTransform(m_isAttached, m_meshSet->GetTransform());
}

// Replaces all cut planes with the room's. The list is cleared, the index is brought to slot 0,
// and the usable planes are placed one after the other. Empty and refused planes take no slot, so
// planes arriving in places 0, 3 and 7 end up in slots 0, 1 and 2.
void VoxelProject::ReceiveCutPlanes(const std::array<glm::vec4, 10>& planes) {
    const int before = m_octree.GetCutplaneIndex();
    m_isSlabActive = false;
    m_octree.ResetCutplane(false);
    if (m_meshSet) m_meshSet->SetActiveCutPlaneCount(0);
    // Ten slots need at most nine steps to come round to 0; from slot 4 it takes six. The limit
    // keeps the loop finite should the index fail to get there.
    for (int step = 0; step < 11 && m_octree.GetCutplaneIndex() != 0; ++step) NextCutplaneObject();
    for (const glm::vec4& plane : planes) {
        if (plane == glm::vec4(0.0f)) continue;
        // NaN is not equal to zero, so such a plane passes the empty-slot test above and has to be
        // caught here.
        if (!IsFinite(plane)) {
            Print(LogWarning, "A shared cut plane with a component that is not a finite number was refused");
            continue;
        }
        // Placed without sharing: reception never echoes what it received.
        SetCutPlaneObject(plane, false);
        NextCutplaneObject();
    }
    // Back to the slot the user had selected; the index cycles through the ten slots.
    for (int step = 0; step < 11 && m_octree.GetCutplaneIndex() != before; ++step) NextCutplaneObject();
}

namespace {

// How long this engine's own change outranks the room's states that do not hold it yet.
constexpr std::chrono::seconds k_echoWait{5};

}  // namespace

// Remembers the parameters the room holds at the moment this engine publishes others.
// ReceiveSharedProjectSettings uses them to recognise a state sent before the change arrived,
// which would otherwise undo it.
void VoxelProject::NoteUniformsToPublish(const std::string& text) {
    SharedProjectValues values;
    if (!GetSession().ReadSharedProjectValues(values)) return;
    const std::string& held = (m_isAttached ? values.attached : values.main).uniforms;
    // The room already has this text, so no outdated state is to be expected and nothing is noted.
    if (held == text) return;
    m_staleUniforms = held;
    m_staleUniformsAt = std::chrono::steady_clock::now();
}

void VoxelProject::NoteTransferFunctionToPublish(const std::vector<std::pair<float, glm::vec3>>& colors,
                                                 const std::vector<std::pair<float, float>>& opacity) {
    SharedProjectValues values;
    if (!GetSession().ReadSharedProjectValues(values)) return;
    if (values.transferFunctionColors == colors && values.transferFunctionOpacity == opacity) return;
    // Needs a flag of its own, because empty stop lists are a possible room state. For the
    // uniforms an empty text can stand for nothing noted, since empty uniforms are not applied
    // anyway.
    m_hasStaleStops = true;
    m_staleColors = std::move(values.transferFunctionColors);
    m_staleOpacity = std::move(values.transferFunctionOpacity);
    m_staleStopsAt = std::chrono::steady_clock::now();
}

// Applies the room's state to this project. The render comes first because variant and uniforms
// belong to whichever render is current. Render, variant, uniforms and colours are applied when
// they differ from the present ones, while the cut planes are placed anew on each call.
void VoxelProject::ReceiveSharedProjectSettings() {
    ProjectSession& session = GetSession();
    SharedProjectValues values;
    if (!m_isStoreOpen || !m_renderSchemes || !session.ReadSharedProjectValues(values)) return;
    const SharedProjectRole& role = m_isAttached ? values.attached : values.main;

    ReceiveCutPlanes(values.cutPlanes);

    if (role.renderId != -1 && role.renderId != m_renderSchemes->GetCurrentRenderID()) {
        // The value -1 means that no render was shared. Any other index is checked against the
        // render count, and after a refusal the settings below go to the render already in use.
        if (role.renderId >= 0 && role.renderId < m_renderSchemes->GetRenderCount()) {
            m_renderSchemes->ActivateRender(role.renderId, false);
            session.RebuildShaderControls();
        } else {
            Print(LogWarning, "Shared render %d does not exist (%d renders); refused", role.renderId,
                  m_renderSchemes->GetRenderCount());
        }
    }

    // Fetched after the switch above; a pointer taken earlier could belong to the render just
    // left.
    RenderSchemes::Render* render = m_renderSchemes->GetCurrentRender();
    if (render && role.variant != -1 && role.variant != render->GetActiveVariant()) {
        // SetActiveVariant refuses an index beyond the render's variants (logged).
        render->SetActiveVariant(role.variant);
        if (render->GetActiveVariant() != role.variant) session.PublishShaderRenderId(m_isAttached, 0);
        session.RebuildShaderControls();
    }

    const auto now = std::chrono::steady_clock::now();
    // A state older than this engine's last change: it still holds the values from before.
    bool staleUniforms = false;
    if (!m_staleUniforms.empty()) {
        // Suppose the room held A when this engine published B. A state that still says A two
        // seconds later is ignored, one that says A after six seconds is applied, and any other
        // text ends the wait at once.
        staleUniforms = role.uniforms == m_staleUniforms && now - m_staleUniformsAt < k_echoWait;
        if (!staleUniforms) m_staleUniforms.clear();
    }
    // The final comparison skips text equal to the render's own, which includes this engine's
    // changes coming back from the room. Nothing is applied while m_isAdjustingUniforms is set.
    if (render && !m_isAdjustingUniforms && !staleUniforms && !role.uniforms.empty() &&
        role.uniforms != CompactJson(render->Serialize())) {
        // The parameters are applied by the first condition, so it must stay in front. The stride
        // is lowered afterwards, because the received text may carry a Stride of its own.
        if (ApplySharedUniforms(*render, role.uniforms) >= 0 && session.GetNarrationPlayerState() == 2 &&
            session.IsCapturingKeyFrames() && ConfigManager::GetBoolVariable("useHighDataQuality")) {
            // Recorded output gets the finest sampling.
            if (RenderSchemes::Render::FloatParameter* stride = render->FindFloatParameter("Stride")) stride->value = stride->min;
        }
    }

    const std::array<int, 4> none{-1, -1, -1, -1};
    // Four times -1 means that no colours were shared. A list such as 1, -1, 2, 3 passes this test
    // but fails the range check below and is refused whole.
    if (role.colorIds != none && role.colorIds != m_channelColorIds) {
        bool valid = true;
        // All four ids are checked before one is stored, so a bad id cannot leave the channels
        // half changed.
        for (int id : role.colorIds) valid = valid && id >= 0 && id <= 9;
        if (valid) {
            m_channelColorIds = role.colorIds;
            for (int channel = 0; channel < 4; ++channel)
                SetColorForChannel(channel, GetColorRGB(m_channelColorIds[size_t(channel)]));
        } else {
            Print(LogWarning, "Shared colour ids %d, %d, %d, %d are not all colours 0..9; refused", role.colorIds[0],
                  role.colorIds[1], role.colorIds[2], role.colorIds[3]);
        }
    }

    // The index is handled before the name, so the name decides when a state carries both.
    if (role.paletteIndex != -1 && role.paletteIndex != m_renderSchemes->GetCurrentPaletteIDint())
        m_renderSchemes->SetCurrentPalette(role.paletteIndex);

    if (!role.paletteName.empty()) {
        if (role.paletteName != m_renderSchemes->GetCurrentPaletteID()) {
            // A palette unknown here is added under the shared name if its picture came along and
            // decodes. Otherwise the current palette stays in use.
            if (m_renderSchemes->HasPalette(role.paletteName)) {
                m_renderSchemes->SetCurrentPalette(role.paletteName);
            } else {
                Raster raster;
                if (!role.paletteRaster.empty() && DecodeSharedPalette(role.paletteRaster, raster))
                    m_renderSchemes->AddPalette(role.paletteName, raster);
            }
        }
    } else if (role.paletteIndex == -1 && m_renderSchemes->GetCurrentPaletteIDint() != 1) {
        // With neither a name nor an index shared, palette 0 is selected, unless palette 1 is the
        // current one.
        m_renderSchemes->SetCurrentPalette(0);
    }

    // Bad stops are left out one by one and the rest are used. The unfiltered lists stay
    // untouched, because the comparisons below need the room's state as it came.
    std::vector<std::pair<float, glm::vec3>> colors;
    for (const auto& stop : values.transferFunctionColors)
        if (std::isfinite(stop.first) && IsFinite(glm::vec4(stop.second, 0.0f))) colors.push_back(stop);
    std::vector<std::pair<float, float>> opacity;
    for (const auto& stop : values.transferFunctionOpacity)
        if (std::isfinite(stop.first) && std::isfinite(stop.second)) opacity.push_back(stop);
    if (colors.size() != values.transferFunctionColors.size() || opacity.size() != values.transferFunctionOpacity.size())
        Print(LogWarning, "Shared transfer-function stops that are not finite numbers were refused");
    TransferFunction* function = m_renderSchemes->GetTransferFunction();
    const bool roomChanged = values.transferFunctionColors != m_roomColors || values.transferFunctionOpacity != m_roomOpacity;
    // Remembered before the returns below, so that the next call compares with this state even
    // when its stops are not used.
    m_roomColors = values.transferFunctionColors;
    m_roomOpacity = values.transferFunctionOpacity;
    // The room's unchanged state during a drag holds the stops from before it: queued, they
    // would replace the drag's stops at its release.
    if (function->IsFixed() && !roomChanged) return;
    if (m_hasStaleStops) {
        // The same wait as for the uniforms, but colour and opacity stops must both match the
        // noted ones. This return and the one above leave the whole method, so a setting added
        // below them would sometimes be skipped.
        const bool stale = values.transferFunctionColors == m_staleColors &&
                           values.transferFunctionOpacity == m_staleOpacity;
        if (stale && now - m_staleStopsAt < k_echoWait) return;
        // A different state arrived or the time is up, so later states are no longer compared with
        // the noted stops.
        m_hasStaleStops = false;
    }
    function->SetStops(std::move(colors), std::move(opacity));
}

// A missing manager counts as having no annotations, so the three lists are still published
// together in one call. The empty lists are static so that each conditional has a lasting object
// to refer to.
void VoxelProject::PublishAnnotations() {
    static const std::vector<ProjectIO::ColorPointRecord> s_noPoints;
    static const std::vector<ProjectIO::AngleRecord> s_noAngles;
    static const std::vector<std::vector<ProjectIO::AnchorRecord>> s_noLengths;
    GetSession().PublishAnnotations(m_countingPointManager ? m_countingPointManager->GetPoints() : s_noPoints,
                                    m_measuringToolManager ? m_measuringToolManager->GetAngleMeasurements() : s_noAngles,
                                    m_measuringToolManager ? m_measuringToolManager->GetLengthMeasurements() : s_noLengths);
    // The onion series go with their digest.
    if (m_onionTrackingManager) m_onionTrackingManager->UpdateWorldState();
}
