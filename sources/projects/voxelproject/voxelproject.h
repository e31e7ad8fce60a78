#pragma once
// The volume project: a project store streamed by an octree driver and drawn by the dense
// voxel renderer, with its time-frame playback, channel colours and a task pool of its own.
// Every creator constructs it, calls Init, registers it in Core, calls ResetFrameHz and then
// OpenProjectFile. Frame thread only.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/renderschemes/render.h"
#include "projectfileio/project.h"
#include "projects/baseproject.h"

class AutoCounter;
class DataSliceRenderer;
class DenseVoxelRenderer;
class MeshSet;
class ROIManager;
class LiveProjectBuilder;
class OctreeDriverHost;
class RenderSchemes;
class TaskManager;

class VoxelProject : public BaseProject {
public:
    enum Colors { Red = 0, Orange, Yellow, Green, LightBlue, Blue, Violet, White, Grey, Black };
    static constexpr int k_frameHzCount = 9;

    VoxelProject(Core* core, bool attached);
    ~VoxelProject() override;

    Type GetType() const override { return Type::Voxel; }
    VoxelProject* ToVoxelProject() override { return this; }
    std::string GetProjectUnit() override { return m_voxelUnit; }
    void Update(float seconds) override;
    void OnNonUIRender(int depthTexture, bool multisampled, KZ::Camera& camera) override;

    // Makes the renderers, the transformation and the render schemes.
    virtual void Init();
    // Opens the store at `path` and everything that hangs off it. False (logged, nothing
    // after the store touched) when the store cannot be opened.
    virtual bool OpenProjectFile(const char* path, bool attached, bool share);

    // ---- time frames ---------------------------------------------------------------------
    void LoadFrame(int frame, bool share);
    void SwitchFrame(bool forward);
    void SetPlayState(bool play, bool share);
    bool GetIsPlaying() const { return m_isPlaying; }
    void ResetFrameHz();
    void SetFrameHzIndex(int index, bool share);
    int GetFrameHzIndex() const { return m_frameHzIndex; }
    float GetFrameHz() const { return m_frameHzValues[size_t(m_frameHzIndex)]; }
    int GetCurrentFrameId() const { return m_currentFrameId; }
    int GetFrameLoadState() const { return m_frameLoadState; }
    int GetFrameCount();

    // ---- accessors -----------------------------------------------------------------------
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
    void SetColorForChannel(int channel, const glm::vec3& colour);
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

    // ---- volume analysis ----------------------------------------------------------------------
    // Requests reach the octree driver only while their result is on screen.
    void CreateHistogram();
    void UpdateHistogram();
    void AutoThreshold();
    void AutoWindow();
    void CalculateColoc();
    void CastRays();
    // Starts the automatic counter on the counting channel's threshold; refused while one runs.
    void TiledConvolution(bool diagonal = false);
    // True unless a count is still running.
    bool AreClimbersDone() const;
    void ResetAutoCounter() { m_autoCounter.reset(); }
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
    // Stores each channel's estimated total grey value once per project, from the coarsest
    // block. Waits for that block at most the block wait; false when nothing was stored (no
    // block size, already stored, the block did not arrive, a type that cannot be summed).
    bool EstimateTotalGrayValue();
    void SetBlockWaitMs(int milliseconds) { m_blockWaitMs = milliseconds; }

    // ---- masks and meshes ----------------------------------------------------------------------
    void SetMaskID(uint16_t id, bool countVolume);
    void AllowMaskDilation(bool allow);
    void DilateMasks(bool start);
    // Marching cubes over the volume as the current render shows it, one mesh per mask in use.
    void CreateMesh();
    // Marching cubes at the intensity levels the volume holds (computed on the GPU first).
    void CreateMeshByIntensity();
    ROIManager* GetROIManager() const { return m_roiManager.get(); }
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
    void CreateMeshCallBack();
    // One step of the mask-statistics pass, run once per drawn view.
    void AdvanceMaskStatisticsPass();
    void AdvancePlayback();
    void UpdateLiveProject();

    std::wstring m_projectPath;
    std::unique_ptr<RenderSchemes> m_renderSchemes;
    std::string m_voxelUnit;
    std::shared_ptr<DenseVoxelRenderer> m_dvr;
    std::shared_ptr<DataSliceRenderer> m_dataSliceRenderer;
    std::shared_ptr<LiveProjectBuilder> m_liveProjectBuilder;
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
    // The store opened; an unopened project keeps the default, unbound store.
    bool m_isStoreOpen = false;
    std::unique_ptr<OctreeDriverHost> m_octreeHost;
    OctreeDriver m_octree;
    bool m_isMovieStalling = false;
    int m_shaderPreset = 0;
    bool m_isCurrent = true;
    bool m_isBound = true;
    glm::vec3 m_liveProjectDimensions{0.0f};
    int m_liveFrameCount = 0;
    std::shared_ptr<ROIManager> m_roiManager;
    std::shared_ptr<AutoCounter> m_autoCounter;
    std::shared_ptr<MeshSet> m_meshSet;
    std::vector<uint16_t> m_pendingMaskIds;
    bool m_maskStatisticsPassRunning = false;
    std::map<std::string, std::vector<std::string>> m_maskStatisticsRows;
    int m_blockWaitMs = 10000;
    // Destroyed first: none of its workers can run on a half-destroyed project.
    std::unique_ptr<TaskManager> m_taskManager;
};
