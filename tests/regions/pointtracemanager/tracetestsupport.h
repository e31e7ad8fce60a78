/*
 * Lets a test feed chosen state to the code under test and inspect what it did. TraceDatabase puts
 * "default::" before each record name, and Int32, Floats and SeriesBytes build the raw bytes to
 * store there. RecordingOnionHost answers from public fields that a test sets beforehand, and
 * keeps its handles, publications and texture texts in public vectors, in call order. At, Points
 * and Lines turn a renderer's index lists into plain values that compare with ==.
 */
#pragma once
// A scratch project database of one experiment, a recording onion host (handles it made, what was published,
// a shared state it answers with) and readers of what a renderer was given.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "regions/pointtracemanager/onionhost.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kztexture/kztexture.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/dbtestsupport.h"

namespace QvTest {

// The scratch database with the records of the experiment "default".
class TraceDatabase : public ScratchDatabase {
public:
    // Db() is touched only once Opened() holds. A failure of either step leaves Ready() false, so
    // check it before using records.
    TraceDatabase() { m_added = Opened() && Db().AddDirectory("default"); }
    bool Ready() const { return m_added; }
    // Get's result is dropped here; call Has to tell a missing record from an empty one.
    std::string Stored(const std::string& name) {
        std::string value;
        Db().Get("default::" + name, value);
        return value;
    }
    bool Has(const std::string& name) {
        std::string value;
        return Db().Get("default::" + name, value);
    }
    bool Put(const std::string& name, const std::string& bytes) { return Db().Put("default::" + name, bytes); }
    const std::filesystem::path& Folder() const { return Dir().Path(); }

private:
    bool m_added = false;
};

// Copies the four bytes in the machine's own order: 1 becomes 01 00 00 00 on a little-endian one.
inline std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string Floats(float x, float y, float z) {
    std::string bytes;
    for (float v : {x, y, z}) bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}
// A series record: colour, count, then frame and position per point.
inline std::string SeriesBytes(glm::ivec3 colour, const std::vector<std::pair<int32_t, glm::vec3>>& points) {
    // The header takes 16 bytes and each point 16 more, so two points give 48. Points keep the
    // order given, duplicates included.
    std::string bytes = Int32(colour.r) + Int32(colour.g) + Int32(colour.b) + Int32(int32_t(points.size()));
    for (const auto& [frame, p] : points) bytes += Int32(frame) + Floats(p.x, p.y, p.z);
    return bytes;
}

class RecordingHandle : public OnionHandle {
public:
    explicit RecordingHandle(float r) : radius(r) {}
    glm::vec3 GetPosition() const override { return position; }
    void SetPosition(const glm::vec3& p) override {
        position = p;
        ++placements;
    }
    bool GetEnabled() const override { return enabled; }
    void SetEnabled(bool e) override { enabled = e; }
    bool GetMoved() const override { return moved; }
    float GetRadius() const override { return radius; }
    // The tests set `moved` themselves: a release leaves it.
    void ClearMoved() override {}
    glm::vec3 position{0.0f};
    float radius;
    bool enabled = true;
    bool moved = false;
    // Counts each SetPosition, even one to the same place, so a needless placement shows up.
    int placements = 0;
};

struct Publication {
    std::string hash;
    std::map<int32_t, ProjectIO::OnionSeriesRecord> series;
};

class RecordingOnionHost : public OnionTrackingHost {
public:
    OnionHandlePtr AddHandle(float radius) override {
        auto handle = std::make_shared<RecordingHandle>(radius);
        // Scene and caller share the handle, and its place here is the index that Handle(i) takes.
        scene.push_back(handle);
        return handle;
    }
    void RemoveHandle(const OnionHandlePtr& handle) override {
        for (auto it = scene.begin(); it != scene.end(); ++it)
            if (*it == handle) {
                // The erase invalidates the iterator, so the loop must end here. An unknown handle
                // leaves the scene as it was.
                scene.erase(it);
                return;
            }
    }
    // The recorded handles have no scene to update.
    void UpdateHandles() override {}
    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override {
        // The answers read the flags when asked, so a later change is seen. They hold `this`, so
        // the host must outlive them.
        return {[this] { return demoMode; }, [this] { return sessionActive; }};
    }
    void PublishOnionSeries(const std::string& hash, const std::map<int32_t, ProjectIO::OnionSeriesRecord>& s) override {
        published.push_back({hash, s});
    }
    bool HasSharedContent() override {
        // Returns the old value and then loads the next one: shared = true with sharedStays =
        // false answers true once, then false.
        const bool arrived = shared;
        shared = sharedStays;
        return arrived;
    }
    bool ReadSharedSeriesHash(std::string& hash) override {
        ++hashReads;
        hash = sharedHash;
        return true;
    }
    bool ReadSharedSeries(std::map<int32_t, ProjectIO::OnionSeriesRecord>& s) override {
        ++seriesReads;
        // The series is handed over even when sharedParses is false, so a caller that ignores the
        // result is caught using it.
        s = sharedSeries;
        return sharedParses;
    }
    bool GetFrameState(OnionFrameState& state) override {
        state.currentFrame = frame;
        state.inverseModel = inverseModel;
        state.roomToProject = roomToProject;
        return hasProject;
    }
    std::shared_ptr<KZ::Texture> GetNumberTexture(const std::string& text) override {
        textures.push_back(text);
        return std::make_shared<KZ::Texture>();
    }
    // The unchecked cast holds while scene is filled by AddHandle alone; an index out of range
    // throws.
    std::shared_ptr<RecordingHandle> Handle(size_t i) const { return std::static_pointer_cast<RecordingHandle>(scene.at(i)); }

    std::vector<OnionHandlePtr> scene;
    std::vector<Publication> published;
    bool demoMode = false;
    bool sessionActive = false;
    bool shared = false;       // a state arrives at the next update
    bool sharedStays = false;  // and at every one after it
    std::string sharedHash;
    std::map<int32_t, ProjectIO::OnionSeriesRecord> sharedSeries;
    bool sharedParses = true;
    int hashReads = 0, seriesReads = 0;
    bool hasProject = true;
    int frame = 0;
    glm::mat4 inverseModel{1.0f};
    float roomToProject = 1.0f;
    std::vector<std::string> textures;
};

// A vertex as drawn: position, size, colour.
struct Drawn {
    glm::vec3 position;
    float size;
    glm::ivec4 colour;
    bool operator==(const Drawn& o) const {
        // Position and colour must match exactly. The size tolerance matters only for small
        // values: floats near 0.01 lie about 9e-10 apart, those near 1 much further than 1e-9.
        return position == o.position && std::abs(size - o.size) < 1e-9f && colour == o.colour;
    }
};

inline Drawn At(const GeometryRenderer& r, uint32_t index) {
    const GeometryVertex& v = r.GetVertices()[index];
    return {v.position, v.size, glm::ivec4(v.color[0], v.color[1], v.color[2], v.color[3])};
}
inline std::vector<Drawn> Points(const GeometryRenderer& r) {
    std::vector<Drawn> out;
    for (uint32_t i : r.GetPointIndices()) out.push_back(At(r, i));
    return out;
}
// Line segments as pairs of vertices.
inline std::vector<std::pair<Drawn, Drawn>> Lines(const GeometryRenderer& r) {
    std::vector<std::pair<Drawn, Drawn>> out;
    const auto& indices = r.GetLineIndices();
    // Testing i + 1 drops an unpaired last index and copes with an empty list: five indices give
    // two segments.
    for (size_t i = 0; i + 1 < indices.size(); i += 2) out.push_back({At(r, indices[i]), At(r, indices[i + 1])});
    return out;
}

}  // namespace QvTest
