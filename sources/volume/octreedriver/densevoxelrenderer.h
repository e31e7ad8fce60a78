#pragma once
// The GPU side of one open project's volume renderer: the off-screen target the volume is
// ray-cast into, the screen grid (plain, and distorted for foveated viewing) through which
// the pass runs and is composited back, the scene-depth conversion, the dense mask of the
// selected region and the state the ray-cast pass sends as uniforms. Frame thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "volume/octreedriver/paintstroke.h"
#include "volume/octreedriver/screengrid.h"
#include "volume/octreedriver/voxeltexture.h"
#include "rendering/kztexture/kzglhandle.h"

class Raster;

namespace KZ {
class Camera;
class FloatFBO;
class RenderTarget;
class Shader;
class Texture;
}  // namespace KZ

class DenseVoxelRenderer {
public:
    // Sizes of the fixed-size state.
    static constexpr int k_cutPlaneCount = 10;
    static constexpr int k_computeProgramCount = 8;
    static constexpr int k_targetSide = 512;

    // A compute program of the renderer ("Histogram" is shaders/Histogram.cs), its
    // '#include "file"' lines replaced by the files they name; null (logged) when a file is
    // missing.
    static std::unique_ptr<KZ::Shader> LoadComputeProgram(const char* name);
    // The text with its include lines expanded; empty, naming the file in `missing`, when
    // an included file cannot be read.
    static std::string ExpandComputeIncludes(const std::string& text, std::string* missing = nullptr);

    // Defaults only, and the count buffer; needs a current context.
    DenseVoxelRenderer();
    ~DenseVoxelRenderer();
    DenseVoxelRenderer(const DenseVoxelRenderer&) = delete;
    DenseVoxelRenderer& operator=(const DenseVoxelRenderer&) = delete;

    // Programs, textures, targets and the grid; the project calls it once with (100, 100).
    void Init(int16_t gridColumns, int16_t gridRows);

    // The volume pass: one begin, then BindRenderTargetTexture and RenderVolume per pass,
    // then EndVolumePass (or RestoreFramebuffer after BeginPassWithoutDepth). The caller
    // binds the scene's depth texture to unit 4 before BeginVolumePass.
    void BeginVolumePass(const KZ::Camera& camera, bool multisampled, const glm::ivec2& sizeOverride);
    // BeginVolumePass in two steps: the scene depth converted (false, nothing begun, without
    // a target), then the target cleared for the march. Between them the caller may ask
    // whether the converted distances changed and, when its picture still holds, end the
    // pass with EndVolumePass at once: the last picture is composited again. With `compare`
    // the conversion overwrites only the distances that changed and counts them.
    bool ConvertSceneDepth(const KZ::Camera& camera, bool multisampled, const glm::ivec2& sizeOverride, bool compare);
    // The depth and face state the composite of the volume picture needs; a reused picture
    // sets it without the march that normally does.
    void SetCompositeState();
    // The last pass's picture laid over the current target again, reading no scene depth:
    // for a caller that knows the depth and everything else the picture came from are
    // unchanged. Begins no pass (the pass count stays).
    void CompositeLastPicture();
    void BeginMarch();
    // Whether the last conversion found any distance other than the one before it (waits
    // for the conversion on the GPU); true when it did not compare.
    bool SceneDistanceChanged();
    // Counts the passes begun: one that differs from an earlier count means the target's
    // picture was replaced since.
    uint64_t GetPassCount() const { return m_passCount; }
    void BeginPassWithoutDepth(const glm::ivec2& sizeOverride);
    void BindRenderTargetTexture();
    void RenderVolume(const KZ::Camera& camera, KZ::Shader* shader, const glm::vec3& headPosition);
    void EndVolumePass();
    void RestoreFramebuffer();
    // The part of the view the volume can cover, in normalised device coordinates (low x,
    // low y, high x, high y), for the next volume pass: the scene-depth conversion and the
    // composite run only there, since the pass adds nothing elsewhere. Used once; ignored
    // by a foveated pass and while the caller has a scissor of its own.
    // `hull`, when not empty, is the area's outline as triangles (ScreenGrid::CoveringHull):
    // the conversion and the composite are drawn through it instead of over the rectangle.
    void SetCoveredArea(const glm::vec4& ndc, std::vector<ScreenGrid::Vertex> hull = {}) {
        m_coveredArea = ndc;
        m_hasCoveredArea = true;
        m_coveredHull = std::move(hull);
        m_hullUploaded = false;
    }

    // Called, when set, at the volume pass's stage ends: 0 the scene depth converted, 1 the
    // ray march done, 2 the target composited back; and with -1 as the pass begins, so that
    // the first stage holds the conversion alone. Benchmarks time the stages with it.
    enum Stage { k_passBegun = -1, k_depthDone = 0, k_marchDone = 1, k_compositeDone = 2 };
    void SetStageMark(std::function<void(int)> mark) { m_stageMark = std::move(mark); }

    // 0 off, 1 max, 2 add, 3 alpha, 4 premultiplied alpha; other codes change nothing.
    static void ApplyBlendMode(int32_t mode);

    void SetFoveated(bool on);
    bool IsFoveated() const { return m_foveated; }
    // Foveated with a coefficient other than 1: pass pixels no longer map linearly to the screen.
    bool IsDistorted() const { return m_foveated && m_distortion != 1.0f; }

    // Each component rounded up to a multiple of 4.
    void SetVolumeSize(const glm::ivec3& size);
    glm::ivec3 GetVolumeSize() const { return m_volumeSize; }
    void ResetMaskTexture(bool keepRaster);
    void ResetOverlapTexture(bool volumeSized);
    VoxelTexture GetMaskTexture() const { return m_maskTexture; }
    VoxelTexture GetOverlapTexture() const { return m_overlapTexture; }
    std::shared_ptr<Raster> GetMaskRaster() const { return m_maskRaster; }
    void SetMaskBitMode(bool on) { m_bitMode = on; }
    bool GetMaskBitMode() const { return m_bitMode; }
    // In bit mode the value painted is the id's bit (ids above 16 give 0), else the id.
    void SetMaskID(uint16_t id);
    uint16_t GetMaskValue() const { return m_maskValue; }

    void SetMapSize(const glm::vec3& size) { m_mapSize = size; }
    void SetTransforms(const glm::mat4& inverseWorld, const glm::mat4& world) {
        m_inverseWorld = inverseWorld;
        m_world = world;
    }
    void SetColorMatrix(const glm::mat4& matrix) { m_colorMatrix = matrix; }
    const glm::mat4& GetColorMatrix() const { return m_colorMatrix; }
    void SetCubeRotation(const glm::mat4& rotation) { m_cubeRotation = rotation; }
    glm::mat4 GetRoiInverseTransform() const { return m_roiInverseTransform; }
    // An index above 9 is ignored; writing zeros into a used entry drops one plane.
    void SetCutPlane(int index, const glm::vec4& plane);
    void ResetCutPlanes() { m_cutPlaneCount = 0; }
    int32_t GetCutPlaneCount() const { return m_cutPlaneCount; }
    const std::vector<glm::vec4>& GetCutPlanes() const { return m_cutPlanes; }
    void SetTime(float time) { m_time = time; }
    void SetVoxelScale(const glm::vec3& scale) { m_voxelScale = scale; }
    void SetSelectedMaskID(uint16_t id) { m_selectedMaskID = id; }
    void SetVolumeBlendMode(int32_t mode) { m_volumeBlendMode = mode; }
    void SetCompositeBlendMode(int32_t mode) { m_compositeBlendMode = mode; }
    int32_t GetVolumeBlendMode() const { return m_volumeBlendMode; }
    int32_t GetCompositeBlendMode() const { return m_compositeBlendMode; }
    void SetFillCarved(int32_t fill) { m_fillCarved = fill; }
    int32_t GetFillCarved() const { return m_fillCarved; }
    void SetMaskActive(bool active) { m_maskActive = active; }
    bool IsMaskActive() const { return m_maskActive; }
    void SetOctreeMaskMode(bool on) { m_octreeMaskMode = on; }
    bool IsOctreeMaskMode() const { return m_octreeMaskMode; }
    // Null until the program's file exists.
    KZ::Shader* GetCarveShader() const { return m_computePrograms[0].get(); }
    KZ::Shader* GetMaskOctreePaintShader() const { return m_maskOctreeProgram.get(); }
    KZ::Shader* GetHistogramShader() const { return m_computePrograms[3].get(); }
    KZ::Shader* GetMaskShader() const { return m_computePrograms[1].get(); }
    // The mask pass that turns a block into what marching cubes reads.
    KZ::Shader* GetMeshMaskShader() const { return m_computePrograms[7].get(); }
    KZ::Shader* GetCountShader() const { return m_computePrograms[2].get(); }
    KZ::Shader* GetColocalShader() const { return m_computePrograms[4].get(); }
    KZ::Shader* GetIntenVsDisShader() const { return m_computePrograms[5].get(); }
    KZ::RenderTarget* GetRenderTarget() const { return m_renderTarget.get(); }

    // Read-only views used by diagnostics and tests.
    float GetDistortionCoefficient() const { return m_distortion; }
    glm::ivec2 GetTargetSize() const { return m_targetSize; }
    int32_t GetGridIndexCount() const { return m_gridIndexCount; }
    uint32_t GetGridVertexBuffer() const { return m_gridVertexBuffer.Get(); }
    uint32_t GetCoverVertexBuffer() const { return m_coverVertexBuffer.Get(); }
    KZ::FloatFBO* GetDepthTarget() const { return m_depthTarget.get(); }
    uint32_t GetCountBuffer() const { return m_countBuffer.Get(); }

private:
    void UploadGrid(uint32_t buffer, float k);
    // With `hull`, through the covered area's outline when one is set and the grid is plain.
    void DrawGrid(const KZ::Shader* shader, bool hull = false);
    void SaveState();
    bool BindPassTarget(const glm::ivec2& sizeOverride, glm::ivec2& size);
    void ClearRenderTarget(const glm::ivec2& size);
    void RestoreSavedState();
    // Scissors to the covered area within the given viewport; false (nothing set) when the
    // pass runs over the whole view.
    bool ScissorToCoveredArea(int x, int y, int width, int height) const;

    std::function<void(int)> m_stageMark;
    uint64_t m_passCount = 0;
    glm::ivec2 m_passSize{0};
    // The occlusion query of the comparing conversion, and whether the last one compared.
    uint32_t m_depthQuery = 0;
    bool m_compared = false;
    KZ::GLBuffer m_gridVertexBuffer;
    KZ::GLBuffer m_gridIndexBuffer;
    // One triangle over the whole pass (the undistorted grid's plane): a pass costs the
    // software rasteriser no more than its pixels, and no pixel is shaded twice at a seam.
    KZ::GLBuffer m_coverVertexBuffer;
    // The covered area's outline, uploaded once per volume pass that uses it.
    std::vector<ScreenGrid::Vertex> m_coveredHull;
    bool m_hullUploaded = false;
    KZ::GLBuffer m_hullVertexBuffer;
    int32_t m_gridIndexCount = 0;
    glm::vec3 m_mapSize{0.0f};
    glm::mat4 m_roiInverseTransform{1.0f};
    glm::mat4 m_roiTransform{1.0f};
    int32_t m_cutPlaneCount = 0;
    std::vector<glm::vec4> m_cutPlanes;
    std::unique_ptr<KZ::RenderTarget> m_renderTarget;
    float m_time = 0.0f;
    glm::ivec2 m_targetSize{0};
    int32_t m_savedFramebuffer = 0;
    int32_t m_savedViewport[4] = {0, 0, 0, 0};
    bool m_savedDepthMask = true;
    bool m_savedSRGB = false;
    bool m_savedScissor = false;
    glm::vec4 m_coveredArea{-1.0f, -1.0f, 1.0f, 1.0f};
    bool m_hasCoveredArea = false;
    int32_t m_savedDepthFunc = 0;
    bool m_distanceFade = false;
    KZ::Shader* m_blitShader = nullptr;
    std::unique_ptr<KZ::Shader> m_computePrograms[k_computeProgramCount];
    std::unique_ptr<KZ::Shader> m_maskOctreeProgram;
    glm::mat4 m_world{1.0f};
    glm::mat4 m_inverseWorld{1.0f};
    glm::mat4 m_cubeRotation{1.0f};
    glm::mat4 m_colorMatrix{1.0f};
    bool m_foveated = false;
    std::shared_ptr<KZ::Texture> m_noiseTexture;
    int32_t m_volumeBlendMode = 0;
    int32_t m_compositeBlendMode = 0;
    int16_t m_gridColumns = 0;
    int16_t m_gridRows = 0;
    float m_distortion = 1.0f;
    std::unique_ptr<KZ::FloatFBO> m_depthTarget;
    KZ::Shader* m_depthShader = nullptr;
    KZ::Shader* m_depthShaderMS = nullptr;
    VoxelTexture m_maskTexture;
    std::shared_ptr<Raster> m_maskRaster;
    bool m_octreeAllBlocks = false;
    bool m_octreeDone = false;
    bool m_octreeMaskMode = false;
    VoxelTexture m_overlapTexture;
    std::deque<PaintStroke> m_paintQueue;
    glm::ivec3 m_volumeSize{0};
    glm::vec3 m_voxelScale{0.0f};
    // Painting, probing and dilation state of the mask passes.
    bool m_maskActive = false;
    bool m_paintPending = false;
    glm::vec3 m_brushCentre{0.0f};
    float m_brushRadius = 0.0f;
    bool m_erase = false;
    int32_t m_fillCarved = 1;
    bool m_bitMode = false;
    uint16_t m_maskValue = 1;
    uint16_t m_clearValue = 0;
    uint16_t m_selectedMaskID = 0;
    uint16_t m_probedID = 0;
    uint16_t m_secondProbedID = 0;
    bool m_probe = false;
    bool m_probeKind1 = false;
    bool m_probeKind2 = false;
    bool m_pairOperation = false;
    uint32_t m_pairIDs[2] = {0, 0};
    bool m_dilationAllowed = false;
    glm::vec2 m_dilationThresholds{0.0f, 1.0f};
    int32_t m_dilationChannel = 0;
    std::vector<DilationSource> m_dilationSources;
    int32_t m_dilationState = 0;
    bool m_pendingMaskEdit = false;
    // What a queued stroke of octree-mask mode replaced for its draw.
    bool m_octreeStroke = false;
    bool m_octreeStrokeUnrestricted = false;
    bool m_octreeSavedErase = false;
    uint16_t m_octreeSavedClear = 0;
    uint16_t m_octreeSavedValue = 0;
    std::vector<uint32_t> m_maskCounts;
    bool m_hasCountLimit = false;
    uint32_t m_countLimit = 0;
    KZ::GLBuffer m_countBuffer;

    // Mask painting, probing, relabelling and dilation (maskpainting.cpp). Requests are
    // cheap setters; the work happens in the next PaintMask on the frame thread.
public:
    static constexpr uint32_t k_maskValueCount = 65536;
    // The last argument becomes the bottom-right element of the cube rotation: above 0.5 the
    // brush is a cube, else a sphere.
    void PaintAt(const glm::vec3& centre, float radius, bool erase, int32_t value);
    // Ids that have no bit in bit mode (0, above 16) are refused with a warning.
    void ClearMaskValue(uint16_t id);
    void RequestProbe(const glm::vec3& centre, float radius, int32_t kind);
    void RequestPairOperation(const glm::uvec2& ids);
    uint16_t GetProbedMaskID() const { return m_probedID; }
    glm::ivec2 GetProbedMaskIDs() const { return glm::ivec2(m_secondProbedID, m_probedID); }
    void ClearProbedMaskIDs() { m_probedID = m_secondProbedID = 0; }
    bool IsPaintPending() const { return m_paintPending && !m_probe; }
    bool IsProbeRequested() const { return m_probe; }
    void SetRoiBox(const glm::vec3& min, const glm::vec3& max, bool identity);

    // The mask calls of the region-of-interest manager. Whether the renderer holds a mask of
    // the selected region (the mask passes run only then).
    bool GetHasMask() const { return m_maskActive; }
    void SetHasMask(bool has) { m_maskActive = has; }
    // Forgets the pair of mask ids probed under the paint tool.
    void ClearIdPair() {
        m_probedID = m_secondProbedID = 0;
        m_pairIDs[0] = m_pairIDs[1] = 0;
        m_pairOperation = false;
    }
    // Queue or discard strokes (one's own or a peer's) for the next paint pass.
    void AddMaskStroke(const MaskStroke& stroke) { m_paintQueue.push_back(stroke); }
    void ClearMaskStrokes() { m_paintQueue.clear(); }
    size_t GetMaskStrokeCount() const { return m_paintQueue.size(); }
    // The 16-bit work texture: the volume's size when `keep`, else 4 x 4 x 4.
    void ResetWorkMaskTexture(bool keep) { ResetOverlapTexture(keep); }
    // The region in coordinates normalised to the volume's box, or the whole volume.
    void SetRoi(const glm::vec3& min, const glm::vec3& max, bool wholeVolume) { SetRoiBox(min, max, wholeVolume); }
    // Whether the mask lives in the mask octree (true) or in the dense mask texture.
    void SetMaskType(bool octree) { m_octreeMaskMode = octree; }
    void SetVolumeSize(int width, int height, int depth) { SetVolumeSize(glm::ivec3(width, height, depth)); }
    void QueuePaintStroke(const PaintStroke& stroke) { m_paintQueue.push_back(stroke); }
    void ClearPaintQueue() { m_paintQueue.clear(); }
    bool HasQueuedPaintStrokes() const { return !m_paintQueue.empty(); }
    void SetOctreeAllBlocks(bool on);
    void SetOctreeDone(bool done) { m_octreeDone = done; }
    bool IsOctreeDone() const { return m_octreeDone; }
    bool IsOctreeAllBlocks() const { return m_octreeAllBlocks; }
    void StartDilation(int32_t channel, const glm::vec2& thresholds);
    void StopDilation() { m_dilationState = 0; }
    int32_t GetDilationState() const { return m_dilationState; }
    // A painted edit that no dilation has grown yet.
    bool HasPendingMaskEdit() const { return m_pendingMaskEdit; }
    void AllowDilation(bool allowed) { m_dilationAllowed = allowed; }
    void SetDilationSources(const std::vector<DilationSource>& sources) { m_dilationSources = sources; }
    void SetDilationCountLimit(uint16_t maskValue);
    bool HasDilationCountLimit() const { return m_hasCountLimit; }
    uint32_t GetDilationCountLimit() const { return m_countLimit; }
    const std::vector<uint32_t>& GetMaskCounts() const { return m_maskCounts; }

    // The region tool's mask calls (densevoxelrenderertoolcalls.cpp): settings the next mask
    // pass consumes.
    // One brush stroke at a point of the volume's unit cube; brush type 1 is a cube.
    void PaintBrushStroke(const glm::vec3& position, float radius, bool erase, int32_t brushType);
    // Kind 0 picks the dominant id under the sphere, 1 merges it into the picked id, 2 deletes it.
    void ProbeMask(const glm::vec3& position, float radius, int32_t kind);
    void ApplyIdPair(const std::pair<int, int>& ids);
    // The voxel count of every mask id, read back now (needs a current context).
    void CountMasks() { CountMaskVoxels(); }
    // 0 masks hidden, 1 shown, 2 unmasked voxels hidden; other values are refused.
    int32_t GetMaskVisibility() const { return m_fillCarved; }
    void SetMaskVisibility(int32_t visibility);
    bool IsMaskBlockMode() const { return m_octreeMaskMode; }
    void SetMaskBlockMode(bool on) { m_octreeMaskMode = on; }
    uint16_t GetPickedMaskID() const { return m_probedID; }
    // (the id last found under the brush, the picked id).
    std::pair<int, int> GetProbeIdPair() const { return {m_secondProbedID, m_probedID}; }
    void ClearPickedMaskID() { m_probedID = 0; }
    void ClearMaskID(uint16_t id) { ClearMaskValue(id); }
    // True once the dense mask was painted or changed through these calls.
    bool HasMaskEdits() const { return m_hasMaskEdits; }
    // The dilation scratch volume at the volume's size, or 4 x 4 x 4 voxels.
    void ResizeDilationVolume(bool full) { ResetOverlapTexture(full); }
    // Dilation stops at the present voxel count of that mask; 0 removes the limit.
    void SetCountLimit(uint16_t id) { SetDilationCountLimit(id == 0 ? 0 : MaskValueOf(id)); }
    void SetMaskTextureActive(bool active) { m_maskActive = active; }
    bool m_hasMaskEdits = false;

    void PaintMask();
    void ProcessPaintQueue();
    // Octree-mask mode paints mask blocks as the draw visits them, so a stroke lasts one
    // draw: takes the next queued stroke (or the pending PaintAt or probe) as the brush of
    // this draw. False when there is nothing to paint. EndOctreeStroke gives the current
    // mask value, erase flag and clear value back after a queued stroke.
    bool BeginOctreeStroke();
    void EndOctreeStroke();
    // The stroke of this draw paints also where the volume does not show (flag 0x1000).
    bool IsOctreeStrokeUnrestricted() const { return m_octreeStroke && m_octreeStrokeUnrestricted; }
    bool IsBlockOutsideBrush(const float box[6]) const;
    // One pass over the block image the caller bound to image unit 0; boxes are minimum
    // x, y, z then maximum x, y, z. True when a probe was evaluated.
    bool PaintMaskBlock(const float blockBox[6], const float volumeBox[6], const float roiBox[6]);
    void CountMaskVoxels();

private:
    void DilationStep();
    // The value a stroke or clear of mask `id` works with; 0 when bit mode has no bit for it.
    uint16_t MaskValueOf(uint32_t id) const;
};
