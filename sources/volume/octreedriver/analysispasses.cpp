/*
 * Runs compute programs over a list of volume blocks and turns the raw counters into histograms,
 * ratios, volumes and automatic settings. Each counting pass works out its number of counters and
 * passes its own uniforms to Run, which handles the buffer, the dispatch loop and the read-back;
 * RunCull has a similar loop but writes a mask image and reads nothing back. Histogram,
 * colocalisation and mask counters stay separate per block so that the Fold functions can weight
 * each block before summing, which means weights must come in block order. The automatic window
 * and threshold expect a histogram that is already normalised.
 */
#include "volume/octreedriver/analysispasses.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <glm/gtc/type_ptr.hpp>

#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kzglhandle.h"

namespace AnalysisPasses {
namespace {

// Buffers above this are refused rather than attempted (the GL size is a signed 32-bit
// count on some drivers).
constexpr size_t k_maxCounterBytes = size_t(1) << 30;

// The glUniform calls act on the program in use, so this setter and those below need `program`
// made current first. A name the linked program does not use has location -1 and is skipped, which
// lets one set of uniforms serve programs that read only part of it.
void SetInt(GLuint program, const char* name, int value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform1i(location, value);
}
void SetUint(GLuint program, const char* name, uint32_t value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform1ui(location, value);
}
void SetFloat(GLuint program, const char* name, float value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform1f(location, value);
}
void SetVec3(GLuint program, const char* name, const glm::vec3& value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform3fv(location, 1, glm::value_ptr(value));
}
void SetVec4(GLuint program, const char* name, const glm::vec4& value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform4fv(location, 1, glm::value_ptr(value));
}
void SetMat4(GLuint program, const char* name, const glm::mat4& value) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

void SetCommon(GLuint program, const CommonUniforms& common) {
    SetVec4(program, "u_intensity", common.intensity);
    SetVec4(program, "u_contrast", common.contrast);
    SetVec4(program, "u_threshold_low", common.thresholdLow);
    SetVec4(program, "u_threshold_high", common.thresholdHigh);
    SetVec4(program, "u_window_low", common.windowLow);
    SetVec4(program, "u_window_high", common.windowHigh);
    SetInt(program, "u_useMask", common.useMask);
    SetUint(program, "u_maskID", common.maskID);
    SetFloat(program, "u_maskType", common.maskType);
    SetMat4(program, "u_roiITransform", common.roiInverse);
    // Run binds the block to unit 0 and its mask block to unit 6, so these numbers must change
    // together with the Bind calls there.
    SetInt(program, "u_voxels", 0);
    SetInt(program, "u_mask", 6);
    SetInt(program, "u_overlapMask", common.overlapMask);
}

// The voxels of a block every pass covers: whole groups of four per axis.
glm::ivec3 PassExtent(const glm::ivec3& blockSize) { return (blockSize / 4) * 4; }

// One storage buffer of zeros at `binding`, one dispatch per block, then the counters. A
// work group stands for `groupVoxels` voxels of the pass's extent (4x4x4 for the programs
// that take one voxel an invocation).
std::vector<uint32_t> Run(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
                          const CommonUniforms& common, uint32_t binding, size_t counterCount,
                          const std::function<void(GLuint)>& passUniforms,
                          const std::function<void(GLuint, size_t)>& blockUniforms = nullptr,
                          const glm::ivec3& groupVoxels = glm::ivec3(4)) {
    // A side below 4 holds no whole group of four voxels, so there would be nothing to dispatch.
    if (program == nullptr || program->GetProgramID() == KZ::Shader::k_noProgram || blocks.empty() ||
        counterCount == 0 || blockSize.x < 4 || blockSize.y < 4 || blockSize.z < 4)
        return {};
    // Dividing the limit keeps the byte count from overflowing before it is checked. The limit is
    // 268,435,456 counters: a RunCount over 4096 blocks just fits, one over 4097 is refused.
    if (counterCount > k_maxCounterBytes / sizeof(uint32_t)) {
        QVWARN("Analysis pass of %zu counters refused: too large", counterCount);
        return {};
    }
    std::vector<uint32_t> counters(counterCount, 0u);
    const GLsizeiptr bytes = GLsizeiptr(counterCount * sizeof(uint32_t));
    const KZ::GLBuffer buffer = KZ::CreateGLBuffer();
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer.Get());
    // The zeros in the vector are the starting counts; a buffer allocated without data would have
    // undefined contents. The same vector later receives the results.
    glBufferData(GL_SHADER_STORAGE_BUFFER, bytes, counters.data(), GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer.Get());

    program->Use();
    const GLuint id = program->GetProgramID();
    SetCommon(id, common);
    passUniforms(id);
    // Without octree-mask mode unit 6 is not touched here, so the mask the caller bound there
    // serves the whole loop.
    const bool maskBlocks = common.maskType > 0.5f;
    // Rounds up so that a partly filled group still runs: an extent of 60 with 8 voxels a group
    // gives (60 + 7) / 8 = 8 groups, the last of them half outside the extent.
    const glm::ivec3 groups = (PassExtent(blockSize) + groupVoxels - 1) / groupVoxels;
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block block = blocks[i];
        block.texture.Bind(0);
        if (maskBlocks) block.maskBlock.Bind(6);
        SetInt(id, "u_listItem", int(i));
        SetVec3(id, "u_bbMin", block.bbMin);
        SetVec3(id, "u_bbMax", block.bbMax);
        if (blockUniforms) blockUniforms(id, i);
        glDispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
        // The storage bit orders this block's counter writes before the next dispatch on the same
        // buffer, and the buffer update bit makes them visible to glGetBufferSubData after the
        // loop.
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT |
                        GL_BUFFER_UPDATE_BARRIER_BIT);
        block.texture.Unbind();
        if (maskBlocks) block.maskBlock.Unbind();
    }
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer.Get());
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, counters.data());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    return counters;
}

}  // namespace

// A box 128 long on each axis, held in a block of 64 voxels a side, gives 2 * 2 * 2 = 8. A size
// that is not positive gives 0, so such a block adds nothing to a weighted sum.
float BlockWeight(const aabbf& box, const glm::ivec3& blockSize) {
    if (blockSize.x <= 0 || blockSize.y <= 0 || blockSize.z <= 0) return 0.0f;
    const glm::vec3 extent = box.max - box.min;
    return (extent.x / float(blockSize.x)) * (extent.y / float(blockSize.y)) * (extent.z / float(blockSize.z));
}

// On an axis where the volume runs from 10 to 110, a box from 35 to 60 becomes 0.25 to 0.5.
// Nothing is clamped, so a box that sticks out of the volume leaves the 0 to 1 range.
void NormalisedBox(const aabbf& volume, const aabbf& box, glm::vec3& bbMin, glm::vec3& bbMax) {
    const glm::vec3 extent = volume.max - volume.min;
    for (int a = 0; a < 3; ++a) {
        // A flat volume axis keeps the raw offsets rather than dividing by zero.
        const float e = extent[a] == 0.0f ? 1.0f : extent[a];
        bbMin[a] = (box.min[a] - volume.min[a]) / e;
        bbMax[a] = (box.max[a] - volume.min[a]) / e;
    }
}

std::vector<uint32_t> RunHistogram(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
                                   const CommonUniforms& common, int channelCount, int bins) {
    if (channelCount < 1 || channelCount > 4 || bins < 2) return {};
    const size_t n = blocks.size();
    // The bins of all blocks come first, then one extra counter per block. Two blocks of three
    // channels and 256 bins put the extras at 1536 and need 1538 counters; FoldHistogram relies on
    // the same layout.
    const size_t offset = n * size_t(channelCount) * size_t(bins);
    // Groups of 8x8 columns, each column walked along z by one invocation (shaders/Histogram.cs).
    const glm::ivec3 extent = PassExtent(blockSize);
    return Run(program, blocks, blockSize, common, k_histogramBinding, offset + n, [&](GLuint id) {
        SetInt(id, "u_channelCount", channelCount);
        SetUint(id, "u_offset", uint32_t(offset));
        SetInt(id, "u_resolution", bins);
        const GLint location = glGetUniformLocation(id, "u_extent");
        if (location >= 0) glUniform3i(location, extent.x, extent.y, extent.z);
    }, nullptr, glm::ivec3(8, 8, std::max(extent.z, 1)));
}

std::vector<uint32_t> RunColocal(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
                                 const CommonUniforms& common, int channel1, int channel2) {
    return Run(program, blocks, blockSize, common, k_colocBinding, 3 * blocks.size(), [&](GLuint id) {
        SetInt(id, "u_chn1", channel1);
        SetInt(id, "u_chn2", channel2);
    });
}

std::vector<uint32_t> RunCount(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
                               const CommonUniforms& common) {
    return Run(program, blocks, blockSize, common, k_countBinding, k_maskValueCount * blocks.size(), [](GLuint) {});
}

std::vector<uint32_t> RunIntensityVsDistance(KZ::Shader* program, const std::vector<Block>& blocks,
                                             const glm::ivec3& blockSize, const CommonUniforms& common,
                                             const ProfileSetup& setup, const std::vector<uint32_t>& voxelWeights) {
    constexpr int k_maxIntervals = 512;
    const int x = int(setup.planeResolution.x);
    const int y = int(setup.planeResolution.y);
    if (setup.intervals < 1 || setup.intervals > k_maxIntervals || x < 1 || y < 1 || voxelWeights.size() != blocks.size())
        return {};
    // 512 intervals on a 100 by 100 plane take 15,360,000 counters a block, so 17 blocks pass the
    // size limit in Run and 18 are refused.
    const size_t count = size_t(setup.intervals) * size_t(x) * size_t(y) * blocks.size() * 3;
    return Run(program, blocks, blockSize, common, k_profileBinding, count, [&](GLuint id) {
        SetInt(id, "u_disIntervalCount", setup.intervals);
        SetMat4(id, "u_boxITransform", setup.boxInverse);
        SetVec3(id, "u_objectDimensions", setup.objectDimensions);
        const GLint location = glGetUniformLocation(id, "u_planeRes");
        if (location >= 0) glUniform2f(location, setup.planeResolution.x, setup.planeResolution.y);
        SetVec4(id, "u_weights", setup.weights);
    }, [&](GLuint id, size_t i) { SetUint(id, "u_voxelWeight", voxelWeights[i]); });
}

bool RunCull(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
             const CommonUniforms& common, const CullSetup& setup, const VoxelTexture& denseMask) {
    if (program == nullptr || program->GetProgramID() == KZ::Shader::k_noProgram || blocks.empty() ||
        blockSize.x < 4 || blockSize.y < 4 || blockSize.z < 4)
        return false;
    const bool maskBlocks = common.maskType > 0.5f;
    // The dense mask covers the whole volume and stays bound for the whole loop; in octree-mask
    // mode the loop binds each block's own mask instead. GL_TRUE binds all layers, so the program
    // can write at any depth.
    if (!maskBlocks) glBindImageTexture(2, denseMask.GetID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
    program->Use();
    const GLuint id = program->GetProgramID();
    SetCommon(id, common);
    const GLint raster = glGetUniformLocation(id, "u_rasterSize");
    if (raster >= 0) glUniform3i(raster, setup.rasterSize.x, setup.rasterSize.y, setup.rasterSize.z);
    for (const char* name : {"u_rangeMin", "u_rangeMax"}) {
        const GLint location = glGetUniformLocation(id, name);
        if (location >= 0) glUniform3i(location, -1, -1, -1);
    }
    SetInt(id, "u_colormap", 5);
    SetFloat(id, "u_positiveMask", 1.0f);
    SetInt(id, "u_cullOnly", 1);
    SetInt(id, "u_cullValue", setup.cullValue);
    SetVec4(id, "u_nativeThresholdLow", setup.nativeLow);
    SetVec4(id, "u_nativeThresholdHigh", setup.nativeHigh);
    const GLint single = glGetUniformLocation(id, "u_nativeThreshold");
    // This uniform takes only the first channel's range, clamped to 0..1, while the two vectors
    // above pass the four channels unclamped.
    if (single >= 0) glUniform2f(single, std::clamp(setup.nativeLow.x, 0.0f, 1.0f), std::clamp(setup.nativeHigh.x, 0.0f, 1.0f));
    SetInt(id, "u_cullPaint", 1);
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block block = blocks[i];
        block.texture.Bind(0);
        if (maskBlocks) glBindImageTexture(2, block.maskBlock.GetID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
        SetInt(id, "u_listItem", int(i));
        SetVec3(id, "u_bbMin", block.bbMin);
        SetVec3(id, "u_bbMax", block.bbMax);
        glDispatchCompute(GLuint(blockSize.x / 4), GLuint(blockSize.y / 4), GLuint(blockSize.z / 4));
        // Makes the mask written here visible to later image access, to sampling and to texture
        // updates or read-backs.
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
        block.texture.Unbind();
    }
    glBindImageTexture(2, 0, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// Three channels give (1/3, 1/3, 1/3, 0), so the used weights add up to 1. Counts outside 1 to 4
// are clamped, so 0 acts as one channel.
glm::vec4 ChannelWeights(int channelCount) {
    glm::vec4 weights(0.0f);
    const int c = std::clamp(channelCount, 1, 4);
    for (int i = 0; i < c; ++i) weights[i] = 1.0f / float(c);
    return weights;
}

HistogramSums FoldHistogram(const std::vector<uint32_t>& counters, const std::vector<float>& weights,
                            int channelCount, int bins) {
    HistogramSums sums;
    if (channelCount < 1 || channelCount > 4 || bins < 1) return sums;
    const size_t n = weights.size();
    const size_t H = size_t(channelCount) * size_t(bins);
    const size_t T = n * H;
    // Too few counters leave the histogram vector empty, not filled with zero bins, so callers
    // must check its size before indexing it.
    if (counters.size() < T + n) return sums;
    sums.histogram.assign(size_t(bins), glm::vec4(0.0f));
    for (size_t b = 0; b < n; ++b) sums.extra += float(counters[T + b]) * weights[b];
    for (size_t i = 0; i < T; ++i) {
        if (counters[i] == 0) continue;
        // Undoes the block, channel, bin order of the counters. With three channels and 256 bins H
        // is 768, so index 1030 is block 1 with remainder 262, which is channel 1, bin 6.
        const size_t b = i / H;
        const size_t c = (i % H) / size_t(bins);
        const size_t v = (i % H) % size_t(bins);
        const float x = float(counters[i]) * weights[b];
        sums.histogram[v][int(c)] += x;
        sums.totals[int(c)] += x;
    }
    return sums;
}

// Sums are weighted before the division, so coarse blocks count for more. One block of weight 8
// with counters 5, 10 and 20 gives 40 / 80 = 0.5 and 40 / 160 = 0.25.
glm::vec2 FoldColoc(const std::vector<uint32_t>& counters, const std::vector<float>& weights) {
    double s[3] = {0.0, 0.0, 0.0};
    if (counters.size() < 3 * weights.size()) return glm::vec2(0.0f);
    for (size_t b = 0; b < weights.size(); ++b) {
        for (int k = 0; k < 3; ++k) s[k] += double(counters[3 * b + size_t(k)]) * weights[b];
    }
    return glm::vec2(s[1] > 0.0 ? float(s[0] / s[1]) : 0.0f, s[2] > 0.0 ? float(s[0] / s[2]) : 0.0f);
}

void FoldCount(const std::vector<uint32_t>& counters, const std::vector<float>& weights, float* volumes) {
    // Cleared before the size check, so a mismatch leaves zeros and not the results of an earlier
    // call.
    std::fill(volumes, volumes + k_maskValueCount, 0.0f);
    if (counters.size() < size_t(k_maskValueCount) * weights.size()) return;
    for (size_t b = 0; b < weights.size(); ++b) {
        const uint32_t* block = counters.data() + b * k_maskValueCount;
        for (uint32_t v = 0; v < k_maskValueCount; ++v) {
            if (block[v] != 0) volumes[v] += float(block[v]) * weights[b];
        }
    }
}

// Maps the bin linearly between e^-4 and 1 and takes the logarithm, so bin 0 gives -4, bin 51
// about -1.54 and bin 255 about 0.
float LogParameterForBin(int bin) {
    const float step = 0.003921569f;  // 1/255
    const float E = 0.018315639f;     // e^-4
    const float t = float(bin) * step;
    return std::log((1.0f - t) * E + t);
}

glm::ivec2 AutoWindowBins(const std::vector<glm::vec4>& f, int c, const glm::vec2& saturation) {
    int lo = 0;
    int hi = 255;
    // A channel with everything in bin 0 would make `rest` zero and the divisions below invalid;
    // it keeps the full window.
    if (f.size() < 256 || c < 0 || c > 3 || f[0][c] == 1.0f) return {lo, hi};
    const float rest = 1.0f - f[0][c];
    float sum = 0.0f;
    for (int v = 1; v <= 255; ++v) {
        sum += f[size_t(v)][c] / rest;
        // Shares are taken without bin 0. With 0.5 in bin 0, 0.1 in bin 10, 0.3 in bin 20 and 0.1
        // in bin 200, a saturation of (0.25, 0.1) sees 0.2 at bin 10 and 0.8 at bin 20, so lo is
        // 19. From the top, bin 200 already gives 0.2, so hi is 200.
        if (f[size_t(v)][c] > 0.0f && sum > saturation.x) {
            lo = v - 1;
            break;
        }
    }
    if (lo < 255) {
        sum = 0.0f;
        // Stopping at lo + 1 keeps hi above lo, so the window never has zero width.
        for (int v = 255; v >= lo + 1; --v) {
            sum += f[size_t(v)][c] / rest;
            if (f[size_t(v)][c] > 0.0f && sum > saturation.y) {
                hi = v;
                break;
            }
        }
    }
    return {lo, hi};
}

int AutoThresholdBin(const std::vector<glm::vec4>& f, int c) {
    if (f.size() < 256 || c < 0 || c > 3 || f[0][c] == 1.0f) return 0;
    std::vector<double> h(255);
    // Bin 0 is left out, so empty voxels do not pull the split towards the bottom.
    for (size_t v = 1; v <= 255; ++v) h[v - 1] = double(f[v][c]);
    return ComputeHistogramThreshold(h);
}

}  // namespace AnalysisPasses

int ComputeHistogramThreshold(const std::vector<double>& h) {
    const size_t L = h.size();
    if (L < 2) return 0;
    constexpr double floorValue = 1.1754943508222875e-38;
    double N = 0.0;
    double totalS = 0.0;
    double totalS2 = 0.0;
    for (size_t s = 0; s < L; ++s) {
        N += h[s];
        totalS += h[s] * double(s);
        totalS2 += h[s] * double(s) * double(s);
    }
    // nu is so large that the prior outweighs the data for ordinary counts: q0 and q1 below come
    // out close to tau2, whatever the spread of the two classes.
    const double nu = 3.4028234663852886e38 + N;
    const double K = floorValue + N;
    const double tau2 = 484.0;
    double c0 = 0.0, s0 = 0.0, q0sum = 0.0;
    int best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    // Ends one bin early so that the upper class keeps at least one bin. Bins up to and including
    // t form the lower class.
    for (size_t t = 0; t + 1 < L; ++t) {
        c0 += h[t];
        s0 += h[t] * double(t);
        q0sum += h[t] * double(t) * double(t);
        // The floor keeps the divisions and logarithms finite when a class is empty.
        const double w0 = std::max(c0, floorValue);
        const double w1 = std::max(N - c0, floorValue);
        const double p0 = w0 / (w0 + w1);
        const double p1 = w1 / (w0 + w1);
        const double mu0 = s0 / w0;
        const double mu1 = (totalS - s0) / w1;
        // The sum of squared deviations from the class mean, taken from running sums so that each
        // split costs the same few operations.
        const double d0 = q0sum - w0 * mu0 * mu0;
        const double d1 = (totalS2 - q0sum) - w1 * mu1 * mu1;
        const double q0 = std::max((nu * p0 * tau2 + d0) / (w0 + nu * p0), floorValue);
        const double q1 = std::max((nu * p1 * tau2 + d1) / (w1 + nu * p1), floorValue);
        const double f = (std::log(w0) * (2.0 * w0 + K) - (std::log(q0) * w0 + d0 / q0)) +
                         (std::log(w1) * (2.0 * w1 + K) - (std::log(q1) * w1 + d1 / q1));
        // A strict comparison keeps the first of equal scores: {1, 0, 0, 1} scores the same for
        // its three splits and gives 0, and so does a histogram of zeros.
        if (f > bestScore) {
            bestScore = f;
            best = int(t);
        }
    }
    return best;
}
