/*
 * Opens a volume project and runs it frame by frame, tying the octree renderer, meshes, regions,
 * annotations and session together. Init builds the placement, renderers and host adapters, and
 * has to run before OpenProjectFile, which loads the store and hands its database to whichever
 * managers exist. Update then advances streaming, playback and background results, and
 * OnNonUIRender draws in an order that depends on depth. The adapters hold a reference back to the
 * project, so teardown detaches them before the parts they use disappear. Most work is skipped
 * while no store is open.
 */
#include "projects/voxelproject/voxelproject.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "volume/dvidgrabber/dvidgrabber.h"
#include "datalibraries/volumelibrary.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshset.h"
#include "scene/pdbmanager/pdbmanager.h"
#include "scene/scatterplot/plotcanvas.h"
#include "scene/scatterplot/visualization.h"
#include "regions/roimanager/roimanager.h"
#include "projects/voxelproject/crosshair.h"
#include "projects/voxelproject/voxelprojectroihost.h"
#include "storage/conversiondriver/maskoctreerasterextractor.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "storage/conversiondriver/liveprojectbuilder.h"
#include "volume/octreedriver/dataslicerenderer.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/octreedriverhost.h"
#include "voxels/projectsampletypes.h"
#include "volume/renderschemes/renderschemes.h"
#include "geometryrenderer/geometryrenderer.h"
#include "inputmanager/inputmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzdepthkey.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzconstants.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectio.h"
#include "kzframework/kzvrworldtransform.h"
#include "projects/cutplanemanager.h"
#include "projects/headslabmanager.h"
#include "projects/projectgeometry.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/projectmeshsession.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "projects/voxelproject/voxelprojectcountinghost.h"
#include "projects/voxelproject/voxelprojectraycaster.h"
#include "raycaster/raycaster.h"
#include "sphinxvoicecontroller/grammarrule.h"
#include "taskmanager/taskmanager.h"

namespace {

// The project's region manager as its octree driver uses it while it streams, analyses and
// trims masks.
class ProjectRoiServices : public OctreeRoiServices {
public:
    explicit ProjectRoiServices(VoxelProject& project) : m_project(project) {}
    // The manager is looked up on each call instead of being kept, so a replaced manager is picked
    // up without rebuilding this adapter.
    bool GetIsRoiDrawn() override { return Roi().GetIsRoiDrawn(); }
    bool GetLocked() override { return Roi().GetLocked(); }
    void SelectRoiByID(int id) override { Roi().SelectRoiByID(id); }
    void SetIsRoiDrawn(bool drawn) override { Roi().SetIsRoiDrawn(drawn); }
    void SetRoiBB(const glm::vec3& min, const glm::vec3& max, bool show) override { Roi().SetRoiBB(min, max, show); }
    void LimitRoiForFixedResolutionLevel() override { Roi().LimitRoiForFixedResolutionLevel(); }
    void SaveMaskBlock(int node, bool async) override { Roi().SaveMaskBlock(node, async); }
    void SaveRoiMask() override { Roi().SaveRoiMask(false); }
    int GetMaskEditMode() override { return Roi().GetMaskEditMode(); }
    void SetAreMenusDirty(bool first, bool second) override { Roi().SetAreMenusDirty({first, second}); }

private:
    // Only handed out while the project has its manager.
    ROIManager& Roi() { return *m_project.GetROIManager(); }
    VoxelProject& m_project;
};

// What the octree driver asks of the session: the viewer and the project's placement.
class ProjectOctreeHost : public OctreeDriverHost {
public:
    explicit ProjectOctreeHost(VoxelProject& project) : m_project(project), m_roi(project) {}
    const KZ::VRWorldTransform* GetVRWorldTransform() override { return m_project.GetSession().GetVRWorldTransform(); }
    ITransformation* GetCurrentProjectTransformation() override { return m_project.GetTransformation(); }
    // Answering null without a region manager is what keeps Roi() from dereferencing a null
    // pointer, so the driver has to ask here before using the services.
    OctreeRoiServices* GetCurrentRoiServices() override { return m_project.GetROIManager() ? &m_roi : nullptr; }
    OctreeRayCaster* GetCurrentRayCaster() override { return m_project.GetRayCaster(); }
    // Not answered from the session yet: a project's driver does not see the tablet.
    bool IsTabletShown() override { return false; }
    // Only the combined reader joins projects.
    bool GetJoinedProjects(JoinedProject& open, JoinedProject& attached) override { return false; }
    // Results of the driver's passes come back through these callbacks and are passed on to the
    // project, so the driver needs no knowledge of the project class.
    void OnMaskHistogram(uint16_t maskId, const std::vector<glm::vec4>& bins) override {
        m_project.UpdateMaskMVD(maskId, bins);
    }
    void OnMaskedVolumesCounted() override { m_project.CreateStackForMaskMVD(); }
    void OnIntensityListReady() override { m_project.CreateMeshByIntensity(); }
    void OnRenderParametersChanged() override { m_project.GetSession().RebuildShaderControls(); }
    // The cut planes switch the render's variant; other users follow the main project's.
    void ShareShaderVariant(int variant) override { m_project.GetSession().PublishShaderVariant(false, variant); }

private:
    VoxelProject& m_project;
    ProjectRoiServices m_roi;
};

}  // namespace

namespace {
// Key codes of the window's key table.
constexpr int32_t k_keyM = 28;
constexpr int32_t k_keyF5 = 48;
}  // namespace

// Works without a session as well: voice listening is then left out, while the grammar rule and
// the plots are still made.
VoxelProject::VoxelProject(ProjectSession* session, bool attached)
    : BaseProject(session, attached),
      m_colorGrammarRule(std::make_shared<VoiceCmd::RuleExpression>(VoiceCmd::RuleExpression::Sequence, false)),
      m_taskManager(std::make_unique<TaskManager>("Project Task Manager")) {
    if (session) ListenForVoiceCommands(m_colorGrammarRule);
    UpdateVCmdGrammarRule();
    MakeMultivariatePlots();
}

// The order matters. Input is cut off first, then background fills are locked out, then the
// helpers lose their hosts, and only after that are the managers released.
VoxelProject::~VoxelProject() {
    // Keys pressed after this must not reach the project.
    if (HasSession())
        if (InputManager* input = GetSession().GetInputManager()) input->UnbindTarget(this);
    // No background fill runs while the managers go; the base unlocks at its end.
    LockGeometryForClosing();
    // The hosts refer back to this project, so they are detached before its parts are taken down.
    if (m_rayCaster) m_rayCaster->SetHost(nullptr);
    if (m_roiManager) m_roiManager->SetHost(nullptr);
    m_coarsestBlockWait.SetFailed("the project closed");
    ClearMultivariatePlots();
    m_taskManager.reset();
    m_meshManager.reset();
    ProjectSession& session = GetSession();
    // While a narration restores its state, the empty state is not published. The mesh names are
    // read here, while the mesh set still exists.
    if (!session.IsNarrationRestoringState())
        session.PublishEmptyProjectState(m_isAttached, m_meshSet ? m_meshSet->GetMeshNames() : std::vector<std::string>());
    m_liveProjectBuilder.reset();
    m_transformation.reset();
}

// Takes the plots out of the scene but leaves the map filled. DetachSession empties the map itself
// before it makes new plots.
void VoxelProject::ClearMultivariatePlots() {
    for (auto& [source, plot] : m_multivariatePlots) {
        if (ObjectScene* scene = GetSession().GetObjectScene()) scene->Remove(plot->GetBox(), "Default");
        plot->ClearScene();
    }
}

// Does nothing when there is no session, so a repeated call is harmless. Input and plots are
// released while the session can still be reached; the plots are then rebuilt after the base has
// let go of it.
void VoxelProject::DetachSession() {
    if (!HasSession()) return;
    if (InputManager* input = GetSession().GetInputManager()) input->UnbindTarget(this);
    // The plots and their canvas were made with the session's scene, renderer and client.
    ClearMultivariatePlots();
    m_multivariatePlots.clear();
    BaseProject::DetachSession();
    MakeMultivariatePlots();
}

// Creates the parts that need no project file. Managers that already exist are given their hosts
// here, while the region manager and mesh set are constructed with theirs, so those hosts must be
// made first.
void VoxelProject::Init() {
    auto transformation = std::make_unique<UserCoordinateFrameTransformation>();
    m_transformation = std::move(transformation);
    m_dvr = std::make_shared<DenseVoxelRenderer>();
    m_dvr->Init(100, 100);
    m_dataSliceRenderer = std::make_shared<DataSliceRenderer>();
    m_dataSliceRenderer->Init();
    m_renderSchemes = std::make_unique<RenderSchemes>();
    m_octreeHost = std::make_unique<ProjectOctreeHost>(*this);
    m_rayCasterHost = std::make_unique<VoxelProjectRayCasterHost>(*this);
    if (m_rayCaster) m_rayCaster->SetHost(m_rayCasterHost.get());
    if (m_countingPointManager) SetCountingHost(std::make_unique<VoxelProjectCountingHost>(*this));
    m_roiHost = std::make_unique<VoxelProjectRoiHost>(*this);
    m_roiManager = std::make_shared<ROIManager>(m_isAttached, m_roiHost.get());
    m_crosshair = std::make_shared<Crosshair>(*this);
    m_meshSession = std::make_unique<ProjectMeshSession>(*this);
    if (m_meshManager) m_meshManager->SetSession(m_meshSession.get());
    m_meshSet = std::make_shared<MeshSet>(m_isAttached, m_meshSession.get());
    m_playbackTimer = 0.0f;
    m_frameLoadState = 0;
    m_transformation->SetBoundingBox({glm::vec3(-1.0f), glm::vec3(1.0f)});
    if (GetSession().IsRestoringSharedCard()) {
        ResetPositionInRoom();
        SetIsTransformationDirty(true);
    }
    // Without a virtual display the desktop draws every pixel.
    m_dvr->SetFoveated(false);
    // M switches foveated drawing, F5 which of two projects is current (on release).
    if (HasSession()) {
        if (InputManager* input = GetSession().GetInputManager()) {
            // Earlier bindings are removed first, so that running Init again does not leave a key
            // bound twice.
            input->UnbindTarget(this);
            input->BindInput(k_keyM, InputManager::Released, this, &VoxelProject::OnFoveatedToggle);
            input->BindInput(k_keyF5, InputManager::Released, this, &VoxelProject::ToggleIsCurrent);
        }
    }
}

glm::vec3 VoxelProject::GetStackSize() { return !m_isStoreOpen ? glm::vec3(0.0f) : m_project.GetProjectDimensions(); }

int VoxelProject::GetFrameCount() { return !m_isStoreOpen ? 0 : m_project.GetFrameCount(); }

// Returns false when Init has not run or the store does not open, and in both cases before the
// octree or a manager is touched. Later steps depend on earlier ones: the placement's box is used
// by the scale bar and the meshes, and the octree must be running before stored cut planes are
// applied.
bool VoxelProject::OpenProjectFile(const char* path, bool attached, bool share) {
    if (!m_transformation || !m_renderSchemes) {
        Print(LogError, "The project must be initialised before a project file is opened");
        return false;
    }
    // A null path is treated like an empty one and refused further down.
    const std::string pathText = path ? path : "";
    ProjectSession& session = GetSession();
    VolumeLibrary* library = session.GetVolumeLibrary();
    // Without a library a default entry is used, and its name is tested again before anything is
    // written back.
    VolumeLibrary::LibraryEntry entry = library ? library->GetEntryFromPath(pathText) : VolumeLibrary::LibraryEntry{};
    if (library && !entry.local) library->TriggerRemoteProjectOpenedCallback(entry.name);

    m_projectPath = StringEncoding::ASCIIToUnicode(pathText);
    // Nothing below may run on a store that did not open.
    ProjectIO::Project project;
    // Opened into a local object, so a failure leaves the member project and its open flag as they
    // were.
    if (!pathText.empty()) {
        const KZ::Status opened =
            ProjectIO::OpenProject(pathText, m_openMode, project, session.GetAnnotationFormats());
        if (!opened.IsOk()) Print(LogError, "%s", opened.GetMessage().c_str());
    }
    if (pathText.empty() || project.IsEmpty()) {
        Print(LogError, "The project \"%s\" could not be opened; nothing of it was loaded", pathText.c_str());
        return false;
    }
    m_project = project;
    m_isStoreOpen = true;

    // Writes the creation time and sample type, known now that the store is open, back into the
    // library's entry.
    if (library && !entry.name.empty()) {
        entry.creationDate = m_project.GetProjectCreationTime();
        entry.dataType = ProjectIO::GetDataTypeAsString(m_project.GetDataType());
        library->PutEntry(entry, "", true);
    }

    const int n = int(m_project.GetChannelCount());
    // Channels that do not exist are switched off: a project with two channels gives on, on, off,
    // off.
    for (int i = 0; i < 4; ++i) m_colorSwitches[size_t(i)] = i < n;
    // A single channel is shown in white, as plain grey values; with more, the first becomes red
    // so that it can be told from the others.
    m_channelColorIds = {n < 2 ? White : Red, Green, Blue, Violet};
    for (int i = 0; i < 4; ++i) SetColorForChannel(i, GetColorRGB(m_channelColorIds[size_t(i)]));

    m_voxelUnit = m_project.GetVoxelUnit();
    SetProjectName(m_project.GetProjectName());
    SetColorBlindMode();

    // The driver receives plain pointers to the placement, schemes, renderer and host, which stay
    // owned by this project and must outlive its use of them.
    m_octree.Init(m_project, m_transformation.get(), m_renderSchemes.get(), m_dvr.get(), m_octreeHost.get(), m_isAttached);
    m_octree.SetDataSliceRenderer(m_dataSliceRenderer);
    // Edited mask blocks are written through the region manager from now on.
    if (m_roiManager) m_roiManager->SetOctreeDriver(&m_octree);
    // Masks painted earlier into the whole volume show again.
    if (m_dvr) {
        std::error_code error;
        // The file's presence decides the mode. The error-code overload is used so that an
        // unreadable path counts as no file instead of throwing.
        m_dvr->SetOctreeMaskMode(
            std::filesystem::is_regular_file(std::filesystem::path(StringEncoding::WideToBytes(m_octree.GetMaskOctreePath())), error));
    }
    if (m_meshManager) {
        // Meshes of painted masks are cut from the mask octree beside the project.
        auto extractor = std::make_shared<MaskOctreeRasterExtractor>();
        // The lambda holds a shared pointer to the extractor, which keeps it alive for as long as
        // the reader is kept.
        m_meshManager->SetLabelReader([extractor](ProjectIO::Project& project, int frame, int level,
                                                  const glm::vec3& origin, const glm::vec3& size) {
            return extractor->GetCustomBlock(project, frame, level, origin, size);
        });
    }
    // Both conditions have to hold: a capture in progress and the high-quality setting.
    if (session.IsCapturingKeyFrames() && ConfigManager::GetBoolVariable("useHighDataQuality")) {
        m_octree.SetForceHighRes(true);
        m_dvr->SetFoveated(false);
    }
    StartCoarsestBlockRead();

    // Records whether the project brought its own settings, as a non-empty stored renderer name.
    m_hasStoredShaderSettings = !m_project.GetDBAccessor().GetStringWithExperiment("activeRenderer").empty();
    m_renderSchemes->LoadShaderSettings(m_project, 0);
    // Palette 0 is the fallback when the loaded settings select none.
    if (m_renderSchemes->GetCurrentPaletteID().empty()) m_renderSchemes->SetCurrentPalette(0);
    // This project's own renders, copied from the loaded list when it was made: the loaded
    // list is only the pattern for projects opened later.
    for (int index : {0, 1, 3})
        if (RenderSchemes::Render* render = m_renderSchemes->GetRender(index)) render->EnableOption("COLORRGB", n > 1, false);

    if (m_swcManager) m_swcManager->SetTransform(m_project.GetSWCTransform());

    // One accessor to the project's database serves the managers below. Each is optional, so a
    // project set up with fewer managers still opens.
    ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    LoadMultivariateData(database);
    session.BindNarrationToDatabase(database);
    if (m_countingPointManager) m_countingPointManager->InjectDB(database);
    if (m_countProofreader) m_countProofreader->InjectDB(database);
    if (m_pointTraceManager) m_pointTraceManager->InjectDB(database);
    if (m_measuringToolManager) m_measuringToolManager->InjectDB(database);
    if (m_swcManager) m_swcManager->InjectDB(database);
    if (m_swcManager && m_swcManager->GetProofreading()) m_swcManager->ReadJSON(GetProjectName());
    if (m_onionTrackingManager) m_onionTrackingManager->InjectDB(database);
    if (share && !attached) PublishAnnotations();
    if (m_decoratorToolManager) m_decoratorToolManager->InjectDB(database);
    // The DVID slices the metadata names (server, node, data instance), drawn in the
    // project's place.
    if (!m_dvidGrabber)
        m_dvidGrabber = DVIDGrabber::Create([this] {
            return m_transformation ? m_transformation->GetCorrectedTransform() : glm::mat4(1.0f);
        });
    m_dvidGrabber->OpenProjectFile(database);
    if (m_meshReviewPointManager) m_meshReviewPointManager->InjectDB(database);
    if (m_cutPlaneManager) m_cutPlaneManager->LoadColors(database);
    if (m_pdbManager) {
        m_pdbManager->InjectDB(database);
        // Molecules keep the placement the project gives its skeletons.
        m_pdbManager->SetTransform(m_project.GetSWCTransform());
    }
    if (!attached) session.BindKeyFramesToDatabase(database);

    // Remembered so that UpdateLiveProject reacts to growth after this point and not to the size
    // just opened.
    m_liveProjectDimensions = GetStackSize();
    m_liveFrameCount = m_project.GetFrameCount();
    const glm::vec3 s = GetStackSize();
    // Centres the box on the local origin: a stack of 1000 x 800 x 200 spans -500..500, -400..400
    // and -100..100.
    m_transformation->SetBoundingBox({-s * 0.5f, s * 0.5f});
    if (m_measuringToolManager) m_measuringToolManager->InitScaleBar(m_transformation->GetBoundingBox().max);
    if (share) {
        ResetPositionInRoom();
        SetIsTransformationDirty(true);
    }

    LoadMeshSet(database);

    // Cut planes stored with the experiment; the meshes are clipped by the same ones.
    std::string cutKey;
    if (database.MakeExperimentKey("cutPlaneList", cutKey)) {
        // The mesh set gets the plane under the driver's current index, read before that index
        // moves on. Advancing first would store the plane under different numbers in the two.
        for (const glm::vec4& plane : database.GetVec4List(cutKey, {})) {
            m_octree.SetCutPlaneObject(plane, share);
            m_meshSet->SetCutPlane(plane, m_octree.GetCutplaneIndex());
            m_octree.NextCutplane();
        }
    }
    // The loop moves on after each stored plane, so this steps back from the slot after the last
    // one.
    m_octree.PreviousCutplane();

    if (m_labelManager) m_labelManager->InjectDB(database, session.GetLabelTextureFactory());

    m_citation = m_project.GetCitation();
    m_citationText = m_citation.empty() ? std::string() : CitationPanelText(m_citation);

    // The playback rate of the current preset; a stored index outside the rate table is
    // refused and the current one kept.
    const int storedHz = database.ReadExperimentValue<int32_t>(PlaybackHzKey(m_shaderPreset), m_frameHzIndex);
    if (storedHz >= 0 && storedHz < k_frameHzCount)
        m_frameHzIndex = storedHz;
    else
        Print(LogWarning, "Stored playback-rate index %d is outside 0..%d; keeping %d", storedHz, k_frameHzCount - 1,
              m_frameHzIndex);
    LoadSavedColorMatrix(true);

    if (m_roiManager) m_roiManager->InjectDB(database);

    // A live project converts new frames that appear in its folder; the folder must exist.
    const std::string liveDirectory = database.GetString("liveDirectory", "");
    if (!liveDirectory.empty()) {
        std::error_code error;
        if (std::filesystem::is_directory(std::filesystem::path(liveDirectory), error))
            m_liveProjectBuilder = std::make_shared<LiveProjectBuilder>(m_project, &m_octree);
        else
            Print(LogWarning, "The live folder \"%s\" is not a folder; the project is not live", liveDirectory.c_str());
    }

    if (share) {
        ShareProjectSettings();
        session.PublishProjectTransform(m_isAttached, m_transformation->GetTransform());
    }
    // A series of frames starts playing at once, except in a live project, where UpdateLiveProject
    // chooses the frame instead.
    if (m_project.GetFrameCount() > 1 && !m_liveProjectBuilder) SetPlayState(true, true);

    m_currentExperiment = database.LoadCurrentExperiment();
    // A change of mode fits the pose to the box set above; if the mode is unchanged, the pose
    // stays.
    m_transformation->SetTableMode(session.GetTableMode());
    if (DrawingManager* drawings = session.GetDrawingManager()) drawings->ClearDrawing();
    return true;
}

// Provides the mesh session and set without the rest of Init. Existing ones are kept, so it can be
// called repeatedly.
void VoxelProject::UseHeadlessMeshSet() {
    if (!m_meshSession) m_meshSession = std::make_unique<ProjectMeshSession>(*this);
    if (m_meshManager) m_meshManager->SetSession(m_meshSession.get());
    if (!m_meshSet) m_meshSet = std::make_shared<MeshSet>(m_isAttached, m_meshSession.get());
}

// Replaces the current mesh set with a fresh one bound to the mesh session, which must therefore
// exist already. Without a mesh manager the set stays empty but usable.
void VoxelProject::LoadMeshSet(ProjectIO::DBAccessor& database) {
    m_meshSet = std::make_shared<MeshSet>(m_isAttached, m_meshSession.get());
    // Meshes are stored with their corner at the origin; the box is centred on it.
    if (m_transformation) {
        const aabbf box = m_transformation->GetBoundingBox();
        // With a box of -500..500, -400..400 and -100..100, the meshes shift by (-500, -400,
        // -100), which lays their corner on the box's lower corner.
        m_meshSet->SetLocalMatrix(glm::translate(glm::mat4(1.0f), -(box.max - box.min) * 0.5f));
    }
    if (!m_meshManager) return;
    // Names and boxes first, so that placeholders show; the meshes follow as they decode.
    m_meshManager->LoadTagOpacities(database);
    m_meshManager->LoadMeshSet(*m_meshSet);
    m_meshManager->LoadMeshes(m_meshSet, database.GetCurrentExperiment());
}

// Puts a heading before the text and turns line breaks into the panel's tag. "A", CR, LF, "B"
// becomes A<n>B: the CR is skipped because the LF after it writes the break.
std::string VoxelProject::CitationPanelText(const std::string& citation) {
    std::string text = "<b>Citation</b><n>";
    for (size_t i = 0; i < citation.size(); ++i) {
        const char c = citation[i];
        if (c == '\r') {
            // CR LF and a lone CR are one line break, like LF.
            if (i + 1 < citation.size() && citation[i + 1] == '\n') continue;
            text += "<n>";
        } else if (c == '\n') {
            text += "<n>";
        } else {
            text += c;
        }
    }
    return text;
}

// Reads a decimal id from 1 up to the largest 32-bit int and writes it only on success. Text after
// the digits is ignored, so "7.000000" gives 7, while "abc", "0" and "-3" are refused.
bool VoxelProject::ParseMaskId(const std::string& text, int& id) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would
    // otherwise look like a failure.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < 1 || value > 0x7fffffffL) return false;
    id = int(value);
    return true;
}

// Converts an id into the 16-bit value used for selection, with 0 for none. Outside bit mode that
// is the id, capped at 65535. In bit mode ids repeat after 32 and name a bit: id 3 gives 4 and id
// 33 gives 1, while id 17 names bit 16, which does not fit, and gives 0.
uint16_t VoxelProject::SelectedMaskValue(int id, bool bitMode) {
    if (id < 1) return 0;
    if (!bitMode) return uint16_t(std::min(id, 0xffff));
    const int bit = (id - 1) % 32;
    return bit < 16 ? uint16_t(1u << bit) : 0;
}

// Handles the mask column alone. For another column it returns false and leaves the colours
// untouched, so the caller can colour the points differently.
bool VoxelProject::ColorMaskPoints(const std::string& column, const std::vector<std::string>& texts,
                                   std::vector<glm::ivec4>& colours) {
    if (column != "Mask ID") return false;
    colours.resize(texts.size(), glm::ivec4(0));
    for (size_t i = 0; i < texts.size(); ++i) {
        int id = 0;
        // A text that is no id is skipped, so entries added by the resize above remain zero in all
        // four components.
        if (!ParseMaskId(texts[i], id)) continue;
        colours[i] = glm::ivec4(GetIndexedColorInt(MaskColorNumber(id)), 0);
    }
    return true;
}

void VoxelProject::SelectMaskFromPlotPoint(const std::string& text) {
    if (!m_dvr) return;
    int id = 0;
    // A text that does not parse clears the selection, since valid ids start at 1 and 0 is left to
    // mean none.
    m_dvr->SetSelectedMaskID(ParseMaskId(text, id) ? SelectedMaskValue(id, m_dvr->GetMaskBitMode()) : 0);
}

// Compares the project's size and frame count with the last seen values, so the costly steps run
// when something has changed.
void VoxelProject::UpdateLiveProject() {
    if (!m_liveProjectBuilder) return;
    const glm::vec3 d = GetStackSize();
    // The driver was initialised for the old extent, so it is set up again after the box has been
    // renewed.
    if (d != m_liveProjectDimensions) {
        m_liveProjectDimensions = d;
        m_transformation->SetBoundingBox({-d * 0.5f, d * 0.5f});
        m_octree.Init(m_project, m_transformation.get(), m_renderSchemes.get(), m_dvr.get(), m_octreeHost.get(), m_isAttached);
        ResetPositionInRoom();
    }
    const int frames = m_project.GetFrameCount();
    if (frames != m_liveFrameCount) {
        m_liveFrameCount = frames;
        // Jumps to the newest frame. Frames are indexed from 0, so growth from 5 to 6 frames loads
        // index 5.
        LoadFrame(frames - 1, true);
    }
}

// One step of the project per frame. The correction is refreshed even without an open store; after
// that a closed project just runs finished tasks. Shared settings and live changes come before the
// driver's update so that it works with the current state.
void VoxelProject::Update(float seconds) {
    BaseProject::Update(seconds);
    // Negative, NaN and infinite steps become 0, so a bad clock reading cannot spoil the timers
    // that add this up.
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    if (m_transformation) {
        glm::vec3 correction(1.0f);
        if (ConfigManager::GetBoolVariable("forceIsotropicity") && m_isStoreOpen) {
            const glm::vec3 v = m_project.GetVoxelSize();
            // A voxel size with a zero or negative side cannot be divided by, so the correction
            // then stays at 1.
            if (v.x > 0.0f && v.y > 0.0f && v.z > 0.0f) {
                // Makes size times correction equal on the three axes while the mean square of the
                // correction stays 1. For voxels of (1, 1, 2) the mean of the inverse squares is
                // 0.75, so e is 1.333 and the correction is about (1.155, 1.155, 0.577); each side
                // then comes to about 1.155.
                const float e = 1.0f / ((1.0f / (v.x * v.x) + 1.0f / (v.y * v.y) + 1.0f / (v.z * v.z)) * 0.33333334f);
                correction = glm::vec3(std::sqrt(e) / v.x, std::sqrt(e) / v.y, std::sqrt(e) / v.z);
            }
        }
        // Set in each update, so switching the setting off brings the correction back to 1 without
        // reopening the project.
        m_transformation->SetCorrection(correction);
    }
    if (!m_isStoreOpen) {
        if (m_taskManager) m_taskManager->ProcessMainThreadTasks();
        return;
    }
    UpdateLiveProject();
    if (m_crosshair) m_crosshair->Update();
    m_playbackTimer += dt;
    const bool capturing = GetSession().IsCapturingKeyFrames();
    // The two switches are opposites: a key-frame capture turns on the substitute head position
    // and turns head clipping off.
    m_octree.SetUseFakeHeadPosition(capturing);
    m_octree.SetUseHeadClipping(!capturing);
    if (GetSession().IsSharedSettingsPending()) ReceiveSharedProjectSettings();
    m_octree.Update();
    // State 1 becomes 2 once the driver lacks no blocks. This sits between the driver's update and
    // the playback step, so playback sees a completed frame in the same update.
    if (m_octree.GetCountOfMissingBlock() == 0 && m_frameLoadState == 1) m_frameLoadState = 2;
    AdvancePlayback();
    if (const KZ::VRWorldTransform* world = GetSession().GetVRWorldTransform())
        if (m_slabManager) m_slabManager->Update(*world, *this);
    PushStatusLines();
    // The fade time is kept in milliseconds, and the renderer is given seconds.
    if (m_dvr) m_dvr->SetTime(float(m_fadeElapsedMs) * 0.001f);
    if (m_liveProjectBuilder) m_liveProjectBuilder->Update();
    FollowSharedPlayback();
    // The shown plot is the main project's; an attached project keeps its own out of sight.
    if (!m_isAttached) UpdateMultivariatePlot();
    if (m_meshManager) m_meshManager->Update();
    if (m_meshSet && m_transformation) {
        const KZ::Camera* camera = GetSession().GetCamera();
        const glm::vec3 eye = camera ? camera->GetPosition() : glm::vec3(0.0f);
        // The eye is carried into the project's own coordinates by the inverse model matrix.
        // Without a camera the room's origin takes its place.
        const glm::vec3 viewpoint = glm::vec3(m_transformation->GetInverseModelMatrix() * glm::vec4(eye, 1.0f));
        m_meshSet->Update(m_grFront.get(), viewpoint, dt);
    }
    if (m_roiManager) m_roiManager->Update(m_grFront.get());
    // The open project drives the key-frame animation; an attached one rides along.
    if (!m_isAttached)
        if (KeyFrameClock* keyFrames = GetSession().GetKeyFrameClock()) keyFrames->Update(dt);
    // Runs the finished tasks' main-thread part after the managers' updates, and the progress and
    // statistics below are read after it.
    m_taskManager->ProcessMainThreadTasks();
    UpdateAutoCounterProgress();
    PushStatisticsToTablet();
}

// Passes finished results to the session. Clearing a ready flag after the push keeps the same
// result from being sent again in the next frame.
void VoxelProject::PushStatisticsToTablet() {
    // A mask-statistics pass in progress reports its masks' rows, not the tablet's histogram.
    if (m_octree.GetIsHistogramReady() && m_pendingMaskIds.empty()) {
        // While mask ids are pending this branch is skipped and the ready flag stays set.
        GetSession().ShowVolumeStatistics(m_octree.GetHistogram(), m_octree.GetAverageIntensities(), m_octree.GetPorosity(),
                                          m_colorMatrix);
        m_octree.SetIsHistogramReady(false);
    }
    if (m_octree.GetIsColocReady()) {
        GetSession().ShowColocalization(m_octree.GetColocCoeff());
        m_octree.SetIsColocReady(false);
    }
}

// Sends the name, experiment, frame, frame count and shader as separate lines. They share one
// buffer, so each has to be pushed before the next is formatted, and snprintf cuts longer texts to
// fit it.
void VoxelProject::PushStatusLines() {
    ProjectSession& session = GetSession();
    const RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    char line[512];
    std::snprintf(line, sizeof(line), "Project name: <c#a0a010ff>%s</c>", m_project.GetProjectName().c_str());
    session.PushTextline(line);
    std::snprintf(line, sizeof(line), "Current experiment: <c#dd733cff>%s</c>", m_currentExperiment.c_str());
    session.PushTextline(line);
    // Frames are counted from 0 inside and shown from 1.
    std::snprintf(line, sizeof(line), "Frame: <c#a0a010ff>%d</c>", m_currentFrameId + 1);
    session.PushTextline(line);
    std::snprintf(line, sizeof(line), "Total number of frames: <c#a0a010ff>%d</c>", m_project.GetFrameCount());
    session.PushTextline(line);
    std::snprintf(line, sizeof(line), "Current shader: <c#a0a010ff>%s</c>", render ? render->GetName().c_str() : "");
    session.PushTextline(line);
}

// Tells whether anything besides the volume would be drawn. The conditions repeat those of the
// drawing code, so something newly drawn there needs a matching test here.
bool VoxelProject::DrawsBesideVolume() const {
    // As OnNonUIRender draws them.
    return (m_dataSliceRenderer && !m_dataSliceRenderer->GetSlices().empty()) ||
           (m_transformation && m_grFront && m_grFront->DrawsAnything()) ||
           (m_isStoreOpen && m_meshSet && !m_meshSet->GetMeshes().empty()) ||
           (m_isStoreOpen && m_dvidGrabber && m_dvidGrabber->IsVisible());
}

// Draws slices, front geometry, opaque meshes, the volume, translucent meshes and finally the
// remote slices. The depth key describes what the depth buffer holds so far; whatever cannot be
// described in it marks it unknown. It may be null, in which case drawing goes on without it.
void VoxelProject::OnNonUIRender(int depthTexture, bool multisampled, KZ::Camera& camera, KZ::DepthKey* sceneDepth) {
    // The data slices and patches are placed in the room already.
    if (m_dataSliceRenderer && !m_dataSliceRenderer->GetSlices().empty()) {
        m_dataSliceRenderer->Render(&camera, glm::mat4(1.0f), m_renderSchemes.get(), &m_octree);
        if (sceneDepth) sceneDepth->MarkUnknown();
    }
    if (m_transformation) {
        const glm::mat4 placement = m_transformation->GetCorrectedTransform();
        // The geometry is added to the key with the same placement it is drawn with; a different
        // matrix would make the key disagree with the depth.
        if (sceneDepth && m_grFront) m_grFront->AddToDepthKey(*sceneDepth, placement);
        ProjectGeometry::Draw(m_grFront.get(), camera, placement);
    }
    // Slices and front geometry above need no store, so they appear even before a project file is
    // open.
    if (!m_isStoreOpen) return;
    AdvanceMaskStatisticsPass();
    // Opaque meshes first: the volume is composed against the depth they leave; translucent
    // meshes write no depth, so they are blended over the volume. Meshes are not described
    // in the depth's key (their cut planes, offsets and edits are many), so with any the
    // volume compares the depth itself.
    if (m_meshSet) {
        if (sceneDepth && !m_meshSet->GetMeshes().empty()) sceneDepth->MarkUnknown();
        m_meshSet->OnNonUIRender(camera, MeshSet::Pass::Opaque);
    }
    // The driver receives the key after all opaque parts have been entered or have marked it
    // unknown, so adding them later would leave it out of date.
    m_octree.Draw(uint32_t(depthTexture), multisampled, &camera, sceneDepth);
    if (m_meshSet) m_meshSet->OnNonUIRender(camera, MeshSet::Pass::Translucent);
    if (m_dvidGrabber) m_dvidGrabber->Render(&camera);
    // Comes last, once the volume and the parts blended over it have been drawn.
    m_octree.OnDrawFinish();
}
