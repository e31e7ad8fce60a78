/*
 * Stands in for both sides that the region manager talks to, its host and its project database. A
 * test sets the host's public fields to choose the answers, runs the manager, and then checks the
 * vectors and counters in which the host logged the calls. These logs grow until a test clears
 * them, so a check on one step needs a clear or an earlier count first. The byte helpers build
 * expected records that can be compared with stored ones as plain strings.
 */
#pragma once
// A recording region host (a volume box, a fixed level and cache, the shared state it answers
// with, what was published) and a scratch project database of the experiment "default".
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "regions/roimanager/roihost.h"
#include "rendering/kztexture/kztexture.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/dbtestsupport.h"

namespace QvTest {

class RoiDatabase : public ScratchDatabase {
public:
    // The base class is constructed first, so Opened can be asked here. The && skips adding the
    // directory when the database did not open, and Ready then reports false.
    RoiDatabase() { m_added = Opened() && Db().AddDirectory("default"); }
    bool Ready() const { return m_added; }
    bool Has(const std::string& name) {
        std::string value;
        return Db().Get("default::" + name, value);
    }
    // The result of Get is not passed on; use Has to tell a missing record from an empty one.
    std::string Stored(const std::string& name) {
        std::string value;
        Db().Get("default::" + name, value);
        return value;
    }
    bool Put(const std::string& name, const std::string& bytes) { return Db().Put("default::" + name, bytes); }

private:
    bool m_added = false;
};

// Copies by length, not up to a terminator, so zero bytes inside a record are kept.
inline std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }
// A "roiMeta" record: id, then six floats.
inline std::string MetaBytes(int32_t id, glm::vec3 min, glm::vec3 max) {
    // 4 + 12 + 12 = 28 bytes, relying on glm::vec3 being three floats without padding.
    return Bytes(&id, 4) + Bytes(&min, 12) + Bytes(&max, 12);
}

struct Published {
    glm::vec3 min, max;
    bool locked, bitMask;
};

class RecordingRoiHost : public EmptyROIHost {
public:
    bool GetBoundingBox(aabbf& b) override {
        b = box;
        return hasBox;
    }
    std::shared_ptr<DenseVoxelRenderer> GetRenderer() override { return renderer; }
    std::string GetUnitText() override { return "um"; }
    void SetDriverRoi(const glm::vec3& min, const glm::vec3& max) override { driverRois.push_back({min, max}); }
    // A negative level, the default, means that no level is fixed.
    bool GetFixedLevel(int& l) override {
        l = level;
        return level >= 0;
    }
    int64_t GetMaxCachedBlockCount() override { return cacheLimit; }
    void EnableRoiOption(bool on) override { roiOption = on; }
    void ClipMeshesToRoi() override { ++clips; }
    void InvalidateRoiCounts() override { ++invalidations; }
    void PublishRoi(const glm::vec3& min, const glm::vec3& max, bool locked, bool bitMask) override {
        published.push_back({min, max, locked, bitMask});
    }
    bool IsWorldStateShared() override { return shared; }
    // Counted so that a test can prove that an update did not read the shared state.
    bool ReadSharedRoi(SharedRoiState& state) override {
        ++sharedReads;
        state = sharedState;
        return true;
    }
    // Hands the strokes over once: they are appended to the caller's list and then removed here.
    void TakeSharedMaskStrokes(std::vector<PaintStroke>& strokes) override {
        strokes.insert(strokes.end(), sharedStrokes.begin(), sharedStrokes.end());
        sharedStrokes.clear();
    }
    void PaintSharedStroke(const PaintStroke& stroke) override { painted.push_back(stroke); }
    bool IsCapturingKeyFrames() override { return capturing; }
    void UpdateWorldStateKeyFrame() override { ++keyFrameStores; }
    // Logs the text and gives a size that needs no font: "12.50 um" has 8 characters and measures
    // 80 by 20.
    glm::ivec2 MeasureLabel(const std::string& text) override {
        labels.push_back(text);
        return glm::ivec2(int(text.size()) * 10, 20);
    }
    std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string&, const glm::ivec2&) override {
        return std::make_shared<KZ::Texture>();
    }

    aabbf box{glm::vec3(-100.0f), glm::vec3(100.0f)};
    bool hasBox = true;
    // Null unless a test sets it.
    std::shared_ptr<DenseVoxelRenderer> renderer;
    int level = -1;
    int64_t cacheLimit = 0;
    bool roiOption = false;
    int clips = 0, invalidations = 0, sharedReads = 0, keyFrameStores = 0;
    std::vector<std::pair<glm::vec3, glm::vec3>> driverRois;
    std::vector<Published> published;
    bool shared = false;
    SharedRoiState sharedState;
    std::vector<PaintStroke> sharedStrokes;
    std::vector<PaintStroke> painted;
    bool capturing = false;
    std::vector<std::string> labels;
};

}  // namespace QvTest
