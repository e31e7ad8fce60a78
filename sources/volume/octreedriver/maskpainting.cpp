// Brush painting, probing, clearing, relabelling and dilation of the dense mask, and the
// per-value mask counts. Frame thread only.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/maskvalues.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kzglhandle.h"

namespace {

// Slots of the renderer's compute programs.
constexpr int k_carveSlot = 0;
// Slots 2 and 6 hold the counting and dilation programs; their users test the pointer first, since
// a slot may be empty.
constexpr int k_countSlot = 2;
constexpr int k_dilateSlot = 6;

constexpr GLsizeiptr k_countBytes = DenseVoxelRenderer::k_maskValueCount * sizeof(uint32_t);

// Programs without a uniform skip it.

void BindMaskImage(GLuint unit, uint32_t texture) {
    // GL_TRUE binds every layer, so a pass can address the whole 3D mask and not just one slice.
    glBindImageTexture(unit, texture, 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
}

// 65,536 zero counters in a fresh storage buffer at `binding`.
KZ::GLBuffer MakeProbeBuffer(GLuint binding) {
    KZ::GLBuffer buffer = KZ::CreateGLBuffer();
    const std::vector<uint32_t> zeros(DenseVoxelRenderer::k_maskValueCount, 0u);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer.Get());
    // The zeros are uploaded because glBufferData without data leaves the contents undefined, and
    // the counts would then start from garbage.
    glBufferData(GL_SHADER_STORAGE_BUFFER, k_countBytes, zeros.data(), GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer.Get());
    return buffer;
}

std::vector<uint32_t> ReadCounters(const KZ::GLBuffer& buffer) {
    std::vector<uint32_t> counts(DenseVoxelRenderer::k_maskValueCount, 0u);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer.Get());
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, k_countBytes, counts.data());
    return counts;
}

// Clears the binding point before the buffer goes, so that a later pass on the same binding does
// not find this probe's counters there.
void ReleaseProbeBuffer(GLuint binding, KZ::GLBuffer& buffer) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    buffer.Reset();
}

// The most frequent non-zero value; a later value wins only with a strictly larger count.
uint16_t MostFrequentValue(const std::vector<uint32_t>& counts) {
    uint16_t best = 0;
    uint32_t bestCount = 0;
    for (size_t v = 1; v < counts.size(); ++v) {
        if (counts[v] > bestCount) {
            bestCount = counts[v];
            best = static_cast<uint16_t>(v);
        }
    }
    return best;
}

// Rounds up to groups of four voxels per axis: 10 voxels give (10 + 3) / 4 = 3 groups, and a zero
// or negative size gives none. The barrier lets the next pass see this one's image writes through
// its own image bindings.
void Dispatch(const glm::ivec3& size) {
    const glm::ivec3 groups = (glm::max(size, glm::ivec3(0)) + 3) / 4;
    glDispatchCompute(static_cast<GLuint>(groups.x), static_cast<GLuint>(groups.y), static_cast<GLuint>(groups.z));
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

}  // namespace

// Outside bit mode an id is its own value, cut to 16 bits. In bit mode id 3 becomes 4, and an id
// without a bit becomes 0. The cap keeps very large unsigned ids positive as an int, so they are
// reported as they should be, too large.
uint16_t DenseVoxelRenderer::MaskValueOf(uint32_t id) const {
    if (!m_bitMode) return static_cast<uint16_t>(id);
    return BitModeMaskValue(static_cast<int>(std::min<uint32_t>(id, 0x7FFFFFFF)));
}

void DenseVoxelRenderer::PaintAt(const glm::vec3& centre, float radius, bool erase, int32_t value) {
    m_paintPending = true;
    m_maskActive = true;
    // Painting (not erasing) leaves an edit the next dilation can grow.
    if (!erase) m_pendingMaskEdit = true;
    m_brushCentre = centre;
    m_brushRadius = radius;
    m_erase = erase;
    // The value travels in the corner element of the matrix uploaded as u_iCubeRotation; the
    // rotation part is left as it was.
    m_cubeRotation[3][3] = static_cast<float>(value);
}

void DenseVoxelRenderer::ClearMaskValue(uint16_t id) {
    const uint16_t value = MaskValueOf(id);
    if (value == 0) return;  // nothing to clear, and a zero clear value would paint instead
    m_paintPending = true;
    m_maskActive = true;
    m_clearValue = value;
}

// Kind 1 looks for the second id of a pair, kind 2 for a value to clear, and other kinds for the
// first id. A later pass stores the answer. Kind 1 resets the second id because the dense pass
// takes a zero there, with the first id set, as the sign that its search has not run yet.
void DenseVoxelRenderer::RequestProbe(const glm::vec3& centre, float radius, int32_t kind) {
    m_probe = true;
    m_probeKind1 = kind == 1;
    m_probeKind2 = kind == 2;
    if (kind == 1) m_secondProbedID = 0;
    m_paintPending = true;
    m_brushCentre = centre;
    m_brushRadius = radius;
}

void DenseVoxelRenderer::RequestPairOperation(const glm::uvec2& ids) {
    if (ids.x == 0) return;
    m_pairOperation = true;
    m_pairIDs[0] = ids.x;
    m_pairIDs[1] = ids.y;
    m_paintPending = true;
}

void DenseVoxelRenderer::SetRoiBox(const glm::vec3& min, const glm::vec3& max, bool identity) {
    // Maps the unit cube onto the box: with min 2 and max 6 on an axis, 0 goes to 2 and 1 to 6.
    m_roiTransform = identity ? glm::mat4(1.0f)
                              : glm::scale(glm::translate(glm::mat4(1.0f), min), max - min);
    // A flat box has no inverse; keep the identity rather than spread infinities.
    const float det = glm::determinant(m_roiTransform);
    m_roiInverseTransform = (std::isfinite(det) && det != 0.0f) ? glm::inverse(m_roiTransform) : glm::mat4(1.0f);
}

void DenseVoxelRenderer::SetOctreeAllBlocks(bool on) {
    m_octreeAllBlocks = on;
    // The octree path leaves m_clearValue set so that each block of a frame is cleared; switching
    // back must drop it, or the next paint would clear as well.
    if (!on) m_clearValue = 0;
}

// Starts at step 1, even when a cycle is already running. Resetting m_pendingMaskEdit marks the
// edits so far as taken up; the next PaintAt that does not erase sets it again.
void DenseVoxelRenderer::StartDilation(int32_t channel, const glm::vec2& thresholds) {
    m_dilationState = 1;
    m_pendingMaskEdit = false;
    m_dilationThresholds = thresholds;
    m_dilationChannel = channel;
}

// Takes a voxel value, not an id, and fixes the limit at that value's present count; later counts
// do not move it. A value without a counter gives a limit of 0, which still applies, whereas value
// 0 removes the limit.
void DenseVoxelRenderer::SetDilationCountLimit(uint16_t maskValue) {
    if (maskValue == 0) {
        m_hasCountLimit = false;
        return;
    }
    m_countLimit = maskValue < m_maskCounts.size() ? m_maskCounts[maskValue] : 0u;
    m_hasCountLimit = true;
}

// Does one piece of dense work per call: the pending paint, clear, pair operation or probe, or,
// when nothing is pending, one dilation step. Octree mask mode paints through PaintMaskBlock
// instead.
void DenseVoxelRenderer::PaintMask() {
    if (m_octreeMaskMode) return;
    if (!m_maskActive) {
        m_maskTexture.Bind(6);
        return;
    }
    // On a size mismatch the call ends before the request is taken, so a pending paint is left for
    // a later call.
    if (m_maskTexture.GetSize() != m_volumeSize) {
        ResetMaskTexture(false);
        return;
    }
    if (!m_paintPending) {
        if (m_dilationState != 0) {
            if (!m_dilationAllowed)
                m_dilationState = 0;
            else
                DilationStep();
        }
        return;
    }

    // Read before the uniforms are set, because m_clearValue goes back to 0 as soon as it is
    // uploaded.
    const bool whole = m_pairOperation || m_probe || m_clearValue != 0;
    m_paintPending = false;
    KZ::Shader* carve = m_computePrograms[k_carveSlot].get();
    if (!carve) {
        // Nothing can paint; drop the request so that no probe waits for ever.
        m_probe = m_probeKind1 = m_probeKind2 = false;
        m_pairOperation = false;
        m_clearValue = 0;
        return;
    }
    BindMaskImage(0, m_maskTexture.GetID());
    KZ::GLBuffer probeBuffer = m_probe ? MakeProbeBuffer(5) : KZ::GLBuffer();

    carve->Use();
    const KZ::ProgramUniforms set(*carve);
    set.Int("u_overlap", m_bitMode ? 1 : 0);
    if (m_clearValue != 0) {
        set.Int("u_clear", 1);
        set.UInt("u_maskID", m_clearValue);
        // One dispatch clears the whole mask, so the value is spent at once. Left set, it would
        // turn the next stroke into a clear too.
        m_clearValue = 0;
    } else {
        set.Vec3("u_position", m_brushCentre);
        set.Vec3("u_scale", 1.0f / m_voxelScale);
        set.Float("u_radius", m_brushRadius);
        set.Int("u_erase", m_erase ? 1 : 0);
        set.Int("u_eraseCurrent", ConfigManager::GetBoolVariable("eraseCurrentMask") ? 1 : 0);
        set.Int("u_clear", 0);
        set.UInt("u_maskID", m_maskValue);
        set.Mat4("u_roiTransform", m_roiTransform);
        set.Mat4("u_iCubeRotation", m_cubeRotation);
        set.Int("u_voxels", 0);
    }
    // The third part of u_idPair tells a pair operation (1) from a probe (0).
    set.Int("u_probe", m_probe ? 1 : 0);
    if (m_probe)
        set.UVec3("u_idPair", glm::uvec3(m_probedID, m_secondProbedID, 0u));
    else if (m_pairOperation)
        set.UVec3("u_idPair", glm::uvec3(m_pairIDs[0], m_pairIDs[1], 1u));
    else
        set.UVec3("u_idPair", glm::uvec3(0u));

    if (whole) {
        if (m_overlapTexture.GetSize() != m_volumeSize) ResetOverlapTexture(true);
        BindMaskImage(1, m_overlapTexture.GetID());
        m_pairOperation = false;
    }
    Dispatch(m_volumeSize);

    if (!m_probe) return;
    const uint16_t found = MostFrequentValue(ReadCounters(probeBuffer));
    // Kind 1 takes two passes. The first finds the second id and, if there is one, leaves m_probe
    // set and asks for another pass, which sends both ids and ends in the next branch. With first
    // id 3 and 5 found, the second pass sends (3, 5, 0).
    if (m_probeKind1 && m_probedID != 0 && m_secondProbedID == 0) {
        m_secondProbedID = found;
        if (found == 0)
            m_probe = m_probeKind1 = false;
        else
            m_paintPending = true;
    } else if (m_probeKind1) {
        m_probe = m_probeKind1 = false;
    } else {
        m_probe = false;
        if (m_probeKind2) {
            m_probeKind2 = false;
            m_secondProbedID = found;
            // The voxel value found is already a bit pattern in bit mode: clear it as it is.
            if (found != 0) {
                if (m_bitMode) {
                    m_clearValue = found;
                    m_paintPending = true;
                } else {
                    ClearMaskValue(found);
                }
            }
        } else {
            m_probedID = found;
        }
    }
    ReleaseProbeBuffer(5, probeBuffer);
}

// Runs one step of a cycle per call: 1 to 2, 2 to 3, 3 back to 1. Steps 1 and 3 use u_dilate 0
// with the two images swapped between units 0 and 1; step 2 uses u_dilate 1, once per source.
// PaintMask ends the cycle when dilation is no longer allowed, and a pending paint delays it.
void DenseVoxelRenderer::DilationStep() {
    KZ::Shader* dilate = m_computePrograms[k_dilateSlot].get();
    if (!dilate) {
        m_dilationState = 0;
        return;
    }
    if (m_overlapTexture.GetSize() != m_volumeSize) ResetOverlapTexture(true);
    dilate->Use();
    const KZ::ProgramUniforms set(*dilate);
    set.Int("u_dilate", m_dilationState == 2 ? 1 : 0);
    const glm::ivec3 maskSize = m_maskTexture.GetSize();
    set.IVec3("u_maxCoords", maskSize - 1);

    if (m_dilationState == 2) {
        // Gives the buffer its full size when nothing has been counted yet and otherwise keeps the
        // last counts, so the shader starts from those totals.
        m_maskCounts.resize(k_maskValueCount, 0u);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, m_countBuffer.Get());
        glBufferData(GL_SHADER_STORAGE_BUFFER, k_countBytes, m_maskCounts.data(), GL_DYNAMIC_READ);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, m_countBuffer.Get());
        set.UInt("u_countLimit", m_countLimit);
        set.Int("u_hasCountLimit", m_hasCountLimit ? 1 : 0);
        BindMaskImage(1, m_maskTexture.GetID());
        BindMaskImage(0, m_overlapTexture.GetID());
        const bool currentOnly = ConfigManager::GetBoolVariable("dilateCurrentMask");
        for (const DilationSource& source : m_dilationSources) {
            // Texture units and image units are numbered apart: the source sits on texture unit 2,
            // which u_voxels names below, while the masks stay on image units 0 and 1.
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_3D, source.texture);
            set.Mat4("u_roiTransform", m_roiTransform);
            set.Vec3("u_bbMin", source.boxMin);
            set.Vec3("u_bbMax", source.boxMax);
            set.Vec2("u_thresholds", m_dilationThresholds);
            set.Int("u_channel", m_dilationChannel);
            set.UInt("u_maskID", currentOnly ? m_maskValue : 0u);
            set.Int("u_dirLock", ConfigManager::GetIntVariable("dilateDirLock"));
            set.Int("u_voxels", 2);
            Dispatch(m_volumeSize);
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_3D, 0);
        }
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, 0);
        glActiveTexture(GL_TEXTURE0);
        m_dilationState = 3;
        return;
    }
    const bool first = m_dilationState == 1;
    BindMaskImage(first ? 0 : 1, m_maskTexture.GetID());
    BindMaskImage(first ? 1 : 0, m_overlapTexture.GetID());
    Dispatch(m_volumeSize);
    if (first) {
        m_dilationState = 2;
    } else {
        m_dilationState = 1;
        // Counting waits for the end of the cycle, so the next step 2 uploads the totals of the
        // grown mask.
        CountMaskVoxels();
    }
}

void DenseVoxelRenderer::CountMaskVoxels() {
    // Zeroed first, so that a missing program leaves zeros and not stale totals.
    m_maskCounts.assign(k_maskValueCount, 0u);
    KZ::Shader* count = m_computePrograms[k_countSlot].get();
    if (!count) return;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, m_countBuffer.Get());
    glBufferData(GL_SHADER_STORAGE_BUFFER, k_countBytes, m_maskCounts.data(), GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, m_countBuffer.Get());
    m_maskTexture.Bind(6);
    count->Use();
    const KZ::ProgramUniforms set(*count);
    // Both samplers read the mask itself on unit 6. The box, transform and ranges below are set
    // each time because uniforms keep whatever an earlier use of the program left in them.
    set.Int("u_voxels", 6);
    set.Int("u_mask", 6);
    set.Vec3("u_bbMin", glm::vec3(0.0f));
    set.Vec3("u_bbMax", glm::vec3(1.0f));
    set.Mat4("u_roiITransform", glm::mat4(1.0f));
    set.Int("u_listItem", 0);
    set.Int("u_overlapMask", 0);
    set.Vec4("u_intensity", glm::vec4(1.0f));
    set.Vec4("u_contrast", glm::vec4(1.0f));
    set.Float("u_threshold_low", 0.0f);
    set.Vec4("u_threshold_high", glm::vec4(1.0f));
    set.Float("u_window_low", 0.0f);
    set.Vec4("u_window_high", glm::vec4(1.0f));
    Dispatch(m_maskTexture.GetSize());
    // Without this barrier glGetBufferSubData could return the counters as they were before the
    // shader's writes.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, m_countBuffer.Get());
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, k_countBytes, m_maskCounts.data());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

// Runs the queued strokes in order, one PaintMask call each. The low eight flag bits hold the mask
// id, 0x200 erases, 0x400 clears and 0x1000 sets u_paintVisible to 0, so 0x203 erases with id 3.
// The erase, clear and mask values are put back at the end; brush position, radius and cube
// rotation stay those of the last stroke.
void DenseVoxelRenderer::ProcessPaintQueue() {
    const bool savedErase = m_erase;
    const uint16_t savedClear = m_clearValue;
    const uint16_t savedValue = m_maskValue;
    while (!m_paintQueue.empty()) {
        const PaintStroke stroke = m_paintQueue.front();
        m_paintQueue.pop_front();
        const uint16_t value = MaskValueOf(stroke.flags & 0xFFu);
        // A bit-mode id without a bit would paint nothing, or turn a clear into a paint.
        if (m_bitMode && value == 0) continue;
        m_brushCentre = stroke.centre;
        m_brushRadius = stroke.radius;
        m_paintPending = true;
        m_maskActive = true;
        m_cubeRotation = stroke.cubeRotation;
        if (stroke.flags & 0x400u) {
            m_clearValue = value;
        } else {
            m_clearValue = 0;
            m_maskValue = value;
        }
        m_erase = (stroke.flags & 0x200u) != 0;
        if (KZ::Shader* carve = m_computePrograms[k_carveSlot].get()) {
            // PaintMask does not set this uniform itself; the value stays in the program and
            // applies to the dispatch that follows.
            carve->Use();
            KZ::ProgramUniforms(*carve).Int("u_paintVisible", (stroke.flags & 0x1000u) ? 0 : 1);
        }
        PaintMask();
    }
    m_erase = savedErase;
    m_clearValue = savedClear;
    m_maskValue = savedValue;
}

// Loads at most one stroke per call, passing over those without a bit, and saves the settings it
// overwrites for EndOctreeStroke. True when this draw has a stroke or a pending paint; further
// strokes wait in the queue.
bool DenseVoxelRenderer::BeginOctreeStroke() {
    m_octreeStroke = false;
    while (!m_paintQueue.empty()) {
        const PaintStroke stroke = m_paintQueue.front();
        m_paintQueue.pop_front();
        const uint16_t value = MaskValueOf(stroke.flags & 0xFFu);
        if (m_bitMode && value == 0) continue;
        m_octreeSavedErase = m_erase;
        m_octreeSavedClear = m_clearValue;
        m_octreeSavedValue = m_maskValue;
        m_octreeStroke = true;
        m_brushCentre = stroke.centre;
        m_brushRadius = stroke.radius;
        m_maskActive = true;
        m_cubeRotation = stroke.cubeRotation;
        if (stroke.flags & 0x400u) {
            m_clearValue = value;
        } else {
            m_clearValue = 0;
            m_maskValue = value;
        }
        m_erase = (stroke.flags & 0x200u) != 0;
        m_octreeStrokeUnrestricted = (stroke.flags & 0x1000u) != 0;
        break;
    }
    const bool paint = m_octreeStroke || m_paintPending;
    // Mask blocks are painted by this draw; nothing stays pending for a dense pass.
    m_paintPending = false;
    return paint;
}

void DenseVoxelRenderer::EndOctreeStroke() {
    // Without a stroke the saved settings are stale and must not overwrite the current ones.
    if (!m_octreeStroke) return;
    m_octreeStroke = false;
    m_erase = m_octreeSavedErase;
    m_clearValue = m_octreeSavedClear;
    m_maskValue = m_octreeSavedValue;
}

// The box holds its minimum x, y, z and then its maximum. Faces that only touch count as outside.
// With the widening, centre 10 and radius 5 reach from about 2.93 to 17.07, so a box starting at
// 18 is skipped. m_octreeDone is tested first, so it stops even a pass over all blocks.
bool DenseVoxelRenderer::IsBlockOutsideBrush(const float box[6]) const {
    if (m_octreeDone) return true;
    if (m_octreeAllBlocks) return false;
    float r = m_brushRadius;
    if (m_roiTransform[3][3] > 0.0f) r *= 1.4142135f;  // room for a rotated cubic brush
    for (int axis = 0; axis < 3; ++axis) {
        const float brushMin = m_brushCentre[axis] - r;
        const float brushMax = m_brushCentre[axis] + r;
        if (brushMin >= box[3 + axis] || box[axis] >= brushMax) return true;
    }
    return false;
}

// Works on the mask block bound to image unit 0. Returns true only after a probe; false covers
// both an ordinary paint and a program that is not ready.
bool DenseVoxelRenderer::PaintMaskBlock(const float blockBox[6], const float volumeBox[6], const float roiBox[6]) {
    KZ::Shader* program = m_maskOctreeProgram.get();
    if (!program || !program->IsLinked()) return false;
    KZ::GLBuffer probeBuffer = m_probe ? MakeProbeBuffer(5) : KZ::GLBuffer();
    program->Use();
    const KZ::ProgramUniforms set(*program);
    set.Int("u_overlap", m_bitMode ? 1 : 0);
    set.UInt("u_sampleMode", 0u);
    if (m_clearValue != 0) {
        // Stays set so that every block of the frame is cleared.
        set.Int("u_clear", 1);
        set.UInt("u_maskID", m_clearValue);
    } else {
        const glm::vec3 origin(volumeBox[0], volumeBox[1], volumeBox[2]);
        glm::vec3 extent = glm::vec3(volumeBox[3], volumeBox[4], volumeBox[5]) - origin;
        extent = glm::max(extent, glm::vec3(1e-30f));  // a flat volume box must not divide by 0
        // Puts corners in 0 to 1 of the volume: for a volume from 0 to 200, a block from 50 to 100
        // becomes 0.25 to 0.5.
        auto normalised = [&](float x, float y, float z) { return (glm::vec3(x, y, z) - origin) / extent; };
        set.Vec3("u_bbMin", normalised(blockBox[0], blockBox[1], blockBox[2]));
        set.Vec3("u_bbMax", normalised(blockBox[3], blockBox[4], blockBox[5]));
        set.Vec3("u_roibbMin", normalised(std::floor(roiBox[0]), std::floor(roiBox[1]), std::floor(roiBox[2])));
        set.Vec3("u_roibbMax", normalised(roiBox[3], roiBox[4], roiBox[5]));
        set.Vec3("u_position", m_brushCentre);
        set.Vec3("u_scale", 1.0f / m_voxelScale);
        set.Float("u_radius", m_brushRadius);
        set.Int("u_erase", m_erase ? 1 : 0);
        set.Int("u_eraseCurrent", ConfigManager::GetBoolVariable("eraseCurrentMask") ? 1 : 0);
        set.Int("u_clear", 0);
        set.Int("u_voxels", 0);
        set.UInt("u_maskID", m_maskValue);
        set.Mat4("u_roiTransform", m_roiTransform);
        set.Mat4("u_iCubeRotation", m_cubeRotation);
    }
    set.Int("u_probe", m_probe ? 1 : 0);
    // The ids are sent only while all blocks are visited, and as two parts here, unlike the three
    // of the dense program.
    const glm::uvec2 pair = m_octreeAllBlocks ? glm::uvec2(m_probedID, m_secondProbedID) : glm::uvec2(0u);
    if (const GLint at = program->GetUniform("u_idPair").location; at != -1) glUniform2uiv(at, 1, glm::value_ptr(pair));
    // Cover the bound block even when it is larger than the volume size (the program skips
    // voxels beyond the block).
    GLint block = 0;
    glm::ivec3 blockSize(0);
    // With volume size 60 and a bound block of 64, 16 groups run per axis instead of 15. If
    // nothing is bound, the volume size decides.
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &block);
    if (block != 0) {
        glGetTextureLevelParameteriv(static_cast<GLuint>(block), 0, GL_TEXTURE_WIDTH, &blockSize.x);
        glGetTextureLevelParameteriv(static_cast<GLuint>(block), 0, GL_TEXTURE_HEIGHT, &blockSize.y);
        glGetTextureLevelParameteriv(static_cast<GLuint>(block), 0, GL_TEXTURE_DEPTH, &blockSize.z);
    }
    Dispatch(glm::max(m_volumeSize, blockSize));
    if (!m_probe) return false;

    const uint16_t found = MostFrequentValue(ReadCounters(probeBuffer));
    // A missing first id or a known second id ends kind 1 here. Otherwise a new, different id is
    // stored and m_probeKind1 stays set, while m_octreeDone makes IsBlockOutsideBrush turn down
    // the remaining blocks.
    if (m_probeKind1) {
        if (m_probedID == 0 || m_secondProbedID != 0) {
            m_probeKind1 = false;
        } else {
            m_secondProbedID = found;
            if (found == 0 || found == m_probedID)
                m_probeKind1 = false;
            else
                m_octreeDone = true;
        }
    } else if (m_probeKind2) {
        m_probeKind2 = false;
        if (found != 0) {
            m_paintPending = true;
            m_maskActive = true;
            // In bit mode the found value is already a bit; passing it through MaskValueOf would
            // read 4 as an id and clear 8.
            m_clearValue = m_bitMode ? found : MaskValueOf(found);
            m_octreeDone = true;
        }
    } else {
        m_probedID = found;
    }
    m_probe = false;
    ReleaseProbeBuffer(5, probeBuffer);
    return true;
}
