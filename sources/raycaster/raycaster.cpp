/*
 * Turns the intensity sums and counts of a ray grid into per-ray means, a mean profile and the
 * entry and exit depth of each ray. Results arrive through SetRayResults, which raises
 * m_hasResults and m_needsProcessing; the next Update finds the surfaces and, with auto-save on,
 * stores the cast as a site and resets it. A cast can also come from the shared state, where it is
 * run to its end inside the frame, or be requested once at launch. m_box places the rays and must
 * be set before a cast is requested; ResetCast zeroes it.
 */
#include "raycaster/raycaster.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"

namespace {

// Stands in whenever no host is set, so m_host can be dereferenced without a null check.
EmptyRayCasterHost s_emptyHost;

// The octree driver's box is half the size of ours.
const glm::mat4 k_toDriver = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
// Exact inverse of k_toDriver, so a box set through the driver's interface and read back is
// unchanged.
const glm::mat4 k_fromDriver = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));

// NaN compares unequal even to itself, so a matrix holding one would pass every "has the box
// changed" test in FollowSharedState.
bool IsFinite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

}  // namespace

// A steady clock keeps deadlines right when the system time is changed. Its epoch is arbitrary:
// only differences mean anything.
double RayCasterHost::GetSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

RayCaster::RayCaster()
    : m_histogram(256, glm::vec4(0.0f)), m_meanProfile(256, 0.0f), m_raySamples(1, std::vector<float>(256, 0.0f)),
      m_host(&s_emptyHost) {}

RayCaster::~RayCaster() = default;

void RayCaster::SetHost(RayCasterHost* host) { m_host = host ? host : &s_emptyHost; }

// Counts the voxels along the box's x edge, whose full length is twice the first column, and takes
// 0.8 rays per voxel. An edge of 100 voxels gives an 80 x 80 grid; from 320 voxels on, the cap of
// 256 holds.
void RayCaster::ComputeGridSize(const glm::vec3& voxelSize) {
    const glm::vec3 edge(2.0f * m_box[0][0] / voxelSize.x, 2.0f * m_box[0][1] / voxelSize.y, 2.0f * m_box[0][2] / voxelSize.z);
    float length = glm::length(edge);
    // A zero voxel size gives no usable spacing: the smallest grid.
    if (!std::isfinite(length)) length = 0.0f;
    const float g = std::clamp(std::round(0.8f * length), 1.0f, float(k_maxGridSize));
    m_gridSize = glm::vec2(g, g);
}

void RayCaster::SetEnlargedBox(bool enlarged, const glm::mat4& box) {
    m_boxEnlarged = enlarged;
    m_savedBox = box;
}

glm::mat4 RayCaster::GetBoxTransform() { return m_box * k_toDriver; }

void RayCaster::SetBoxTransform(const glm::mat4& transform) { m_box = transform * k_fromDriver; }

void RayCaster::SaveBoxTransform(bool save, const glm::mat4& transform) { SetEnlargedBox(save, transform * k_fromDriver); }

void RayCaster::SetIntensityProfiles(const std::vector<std::vector<float>>& sums,
                                     const std::vector<std::vector<float>>& voxels,
                                     const std::vector<std::vector<float>>& filled) {
    // The driver's intervals run from the box's low face upwards; ours from the entry face down.
    auto reversed = [](std::vector<std::vector<float>> table) {
        for (auto& row : table) std::reverse(row.begin(), row.end());
        return table;
    };
    // The argument order changes here: the voxels seen become the counts that divide the sums, and
    // the non-empty voxels become the extra series.
    SetRayResults(reversed(sums), reversed(filled), reversed(voxels));
}

void RayCaster::SetRayResults(const std::vector<std::vector<float>>& A, const std::vector<std::vector<float>>& C,
                              const std::vector<std::vector<float>>& B) {
    // Empty input leaves the previous results and flags untouched.
    if (A.empty() || A[0].empty()) return;
    if (B.size() != A.size()) {
        QVWARN("Ray results refused: %zu rays of sums but %zu of counts", A.size(), B.size());
        return;
    }
    const size_t N = A[0].size();
    const size_t rays = A.size();
    m_samplesPerRay = int(N);
    // Every ray gets exactly N samples; a short row reads as empty samples.
    auto fitted = [N](const std::vector<std::vector<float>>& table, size_t count) {
        std::vector<std::vector<float>> out(count);
        for (size_t i = 0; i < count; ++i) {
            if (i < table.size()) out[i] = table[i];
            out[i].resize(N, 0.0f);
        }
        return out;
    };
    m_raySamples = fitted(A, rays);
    m_rayCounts = fitted(B, rays);
    m_rayExtra = fitted(C, C.size());
    // Totals are kept in double, since many rays add up in each entry.
    std::vector<double> T(N, 0.0);
    std::vector<double> profile(N, 0.0);
    for (size_t i = 0; i < rays; ++i) {
        // `a` and `samples` are the same row: the sum must be added to the profile before the mean
        // overwrites it.
        const std::vector<float>& a = m_raySamples[i];
        const std::vector<float> b = m_rayCounts[i];
        std::vector<float>& samples = m_raySamples[i];
        for (size_t k = 0; k < N; ++k) {
            T[k] += b[k];
            profile[k] += a[k];
            if (b[k] != 0.0f) {
                samples[k] = b[k] > 0.0f ? a[k] / b[k] : 0.0f;
            } else if (k > 0) {
                // A sample that saw no voxel repeats the mean before it and counts as one, so gaps
                // do not look like empty material. T and the profile have already taken the real
                // count of 0, so the filler does not shift the mean profile.
                m_rayCounts[i][k] = 1.0f;
                samples[k] = samples[k - 1];
            }
        }
    }
    m_meanProfile.assign(N, 0.0f);
    m_histogram.assign(256, glm::vec4(0.0f));
    float maximum = 0.0f;
    for (size_t k = 0; k < N; ++k) {
        m_meanProfile[k] = T[k] > 0.0 ? float(profile[k] / T[k]) : 0.0f;
        // Spreads N samples over 256 bins. With N = 64, sample 1 lands in bin 4 and the bins
        // between stay zero; with more than 256 samples several share a bin and the last one wins.
        const size_t bin = std::min<size_t>(size_t(std::lround(double(k) * 255.0 / double(N))), 255);
        m_histogram[bin] = glm::vec4(m_meanProfile[k]);
        maximum = std::max(maximum, m_meanProfile[k]);
    }
    // Scales the highest bin to 1; an all-zero profile is left alone to avoid dividing by zero.
    if (maximum > 0.0f)
        for (glm::vec4& bin : m_histogram) bin *= 1.0f / maximum;
    m_hasResults = true;
    m_needsProcessing = true;
    // Only a full square of rays is used: 10 rays give n = 3, and the tenth has no grid position.
    // With n = 4 the first column lies at x = -0.75.
    const int n = int(std::floor(std::sqrt(double(rays))));
    m_rayGrid.clear();
    m_rayGrid.reserve(size_t(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            m_rayGrid.emplace_back((float(c) + 0.5f) / float(n) * 2.0f - 1.0f, (float(r) + 0.5f) / float(n) * 2.0f - 1.0f);
}

bool RayCaster::UsesColourMap() const { return m_hasResults && m_colourMap && m_mapMode != 3; }

void RayCaster::BindColourMap() {
    if (!m_colourMap || !m_colourMap->Valid()) return;
    const glm::ivec3 size = m_colourMap->GetSize();
    // The map mode picks the layer, so a mode without a layer must not reach GetScanLinePtr.
    if (m_mapMode < 0 || m_mapMode >= size.z || size.x <= 0 || size.y <= 0) return;
    if (!m_colourMapTexture) m_colourMapTexture = KZ::CreateGLTexture();
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, m_colourMapTexture.Get());
    // Rows are read as tightly packed; the alignment goes back to 4 afterwards because it is
    // global GL state that other uploads rely on.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 m_colourMap->GetScanLinePtr(0, m_mapMode, false));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The map stays bound on unit 5 for the draw, while later binds go to unit 0 again.
    glActiveTexture(GL_TEXTURE0);
}

// Raises the processing flag so that the next Update finds the surfaces again from the rays
// already held, without a new cast.
void RayCaster::SetThresholds(float low, float high) {
    m_lowThreshold = low;
    m_highThreshold = high;
    m_needsProcessing = true;
}

// Box space spans two units per axis, hence the factor: a column of length 3 means a side of 6.
glm::vec3 RayCaster::GetBoxDimensions() const {
    return glm::vec3(glm::length(glm::vec3(m_box[0])), glm::length(glm::vec3(m_box[1])), glm::length(glm::vec3(m_box[2]))) *
           2.0f;
}

// Leaves m_hasUnsavedCast and the stored ray samples as they are; a caller giving up a cast has to
// clear the flag itself.
void RayCaster::ResetCast() {
    m_histogram.assign(256, glm::vec4(0.0f));
    m_hasResults = false;
    m_needsProcessing = false;
    m_box = glm::mat4(0.0f);
}

void RayCaster::FindSurfaces() {
    m_rayResults.clear();
    // The map of an earlier analysis does not describe these rays.
    m_colourMap.reset();
    const int N = m_samplesPerRay;
    m_avgThickness = 0.0f;
    m_porosity = 0.0f;
    m_missedRays = 0;
    m_needsProcessing = false;
    if (N < 1 || m_meanProfile.size() < size_t(N)) return;
    // Thresholds are fractions of the ray: with N = 256, a high threshold of 1.0 is sample 255.
    const int hi = int(std::lround(double(N - 1) * m_highThreshold));
    const int lo = int(std::lround(double(N - 1) * m_lowThreshold));
    const std::vector<float>& P = m_meanProfile;
    // Reads 0 outside the profile, so thresholds beyond 0 to 1 cannot index past its ends.
    auto at = [&](int k) { return k >= 0 && k < N ? P[size_t(k)] : 0.0f; };
    // Reference intensities at the two thresholds. Where the profile is zero there, the nearest
    // positive value towards the other threshold is taken; if none exists the reference stays 0
    // and any positive sample counts as material.
    float vLo = 0.0f, vHi = 0.0f;
    if (at(lo) > 0.0f) {
        vLo = at(lo);
    } else {
        for (int k = lo + 1; k <= hi - 1; ++k)
            if (at(k) > 0.0f) { vLo = at(k); break; }
    }
    if (at(hi) > 0.0f) {
        vHi = at(hi);
    } else {
        for (int k = hi - 1; k >= lo + 1; --k)
            if (at(k) > 0.0f) { vHi = at(k); break; }
    }
    const int n = int(std::floor(std::sqrt(double(m_raySamples.size()))));
    m_rayResults.reserve(size_t(n) * n);
    bool anyThickness = false;
    for (size_t i = 0; i < size_t(n) * n; ++i) {
        const std::vector<float>& S = m_raySamples[i];
        const int M = std::min(N, int(S.size()));
        int e = -1, o = -1;
        // One pass searches from both ends: e is the first sample above a tenth of the low
        // reference, o the last above a tenth of the high one.
        for (int j = 0; j < M; ++j) {
            if (e < 0 && S[size_t(j)] > 0.1f * vLo) e = j;
            if (o < 0 && S[size_t(M - 1 - j)] > 0.1f * vHi) o = M - 1 - j;
            if (e >= 0 && o >= 0) break;
        }
        // Crossed surfaces, or an entry without an exit, collapse to the middle of the threshold
        // range and so have zero thickness.
        if (e > o) e = o = (lo + hi) / 2;
        // Depths are sample centres in box space: with N = 4, e = 1 and o = 2 give 0.25 and -0.25.
        // A ray without an entry keeps e = -1 and gets 1.25, outside the box, which is how the
        // next line recognises a miss.
        const glm::vec3 result(1.0f - float(2 * e + 1) / float(N), 1.0f - float(2 * o + 1) / float(N), 0.0f);
        if (result.x > 1.0f) ++m_missedRays;
        if (result.x - result.y > 0.0f) anyThickness = true;
        m_rayResults.push_back(result);
    }
    if (anyThickness) AnalyseSurfaces();
}

void RayCaster::Update() {
    RayCasterHost& host = *m_host;
    if (m_hasResults) {
        // A pending export or a closed project drops the current cast before it is drawn or
        // processed.
        if (!host.HasCurrentProject() || *m_exportRequested) {
            ResetCast();
        } else {
            DrawCastBox(m_box, nullptr);
            if (m_needsProcessing) {
                FindSurfaces();
                const int client = host.GetMultiplayerState();
                // In state 2 casts and saves follow the shared state, so FollowSharedState does
                // the storing instead.
                if (m_autoSave && client != 2 && host.GetNarrationPlayerState() != 2) {
                    if (client == 3) host.PublishIsRayCasterSaved(true);
                    // Copied before the box can change; ResetCast has to come last because it
                    // zeroes the box and drops the results.
                    const glm::mat4 box = m_box;
                    SaveSite();
                    UpdateStatistics(box);
                    ResetCast();
                    m_changeFlags = {true, true};
                }
            }
            if (m_showRays) DrawRays();
        }
    }
    if (*m_exportRequested) ExportCSV();
    else m_exportWritten = false;
    FollowSharedState();
    LaunchCast();
    DrawSites();
}

void RayCaster::FollowSharedState() {
    RayCasterHost& host = *m_host;
    if (host.GetMultiplayerState() != 2 && host.GetNarrationPlayerState() != 2) return;
    glm::mat4 shared(0.0f);
    bool saved = false;
    if (!host.ReadSharedRayCaster(shared, saved)) return;
    // A peer's matrix is outside input: one that is not finite is ignored.
    if (!IsFinite(shared)) return;
    // An identity matrix is the signal to clear all sites. Any other box is cast only if it
    // differs from the current one, the last failed one and that of the site with the highest id;
    // since ResetCast zeroes m_box, comparing with m_box alone would repeat a finished cast.
    if (shared == glm::mat4(1.0f)) {
        m_sites.clear();
        m_statisticsLabels.clear();
        m_nextSiteId = 0;
        ResetCast();
        m_changeFlags = {true, true};
    } else if (shared != m_box && shared != m_failedSharedBox &&
               (m_sites.empty() || shared != m_sites.rbegin()->second.box) && !m_boxEnlarged) {
        // A box without volume casts nothing; only an invertible one is cast through.
        const float det = glm::determinant(shared);
        if (std::isfinite(det) && det != 0.0f) {
            m_box = shared;
            m_hasUnsavedCast = true;
            RunSynchronousCast();
            // Remembering the failed box keeps it from blocking the frame again on every Update; a
            // delivered cast clears the memory.
            m_failedSharedBox = m_lastSyncCast == RayCastWait::Delivered ? glm::mat4(0.0f) : shared;
            m_changeFlags = {true, true};
        }
    }
    // The shared flag alone stores nothing: a cast must also be waiting here, and a failed one has
    // cleared that mark.
    if (saved && m_hasUnsavedCast) {
        SaveSite();
        UpdateStatistics(shared);
        ResetCast();
        m_changeFlags = {true, true};
    }
}

void RayCaster::RunSynchronousCast() {
    RayCasterHost& host = *m_host;
    host.RequestCast(true);
    // The cast streams the coarse levels only. The lowered level lives in memory for the
    // cast's duration and is never written to the user's configuration.
    const int maxLevel = ConfigManager::GetIntVariable("maxLevel");
    ConfigManager::SetIntVariable("maxLevel", 1);
    const double deadline = host.GetSeconds() + k_syncCastSeconds;
    m_lastSyncCast = RayCastWait::Delivered;
    while (host.IsCastPending()) {
        if (host.GetSeconds() > deadline) {
            m_lastSyncCast = RayCastWait::TimedOut;
            break;
        }
        // The deadline is checked only between steps, so one long step can overrun it. Both exits
        // use break, not return, so that maxLevel is restored below.
        if (!host.StepCast()) {
            m_lastSyncCast = RayCastWait::NoRenderer;
            break;
        }
    }
    if (m_lastSyncCast != RayCastWait::Delivered) host.CancelCast();
    ConfigManager::SetIntVariable("maxLevel", maxLevel);
    // A request that ended without delivering rays counts as a failure too.
    if (m_lastSyncCast == RayCastWait::Delivered && !m_hasResults) m_lastSyncCast = RayCastWait::NoRenderer;
    if (m_lastSyncCast != RayCastWait::Delivered) {
        QVWARN("The shared ray cast ended without results (%s)",
               m_lastSyncCast == RayCastWait::TimedOut ? "the volume's blocks did not arrive in time" : "no renderer");
        // Nothing was measured: the shared saved flag must not store a site for it.
        m_hasUnsavedCast = false;
        ResetCast();
        return;
    }
    // Processed at once, because the caller may save the site in the same frame. FindSurfaces also
    // clears the processing flag, so the next Update does not take this cast for a new one.
    if (m_hasResults) FindSurfaces();
}

void RayCaster::LaunchCast() {
    if (!ConfigManager::GetBoolVariable("rayCastOnLaunch")) {
        // Marks the launch cast as done, so switching the setting on later does not start one.
        m_launchCastDone = true;
        return;
    }
    if (m_launchCastDone) return;
    RayCasterHost& host = *m_host;
    ITransformation* t = host.HasCurrentProject() ? host.GetTransformation() : nullptr;
    // Without a project the done flag stays clear, and the next Update tries again.
    if (t == nullptr) return;
    const aabbf bounds = t->GetBoundingBox();
    const glm::vec3 c((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f,
                      (bounds.max.z - bounds.min.z) * 0.5f);
    glm::mat4 R(1.0f);
    // A quarter turn about x: y goes to +z and z to -y.
    R[0] = {1, 0, 0, 0};
    R[1] = {0, 0, 1, 0};
    R[2] = {0, -1, 0, 0};
    glm::mat4 Y = R * t->GetInverseCorrectedTransform() * t->GetRotation();
    // Replaces whatever translation the product carried; only its orientation is kept.
    Y[3] = glm::vec4(c, 1.0f);
    const float s = t->GetScale();
    const glm::vec3 k = t->GetCorrection();
    const glm::vec3 extent = bounds.max - bounds.min;
    // The smaller half-extent gives a square cross-section that fits both sides. With scale and
    // correction 1 and extents 4, 6 and 10, a is 2 and h is 5.
    const float a = std::min(k.x * 0.5f * s * extent.x, k.y * 0.5f * s * extent.y);
    const float h = k.z * 0.5f * s * extent.z;
    // The shift applies first, in box units, so y runs from -2 to 0 before scaling and, with h =
    // 5, from -10 to 0 after: the entry face lies at the anchor point.
    m_box = Y * glm::scale(glm::mat4(1.0f), glm::vec3(a, h, a)) * glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0));
    m_hasUnsavedCast = true;
    // Nothing is waited for here; the rays are picked up by a later Update once they have been
    // delivered.
    host.RequestCast(false);
    m_changeFlags = {true, true};
    m_launchCastDone = true;
}
