/*
 * Gives measurement tests a real database in a scratch directory and a host whose answers are
 * plain public fields. A test sets those fields, injects host and database into a manager, runs
 * it, and then reads counters, copies and stored bytes. Labels are shared between the manager and
 * the host's scene list, so a test can look at a handle after the manager has moved it. The byte
 * helpers build stored values in the machine's own byte order, for comparison or for writing
 * records by hand.
 */
#pragma once
// A scratch project database and a recording host for the measurement tests: it answers the
// guards as a session would, keeps the label handles it is asked for, and records what is
// published and which texts are asked for.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/matrix.hpp>
#include <glm/vec3.hpp>

#include "pointannotations/measuringtoolmanager/measuringtoolhost.h"
#include "projectfileio/dbaccessor.h"
#include "support/testsupport.h"

namespace QvTest {

class MeasuringDatabase {
public:
    // A constructor cannot use the fatal test assertions, so the outcome is kept for the test to
    // check through Opened().
    MeasuringDatabase() {
        m_db.SetPath((m_dir / "db").wstring());
        m_opened = m_db.Open({true, true}) && m_db.AddDirectory("default");
    }
    ProjectIO::DBAccessor& Db() { return m_db; }
    bool Opened() const { return m_opened; }
    // A missing name and an empty value both give an empty string; Has() tells them apart.
    std::string Stored(const std::string& name) const {
        std::string value;
        m_db.Get("default::" + name, value);
        return value;
    }
    bool Has(const std::string& name) const {
        std::string value;
        return m_db.Get("default::" + name, value);
    }
    bool Put(const std::string& name, const std::string& bytes) { return m_db.Put("default::" + name, bytes); }

private:
    ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    bool m_opened = false;
};

// Each value is converted to float first, so integers may be passed: Floats(1, 2.5) gives 8 bytes.
// At least one value is needed, as the loop cannot run over an empty list.
template <typename... T>
std::string Floats(T... values) {
    std::string bytes;
    for (float v : {float(values)...}) bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}
inline std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class RecordingLabel : public MeasurementLabel {
public:
    int GetIndex() const override { return index; }
    void SetIndex(int i) override { index = i; }
    glm::vec3 GetSecondPosition() const override { return second; }
    // Calls are counted as well as the position kept, so a test can tell a handle that was left
    // alone from one placed again at the same spot.
    void PlaceInWorld(const glm::vec3& w) override {
        world = w;
        ++placements;
    }
    int index = 0;
    glm::vec3 world{0.0f};
    glm::vec3 second{0.0f};
    int placements = 0;
    // Kept but not called by the host; a test invokes it to act as the user letting go of the
    // label.
    std::function<void(const MeasurementLabel&)> onRelease;
};

struct RequestedText {
    std::string text;
    glm::ivec2 size;
    bool flag;
};

class RecordingMeasuringHost : public MeasuringToolHost {
public:
    // The answers read the flags when asked, not now, so a test may flip demoMode after the
    // manager has fetched them. They hold a pointer to this host, which must outlive them.
    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override {
        return {[this] { return demoMode; }, [this] { return sessionActive; }};
    }
    bool IsMultiplayerActive() override { return sessionActive; }
    int GetMultiplayerState() override { return multiplayerState; }
    int GetNarrationPlayerState() override { return narrationState; }
    // The copy holds the latest list only; the counter also shows publishing an empty or unchanged
    // one.
    void PublishAngleMeasurements(const std::vector<ProjectIO::AngleRecord>& a) override {
        ++anglePublishes;
        publishedAngles = a;
    }
    void PublishLengthMeasurements(const std::vector<std::vector<ProjectIO::AnchorRecord>>& l) override {
        ++lengthPublishes;
        publishedLengths = l;
    }
    // Counted even when nothing is applied; in that case the caller's lists stay untouched.
    bool ReadAppliedMeasurements(std::vector<ProjectIO::AngleRecord>& a,
                                 std::vector<std::vector<ProjectIO::AnchorRecord>>& l) override {
        ++appliedReads;
        if (!applied) return false;
        a = appliedAngles;
        l = appliedLengths;
        return true;
    }
    glm::mat4 GetModelMatrix() override { return model; }
    // Computed from the model on each call, so changing the model alone keeps the two in step. The
    // model must be invertible.
    glm::mat4 GetInverseModelMatrix() override { return glm::inverse(model); }
    std::string GetProjectUnit() override { return unit; }
    // Drawn sizes in room units are project units.
    float GetRoomToProjectScale() override { return 1.0f; }
    std::shared_ptr<MeasurementLabel> AddLabel(int index, const glm::vec3& world, const glm::vec3& second,
                                               std::function<void(const MeasurementLabel&)> onRelease) override {
        // Without a scene the caller gets null, and neither label nor callback is kept.
        if (!hasScene) return nullptr;
        auto label = std::make_shared<RecordingLabel>();
        label->index = index;
        label->world = world;
        label->second = second;
        label->onRelease = std::move(onRelease);
        scene.push_back(label);
        return label;
    }
    // Compares by address, so an unknown or null handle changes nothing. The return must follow
    // the erase, which invalidates the iterator.
    void RemoveLabel(const std::shared_ptr<MeasurementLabel>& label) override {
        for (auto it = scene.begin(); it != scene.end(); ++it)
            if (it->get() == label.get()) {
                scene.erase(it);
                return;
            }
    }
    glm::ivec2 MeasureLabelText(const std::string&, bool) override { return measured; }
    std::shared_ptr<KZ::Texture> GetLabelTexture(const std::string& text, const glm::vec4&, const glm::vec4&,
                                                 const glm::ivec2& size, bool flag) override {
        // The request is recorded although no texture comes back, so texts can be checked without
        // drawing them. The two colours are not kept.
        texts.push_back({text, size, flag});
        return nullptr;
    }

    bool demoMode = false;
    bool sessionActive = false;
    int multiplayerState = 0;
    int narrationState = 0;
    int anglePublishes = 0, lengthPublishes = 0, appliedReads = 0;
    std::vector<ProjectIO::AngleRecord> publishedAngles;
    std::vector<std::vector<ProjectIO::AnchorRecord>> publishedLengths;
    bool applied = false;
    std::vector<ProjectIO::AngleRecord> appliedAngles;
    std::vector<std::vector<ProjectIO::AnchorRecord>> appliedLengths;
    glm::mat4 model{1.0f};
    std::string unit = "um";
    glm::ivec2 measured{0, 0};  // what the texts measure: nothing, as without a text engine
    bool hasScene = true;
    std::vector<std::shared_ptr<RecordingLabel>> scene;
    std::vector<RequestedText> texts;
};

}  // namespace QvTest
