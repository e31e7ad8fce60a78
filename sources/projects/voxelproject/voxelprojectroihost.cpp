/*
 * Connects the region-of-interest manager to one voxel project and its session; the project is
 * held by reference and must outlive this object. Many methods forward a single call, and their
 * own part is to cope with a closed project, a missing render or an absent client by doing nothing
 * or returning false, zero or null. Changes made here leave through the multiplayer client or the
 * session, while the room's values are read from the world state. Strokes painted by peers are
 * taken from a shared section, checked by ToPaintStroke and handed over as a list, from which
 * PaintSharedStroke can paint them.
 */
#include "projects/voxelproject/voxelprojectroihost.h"

#include <cmath>
#include <cstring>

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "meshes/meshset/meshset.h"
#include "scene/scatterplot/visualization.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/itransformation.h"
#include "volume/renderschemes/renderschemes.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"
#include "statesync/sharedrecords.h"
#include "statesync/worldstate.h"

// On false the caller's box is left as it was, so the result must be checked before the box is
// used.
bool VoxelProjectRoiHost::GetBoundingBox(aabbf& box) {
    const ITransformation* transformation = m_project.GetTransformation();
    if (!transformation || !m_project.GetIsOpen()) return false;
    box = transformation->GetBoundingBox();
    return true;
}

// The project gives out a weak pointer. Locking it returns null once the renderer is gone, and
// otherwise keeps it alive for as long as the caller holds the result.
std::shared_ptr<DenseVoxelRenderer> VoxelProjectRoiHost::GetRenderer() { return m_project.GetDVR().lock(); }

bool VoxelProjectRoiHost::GetProjectStore(ProjectIO::Project& store) {
    if (!m_project.GetIsOpen()) return false;
    store = m_project.GetProjectFile();
    return true;
}

std::string VoxelProjectRoiHost::GetUnitText() { return m_project.GetProjectUnit(); }

void VoxelProjectRoiHost::SetDriverRoi(const glm::vec3& min, const glm::vec3& max) { m_project.GetOctree().SetRoi(min, max); }

void VoxelProjectRoiHost::SetResolutionMode(int mode) { m_project.GetOctree().SetResolutionMode(mode); }

void VoxelProjectRoiHost::ResetMaskedVolume() { m_project.GetOctree().ResetMaskedVolume(); }

// Writes level just when the driver's level is fixed; false means that the driver picks it and
// leaves the argument alone.
bool VoxelProjectRoiHost::GetFixedLevel(int& level) {
    OctreeDriver& octree = m_project.GetOctree();
    if (!octree.GetIsLevelFixed()) return false;
    level = octree.GetFixedLevel();
    return true;
}

int64_t VoxelProjectRoiHost::GetMaxCachedBlockCount() { return m_project.GetOctree().GetMaxCachedBlockCount(); }

void VoxelProjectRoiHost::EnableRoiOption(bool on) {
    RenderSchemes* schemes = m_project.GetRenderSchemes();
    if (RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr)
        render->EnableOption("ROI", on, false);
}

int VoxelProjectRoiHost::GetActiveVariant() {
    RenderSchemes* schemes = m_project.GetRenderSchemes();
    const RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    // Without a current render the answer is 0, which a caller cannot tell from a render whose
    // variant 0 is active.
    return render ? render->GetActiveVariant() : 0;
}

void VoxelProjectRoiHost::ClipMeshesToRoi() {
    // The local shared pointer keeps the mesh set alive until the clipping is done, even if the
    // project drops it meanwhile.
    if (const std::shared_ptr<MeshSet> meshes = m_project.GetMeshSetPtr()) meshes->ClipToROI();
}

void VoxelProjectRoiHost::CreateHistogram() { m_project.CreateHistogram(); }

void VoxelProjectRoiHost::CalculateColoc() { m_project.CalculateColoc(); }

void VoxelProjectRoiHost::ClearMaskStatistics() {
    auto& plots = m_project.GetMultivariateDataMap();
    // Looked up with find because this is the project's own map: indexing it would add an empty
    // plot where none exists.
    const auto found = plots.find(VoxelProject::k_maskStatisticsPlotSource);
    if (found != plots.end() && found->second) found->second->ClearValues();
}

void VoxelProjectRoiHost::InvalidateRoiCounts() {
    CountingPointManager* counting = m_project.GetCountingPointManager();
    // In any state other than 0 the counts and menus are left alone. In state 0 the proofreader is
    // reset if there is one, and both menus are marked for rebuilding either way.
    if (!counting || counting->GetState() != 0) return;
    if (CountProofreader* proofreader = m_project.GetCountProofreader()) proofreader->Reset();
    counting->SetAreMenusDirty({true, true});
}

void VoxelProjectRoiHost::PublishRoi(const glm::vec3& min, const glm::vec3& max, bool locked, bool bitMask) {
    if (MultiplayerClient* client = m_project.GetSession().GetMultiplayerClient())
        client->UpdateROI({min, max}, locked, bitMask);
}

void VoxelProjectRoiHost::PublishShaderVariant(int variant) {
    // Goes through the session with the attached flag, because the room keeps one look for the
    // main project and another for the attached one.
    m_project.GetSession().PublishShaderVariant(m_project.GetIsAttached(), variant);
}

bool VoxelProjectRoiHost::IsWorldStateShared() {
    const StateSync::WorldState* world = m_project.GetSession().GetWorldState();
    // A world state can exist before anything has arrived from the room. ReadSharedRoi does not
    // test this, so a caller that needs real room values has to ask here first.
    return world && world->GetReceived();
}

bool VoxelProjectRoiHost::ReadSharedRoi(SharedRoiState& state) {
    const StateSync::WorldState* world = m_project.GetSession().GetWorldState();
    if (!world) return false;
    namespace G = StateSync::Global;
    state.min = world->Read<glm::vec3>(G::k_roi);
    // The upper corner follows the lower one in the block: three floats of four bytes put it 12
    // bytes further on.
    state.max = world->Read<glm::vec3>(G::k_roi + 12);
    state.locked = world->ReadBool(G::k_roiLocked);
    state.bitMask = world->ReadBool(G::k_overlapMasks);
    state.showHideMasks = world->Read<int32_t>(G::k_isShowingMasks);
    return true;
}

// Every check comes before the first assignment, so a refused stroke leaves the caller's object as
// it was. The four values are the centre's x, y and z and then the radius.
bool VoxelProjectRoiHost::ToPaintStroke(const float values[4], uint32_t operation, const float brush[16],
                                        PaintStroke& stroke) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(values[i])) return false;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(brush[i])) return false;
    // A negative radius paints nothing the shader can reason about.
    if (values[3] < 0.0f) return false;
    stroke.centre = glm::vec3(values[0], values[1], values[2]);
    stroke.radius = values[3];
    stroke.flags = operation;
    // Copied as one run of 16 floats, so the sender must use glm's column order: brush[4] lands in
    // cubeRotation[1][0].
    std::memcpy(&stroke.cubeRotation[0][0], brush, sizeof(float) * 16);
    return true;
}

// Appends the peers' strokes to the list without clearing it, then empties the shared section, so
// one stroke is not painted again on the next call.
void VoxelProjectRoiHost::TakeSharedMaskStrokes(std::vector<PaintStroke>& strokes) {
    StateSync::WorldState* world = m_project.GetSession().GetWorldState();
    if (!world) return;
    StateSync::SectionTable& sections = world->GetSections();
    if (sections.IsEmpty(StateSync::MaskStrokes)) return;
    std::vector<StateSync::MaskStroke> shared;
    // A section whose count does not fit its bytes is refused whole by the reader.
    if (!sections.Read(StateSync::MaskStrokes, shared) || shared.empty()) return;
    size_t dropped = 0;
    // A bad record costs just itself: of five strokes with one NaN among them, four are appended
    // and one is counted for the single warning below.
    for (const StateSync::MaskStroke& record : shared) {
        PaintStroke stroke;
        if (ToPaintStroke(record.values, record.operation, record.brush, stroke))
            strokes.push_back(stroke);
        else
            ++dropped;
    }
    if (dropped) Print(LogWarning, "%zu shared mask stroke(s) with numbers that are not finite were dropped", dropped);
    // Clears the dropped strokes as well, otherwise they would be read and reported again on each
    // call.
    sections.Write(StateSync::MaskStrokes, std::vector<StateSync::MaskStroke>());
}

void VoxelProjectRoiHost::PaintSharedStroke(const PaintStroke& stroke) { m_project.PaintMaskStroke(stroke); }

bool VoxelProjectRoiHost::IsCapturingKeyFrames() {
    KeyFrameClock* clock = m_project.GetSession().GetKeyFrameClock();
    return clock && clock->GetIsCapturing();
}

void VoxelProjectRoiHost::UpdateWorldStateKeyFrame() {
    if (KeyFrameClock* clock = m_project.GetSession().GetKeyFrameClock()) clock->StoreWorldStateKeyFrame();
}

// Uses the same font as GetLabelTexture, so the measured size fits the text drawn there. Before
// the text engine is ready the size is zero, which GetLabelTexture answers with null, so a label
// asked for too early is just absent.
glm::ivec2 VoxelProjectRoiHost::MeasureLabel(const std::string& text) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    if (!engine.IsInitialised()) return glm::ivec2(0);
    const std::array<int32_t, 2> size =
        engine.MeasureText(text, {255, 255, 255, 255}, engine.GetFontIndex("ScaleBar"));
    return glm::ivec2(size[0], size[1]);
}

std::shared_ptr<KZ::Texture> VoxelProjectRoiHost::GetLabelTexture(const std::string& text, const glm::ivec2& size) {
    LabelTextureFactory* factory = m_project.GetSession().GetLabelTextureFactory();
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    if (!factory || !engine.IsInitialised() || size.x <= 0 || size.y <= 0) return nullptr;
    return factory->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                    engine.GetFontIndex("ScaleBar"), size, false);
}
