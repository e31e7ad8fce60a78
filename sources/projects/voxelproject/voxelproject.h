#pragma once
// The volume project: a project store streamed by an octree driver and drawn by the dense
// voxel renderer, with its time-frame playback, channel colours and a task pool of its own.
// Every creator constructs it for the session, calls Init, registers it in Core, calls ResetFrameHz and then
// OpenProjectFile. Frame thread only.
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/paintstroke.h"
#include "volume/renderschemes/render.h"
#include "projectfileio/project.h"
#include "projectfileio/projectio.h"
#include "projects/baseproject.h"

class Raster;
class RenderSchemesRender;
namespace MVD {
class PlotCanvas;
class Visualization;
}

class AutoCounter;
class Crosshair;
class DataSliceRenderer;
class DenseVoxelRenderer;
class MeshSet;
class ROIManager;
class VoxelProjectRoiHost;
class LiveProjectBuilder;
class OctreeDriverHost;
class ProjectMeshSession;
class RayCasterHost;
class RenderSchemes;
class TaskManager;

class VoxelProject : public BaseProject {
public:
    enum Colors { Red = 0, Orange, Yellow, Green, LightBlue, Blue, Violet, White, Grey, Black };
    static constexpr int k_frameHzCount = 9;

    VoxelProject(ProjectSession* session, bool attached);
    ~VoxelProject() override;
    // The plots leave the ending session's scene and start over without one.
    void DetachSession() override;

    Type GetType() const override { return Type::Voxel; }
    VoxelProject* ToVoxelProject() override { return this; }
    bool GetTimeFrame(int& current, int& count) override {
        current = m_currentFrameId;
        count = GetFrameCount();
        return true;
    }
    std::string GetProjectUnit() override { return m_voxelUnit; }
    void Update(float seconds) override;
    // After the base project's commands, a spoken colour name (command type 2) switches every
    // channel shown in that colour.
    void EventReceiver_OnEvent(const VoiceCmd::VoiceCommandEvent& event) override;
    void OnNonUIRender(int depthTexture, bool multisampled, KZ::Camera& camera,
                       KZ::DepthKey* sceneDepth = nullptr) override;
    // Whether OnNonUIRender draws anything besides its volume (slices, the project's
    // geometry, meshes, the DVID grabber's box): those test against and write the depth, and
    // the volume then needs the depth of the very target drawn into.
    bool DrawsBesideVolume() const;

    // Makes the renderers, the transformation and the render schemes.
    virtual void Init();
    // Opens the store at `path` and everything that hangs off it. False (logged, nothing
    // after the store touched) when the store cannot be opened.
    virtual bool OpenProjectFile(const char* path, bool attached, bool share);
    // How OpenProjectFile opens the store; ReadOnly views a project without changing any of
    // its files (edits live in a private copy of its metadata and are dropped on closing).
    void SetOpenMode(ProjectIO::OpenMode mode) { m_openMode = mode; }

    // ---- time frames ---------------------------------------------------------------------
    void LoadFrame(int frame, bool share);
    void LoadFirstFrame();
    void LoadNextFrame() { SwitchFrame(true); }
    void LoadPreviousFrame() { SwitchFrame(false); }
    void SetPlayState(bool play, bool share);
    bool IsPlaying() const { return m_isPlaying; }
    bool GetPlayState() const { return m_isPlaying; }
    bool GetIsPlaying() const { return m_isPlaying; }
    void ToggleLoop() { m_isLooping = !m_isLooping; }
    bool IsLooping() const { return m_isLooping; }
    void ResetFrameHz();
    void SetFrameHzIndex(int index, bool share);
    int GetFrameHzIndex() const { return m_frameHzIndex; }
    int GetFrameHzIndexEnd() const { return k_frameHzCount; }
    float GetFrameHzValue() const { return m_frameHzValues[size_t(m_frameHzIndex)]; }
    float GetFrameHz() const { return GetFrameHzValue(); }
    // Moves the key-frame clock to the frame clock.
    void UpdateKeyFrameTime();
    int GetCurrentFrameId() const { return m_currentFrameId; }
    int GetFrameLoadState() const { return m_frameLoadState; }
    int GetFrameCount();
    float GetCurrentFrameTime() const { return 0.0f; }
    float GetStartTime() const { return m_startTime; }
    float GetEndTime() const { return m_endTime; }
    bool IsMovieStalling() const { return m_isMovieStalling; }
    bool AreMovieControlsDirty() const { return m_areMovieControlsDirty; }
    void SetAreMovieControlsDirty(bool dirty) { m_areMovieControlsDirty = dirty; }
    bool IsBusy() const { return m_frameLoadState != 2; }
    // The frame clock (whole steps of the frame position).
    float GetFramePosition() const { return m_framePosition; }

    // ---- channel colours ---------------------------------------------------------------------
    // The colour's name; empty for an id outside the table.
    static std::string GetColorNameStr(int id);
    // The id whose name equals `name` exactly; Black when none does.
    static Colors GetColorTypeFromStr(const std::string& name);
    // The RGB of a colour id (black outside the table).
    static glm::vec3 GetColorRGB(int id);
    glm::vec3 GetColorForChannel(int channel) const;
    // Channel 0..3, colour 0..9; anything else is refused with a log line.
    void SetColorIdForChannel(int channel, int id);
    int GetColorIdForChannel(int channel) const;
    void ToggleColorChannelSwitch(int channel);
    void SetColorBlindMode();
    void SetChannelControlState(int state) { m_channelControlState = state; }
    int GetChannelControlState() const { return m_channelControlState; }
    int GetChannelCount();

    // ---- shader presets and saved settings ---------------------------------------------------
    // False, with the reason in `why` when given, when the settings were not stored: no
    // store, a project opened read-only (its edits are dropped on closing) or a failed write.
    bool SaveShaderSettings(std::string* why = nullptr);
    // The library entry's picture: a 135 x 135 off-screen view of the next drawn frame,
    // framed on the project, stored as the entry's thumbnail (entries of the library only).
    void SetAutoThumbnail();
    // Presets run from 0 to 9; any other number is refused with a log line.
    void SetShaderPreset(int preset);
    bool HasShaderPreset(int preset);
    int GetShaderPreset() const { return m_shaderPreset; }
    void SaveCutPlanes();
    void SaveCutPlanesColorList();
    void ReinjectDB() override;
    // The colour-switch record's key for preset p (0..9): "colorSwitch::" less its first p characters.
    static std::string ColorSwitchKey(int preset);
    // The key of the older colour records of presets 0..2: "colorMatrix" less its first p characters.
    static std::string LegacyColorKey(int preset);
    static constexpr int k_thumbnailSize = 135;

    // ---- sharing with other users ------------------------------------------------------------
    void ShareProjectSettings() override;
    void ReceiveSharedProjectSettings();
    void SetIsAdjustingUniforms(bool adjusting) { m_isAdjustingUniforms = adjusting; }
    // Called just before this engine sends the room a change: the values the room's state
    // holds now are older than it. States that still hold them (the room has not taken the
    // change yet) would undo it, so their render parameters or transfer function are not
    // applied, until a state with other values arrives or 5 s passed.
    void NoteUniformsToPublish(const std::string& text);
    void NoteTransferFunctionToPublish(const std::vector<std::pair<float, glm::vec3>>& colors,
                                       const std::vector<std::pair<float, float>>& opacity);
    // Biggest palette raster a peer may send: 4096 x 16 texels of RGBA.
    static constexpr int k_maxSharedPaletteWidth = 4096;
    static constexpr int k_maxSharedPaletteHeight = 16;
    // Decodes a peer's palette raster; false (logged) for anything but a small 2-D RGBA raster.
    static bool DecodeSharedPalette(const std::string& bytes, Raster& raster);
    // Applies a peer's parameter document to `render` member by member: members that are not
    // one to four finite numbers for a parameter of the render are refused (logged). The
    // number of members applied, or -1 when the text is not a JSON object.
    static int ApplySharedUniforms(RenderSchemesRender& render, const std::string& text);

    // ---- cut planes and slabs (the planes live in the octree driver) ---------------------
    // Places a plane at the current index; a plane placed by hand ends a slab. The driver
    // switches the render's cut-plane option on and, with `share`, publishes the variant.
    void SetCutPlaneObject(const glm::vec4& plane, bool share) override;
    void NextCutplaneObject() override;
    void PreviousCutplaneObject() override;
    // No planes, the cut-plane option off, the meshes unclipped.
    void ResetCutPlaneObject() override;
    // Two facing planes that keep what lies between them; published to the other users.
    void SetSlab(const glm::vec4& a, const glm::vec4& b, bool share) override;
    int GetPlaneCount() const { return m_octree.GetCutPlaneCount(); }
    std::vector<glm::vec4> GetPlaneList() { return m_octree.GetCutPlaneList(); }
    std::vector<glm::vec4> GetSkeletonClipPlanes() override;
    bool GetIsSlabActive() const { return m_isSlabActive; }
    void SetIsSlabActive(bool active) { m_isSlabActive = active; }
    // Publishes the driver's planes to the other users (one field for both projects).
    void ShareCutPlanes();
    // Publishes the loaded counting points, measurements and onion tracks to the other users.
    void PublishAnnotations();
    void SetHasOnScreenCutPlaneConfig(bool configured) { m_hasOnScreenCutPlaneConfig = configured; }
    bool HasOnScreenCutPlaneConfig() const { return m_hasOnScreenCutPlaneConfig; }

    // ---- accessors -----------------------------------------------------------------------
    OctreeDriver& GetOctree() { return m_octree; }
    std::shared_ptr<MeshSet> GetMeshSetPtr() const { return m_meshSet; }
    // A mesh set without a store or a renderer, for the mesh tools headless (tests, fuzzing).
    void UseHeadlessMeshSet();
    const MeshSet* GetReviewMeshSet() const override { return m_meshSet.get(); }
    std::shared_ptr<LiveProjectBuilder> GetLiveProjectBuilder() const { return m_liveProjectBuilder; }
    // The multivariate data source the room shares (0 when there is no shared state).
    int GetCurrentMultivariateDataSource() const;
    std::wstring GetPathToProjectFile() const { return m_projectPath; }
    // Removes every data slice and its texture.
    void ResetDataSliceRenderer();
    // Turns the project live: a builder for its store and driver replaces any earlier one.
    void MakeLiveProject();
    void SetFoveated(bool foveated);
    bool GetIsFoveatedEnabled() const;
    // Input handlers: foveated rendering on/off, and which project of a pair is current.
    void OnFoveatedToggle() { SetFoveated(!GetIsFoveatedEnabled()); }
    void ToggleIsCurrent();
    std::weak_ptr<DenseVoxelRenderer> GetDVR() const { return m_dvr; }
    std::shared_ptr<DataSliceRenderer> GetDataSliceRenderer() const { return m_dataSliceRenderer; }
    ProjectIO::Project GetProjectFile() const { return m_project; }
    bool GetIsOpen() const { return m_isStoreOpen; }
    RenderSchemes* GetRenderSchemes() const { return m_renderSchemes.get(); }
    OctreeDriver& GetOctreeDriver() { return m_octree; }
    bool GetIsBound() const { return m_isBound; }
    void SetIsBound(bool bound) { m_isBound = bound; }
    bool GetIsCurrent() const { return m_isCurrent; }
    void SetIsCurrent(bool current) { m_isCurrent = current; }
    glm::vec3 GetStackSize();
    const std::wstring& GetProjectPath() const { return m_projectPath; }
    bool GetIsLive() const { return m_liveProjectBuilder != nullptr; }
    const std::string& GetCitation() const { return m_citation; }
    const std::string& GetCitationPanelText() const { return m_citationText; }
    const std::string& GetCurrentExperiment() const { return m_currentExperiment; }
    const std::array<int, 4>& GetChannelColorIds() const { return m_channelColorIds; }
    const std::array<bool, 4>& GetColorSwitches() const { return m_colorSwitches; }
    glm::mat4 GetColorMatrix() const { return m_colorMatrix; }
    // The matrix the renderer mixes the channels with: switched-off rows are zero.
    glm::mat4 GetSwitchedColorMatrix() const;
    void CreateTestProject() {}

    // ---- mask statistics plot ---------------------------------------------------------------
    // The mask id a plot point's text names: a decimal number after optional blanks. False
    // for text without a number, one outside the int range, or an id of 0 or below (mask ids
    // start at 1).
    static bool ParseMaskId(const std::string& text, int& id);
    // The value the renderer selects for a mask id: its bit in bit mode (0 above 16), else the id.
    static uint16_t SelectedMaskValue(int id, bool bitMode);
    // The colour number a mask id is drawn with (1 to 16).
    static int MaskColorNumber(int id) { return (id - 1) % 16 + 1; }
    // The plot's point-colouring callback: colours the points of the "Mask ID" column.
    static bool ColorMaskPoints(const std::string& column, const std::vector<std::string>& texts,
                                std::vector<glm::ivec4>& colours);
    // Selects the mask a plot point names in the renderer (0 when the text names none).
    void SelectMaskFromPlotPoint(const std::string& text);

    // ---- multivariate scatter plots -------------------------------------------------------------
    // Sources: 0 none, 1 the imported table, 2 the mask statistics. Each has its plot.
    static constexpr int k_annotationSource = 1;
    static constexpr int k_maskStatisticsPlotSource = 2;
    std::map<int, std::shared_ptr<MVD::Visualization>>& GetMultivariateDataMap() { return m_multivariatePlots; }
    // Writes the imported table's plot mapping under "mvdAxisIndex".
    void SaveAnnotationMVDAxisIndex();
    // Switches the shown plot as the scatter-plot tool does: the old plot leaves the scene,
    // the source, placement and mapping of the new one are published and it is rebuilt.
    // Sources outside 0..2 are refused (false).
    bool SwitchMultivariateDataSource(int source);

    // ---- volume analysis ----------------------------------------------------------------------
    // Requests reach the octree driver only while their result is on screen.
    void CreateHistogram();
    void UpdateHistogram();
    void AutoThreshold();
    void AutoWindow();
    // Whether the opened project held shader settings of its own (its preset 0).
    bool HasStoredShaderSettings() const { return m_hasStoredShaderSettings; }
    void CalculateColoc();
    // One cast for the ray caster through its box during the next draws.
    void CastRays();
    // Starts the automatic counter on the counting channel's threshold (inside the region of
    // interest, else the whole volume); refused while a counter exists. An asynchronous
    // count filters its tiles in later frames and climbs on the project's task manager.
    void TiledConvolution(bool async = true);
    // True without a counter, else once its points have reached the counting points.
    bool AreClimbersDone() const;
    // Drops the counter (a running count is cancelled); only then can a new one start.
    // Drops the run, also where a menu or host still holds it.
    void ResetAutoCounter();
    std::shared_ptr<AutoCounter> GetAutoCounter() const { return m_autoCounter; }
    // The counter's threshold: the first component of the render's native threshold for the
    // channel, clamped to 1/255 .. 1.
    static float CountingThreshold(const RenderSchemesRender& render, int channel, int channelCount);
    // Starts the mask-statistics pass: one histogram per mask in use, one per drawn view.
    void CreateStackForMaskMVD();
    // Writes the row of mask `maskId` from its histogram into the "Mask Statistics" data.
    void UpdateMaskMVD(uint16_t maskId, const std::vector<glm::vec4>& bins);
    // The "Mask Statistics" rows by mask id (texts in the column order of the data).
    const std::map<std::string, std::vector<std::string>>& GetMaskStatisticsRows() const { return m_maskStatisticsRows; }
    const std::vector<uint16_t>& GetPendingMaskIds() const { return m_pendingMaskIds; }
    // True from the start of a mask-statistics pass until its last histogram came back.
    bool IsGatheringMaskStatistics() const { return m_maskStatisticsPassRunning; }
    // Stores each channel's estimated total grey value once per project, from the coarsest
    // block. Waits on the calling thread for that block at most the block wait (a block the
    // store cannot deliver answers at once); false when nothing was stored (no block size,
    // already stored, the block did not arrive, a type that cannot be summed). Opening a
    // project does the same off the frame thread (StartCoarsestBlockRead).
    bool EstimateTotalGrayValue();
    // Blocks the calling thread until the opening's read of the coarsest block has ended
    // and its frame-thread half has run (the project's task manager idle, its completions
    // run), for tools that need the hash and estimate before going on. False when the read
    // is still under way at the limit.
    bool WaitForCoarsestBlockRead(std::chrono::milliseconds limit);
    void SetBlockWaitMs(int milliseconds) { m_blockWaitMs = milliseconds; }

    // ---- masks and meshes ----------------------------------------------------------------------
    // Masks painted into the whole volume live block by block in the mask octree beside the
    // project; a project whose mask octree exists opens with them shown.
    void SetOctreeMaskMode(bool on);
    bool IsOctreeMaskMode() const;
    // A brush stroke into the mask octree (octree masks are switched on): painted by the
    // next draw into the blocks it reaches, shown from the frame after, saved with the project.
    void PaintOctreeMask(const PaintStroke& stroke);
    // A region tool's stroke, its centre in the project's space (as the room shares it): into
    // the locked region's own mask when the renderer holds one, else into the mask octree.
    // False, painting nothing, without a drawn volume.
    bool PaintMaskStroke(const PaintStroke& stroke);
    // The mask brush at a point of the project's own coordinates (its units, origin at the
    // volume's centre), `radius` in the same units: paints the current mask id, or erases it;
    // brush type 1 is the cube brush, else the sphere. False when no volume is drawn yet or the
    // brush lies wholly outside the volume.
    bool PaintMaskAt(const glm::vec3& point, float radius, bool erase, int brushType);
    void SetMaskID(uint16_t id, bool countVolume);
    void AllowMaskDilation(bool allow);
    void DilateMasks(bool start);
    // Marching cubes over the volume as the current render shows it, one mesh per mask in use.
    void CreateMesh();
    // Marching cubes at the intensity levels the volume holds (computed on the GPU first).
    void CreateMeshByIntensity();
    ROIManager* GetROIManager() const { return m_roiManager.get(); }
    // The marker outside programs place in the volume; made hidden by Init.
    std::shared_ptr<Crosshair> GetCrosshair() const { return m_crosshair; }
    std::shared_ptr<MeshSet> GetMeshSet() const { return m_meshSet; }
    // The tag list of an intensity mesh: 16-bit levels, 8-bit values a byte up.
    static std::vector<uint16_t> IntensityLevelsAsTags(std::vector<uint16_t> levels, ProjectIO::DataType type);
    // The mask program's values for the marching-cubes channel of a render (with its colour
    // map on or off).
    struct MeshSourceUniforms {
        glm::vec2 nativeThreshold{0.0f, 1.0f};
        float contrast = 1.0f, intensity = 1.0f;
        glm::vec2 threshold{0.0f, 1.0f}, window{0.0f, 1.0f};
        bool useColorMap = false;
    };
    static MeshSourceUniforms ComputeMeshSourceUniforms(const RenderSchemesRender& render, int channel,
                                                        int channelCount, bool useColorMap);

    // The citation as the text engine's panel text: a heading and the lines, any line break
    // (LF, CR LF or a lone CR) becoming one "<n>".
    static std::string CitationPanelText(const std::string& citation);
    // The playback-rate record's key for shader preset p (0..9): "playbackHz" less its first
    // p characters.
    static std::string PlaybackHzKey(int preset);

private:
    // A new mesh set, centred on the volume, filled from the project's mesh records.
    void LoadMeshSet(ProjectIO::DBAccessor& database);
    // Reads the coarsest block on the project's task manager; on the frame thread the block
    // then gives the block hash (when the project has none) and the grey-value estimate.
    // The frame thread never waits for it.
    void StartCoarsestBlockRead();
    // Feeds the room's progress bar while an automatic counter exists.
    void UpdateAutoCounterProgress();
    // The plots, made empty with the project; opening binds the imported table to plot 1.
    void MakeMultivariatePlots();
    // The plots leave the scene and show nothing more.
    void ClearMultivariatePlots();
    void LoadMultivariateData(ProjectIO::DBAccessor& database);
    // The empty "Mask Statistics" table of plot 2 for the channel count.
    void MakeMaskStatisticsData(int channelCount);
    void UpdateMultivariatePlot();
    void PublishMultivariatePlot(int source);
    // Rebuilds the voice rule of the colour names of the four channels.
    void UpdateVCmdGrammarRule();

    void SwitchFrame(bool forward);
    void CreateMeshCallBack();
    // One step of the mask-statistics pass, run once per drawn view.
    void AdvanceMaskStatisticsPass();
    void AdvancePlayback();
    void FollowSharedPlayback();
    void SetColorForChannel(int channel, const glm::vec3& colour);
    void LoadSavedColorMatrix(bool migrate);
    void ShareShaderSettings();
    void ReceiveCutPlanes(const std::array<glm::vec4, 10>& planes);
    void UpdateLiveProject();
    // The project's lines of the room display for this frame.
    void PushStatusLines();
    // The histogram and colocalisation results the driver finished, to the tablet, once each.
    void PushStatisticsToTablet();

    std::wstring m_projectPath;
    std::unique_ptr<RenderSchemes> m_renderSchemes;
    std::string m_voxelUnit;
    std::shared_ptr<DenseVoxelRenderer> m_dvr;
    std::shared_ptr<DataSliceRenderer> m_dataSliceRenderer;
    std::shared_ptr<LiveProjectBuilder> m_liveProjectBuilder;
    // What the meshes ask of this project; made before the first mesh set.
    std::unique_ptr<ProjectMeshSession> m_meshSession;
    std::shared_ptr<MeshSet> m_meshSet;
    std::shared_ptr<VoiceCmd::RuleExpression> m_colorGrammarRule;
    bool m_isSlabActive = false;
    bool m_hasOnScreenCutPlaneConfig = false;
    bool m_isPlayingForward = true;
    bool m_isLooping = true;
    float m_startTime = 0.0f, m_endTime = 0.0f;
    int m_currentFrameId = -1;
    int m_lastCheckedFrameId = -1;
    float m_framePosition = 0.0f;
    std::string m_currentExperiment;
    std::string m_citation;
    std::string m_citationText;
    int m_defaultFrameHzIndex = 5;
    int m_frameHzIndex = 5;
    std::vector<float> m_frameHzValues{0.5f, 1.0f, 3.0f, 5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 60.0f};
    bool m_isPlaying = false;
    float m_playbackTimer = 0.0f;
    int m_frameLoadState = 0;
    glm::mat4 m_colorMatrix{1.0f};
    std::array<int, 4> m_channelColorIds{White, Green, Blue, Violet};
    std::array<bool, 4> m_colorSwitches{false, false, false, false};
    ProjectIO::Project m_project;
    ProjectIO::OpenMode m_openMode = ProjectIO::OpenMode::ReadWrite;
    bool m_hasStoredShaderSettings = false;
    // The store opened; an unopened project keeps the default, unbound store.
    bool m_isStoreOpen = false;
    std::unique_ptr<OctreeDriverHost> m_octreeHost;
    std::unique_ptr<RayCasterHost> m_rayCasterHost;
    OctreeDriver m_octree;
    bool m_isMovieStalling = false;
    bool m_areMovieControlsDirty = false;
    // The key-frame time the frame clock last set, for a session without a key-frame manager.
    int m_ownKeyFrameTimeMs = 0;
    int m_channelControlState = 0;
    bool m_isAdjustingUniforms = false;
    // The room's values from before this engine's last change (empty: none outdated).
    std::string m_staleUniforms;
    std::chrono::steady_clock::time_point m_staleUniformsAt;
    bool m_hasStaleStops = false;
    std::vector<std::pair<float, glm::vec3>> m_staleColors;
    std::vector<std::pair<float, float>> m_staleOpacity;
    std::chrono::steady_clock::time_point m_staleStopsAt;
    // The stops the room's state held at the last reception: during a local drag only a
    // change of them is another user's function, which waits for the release.
    std::vector<std::pair<float, glm::vec3>> m_roomColors;
    std::vector<std::pair<float, float>> m_roomOpacity;
    int m_shaderPreset = 0;
    bool m_isCurrent = true;
    bool m_isBound = true;
    glm::vec3 m_liveProjectDimensions{0.0f};
    int m_liveFrameCount = 0;
    // Outlives the manager it serves.
    std::unique_ptr<VoxelProjectRoiHost> m_roiHost;
    std::shared_ptr<ROIManager> m_roiManager;
    std::shared_ptr<Crosshair> m_crosshair;
    std::shared_ptr<AutoCounter> m_autoCounter;
    std::vector<uint16_t> m_pendingMaskIds;
    bool m_maskStatisticsPassRunning = false;
    std::map<std::string, std::vector<std::string>> m_maskStatisticsRows;
    std::unique_ptr<MVD::PlotCanvas> m_plotCanvas;
    std::map<int, std::shared_ptr<MVD::Visualization>> m_multivariatePlots;
    int m_blockWaitMs = 10000;
    // What the opening's read of the coarsest block waits on; failed when the project goes,
    // so that the wait ends at once. Settled while no read was started.
    ProjectIO::BlockTicket m_coarsestBlockWait = ProjectIO::BlockTicket::MakeFailed("no read was started");
    // Destroyed first: none of its workers can run on a half-destroyed project.
    std::unique_ptr<TaskManager> m_taskManager;
};
