/*
 * Gives a test a database in a scratch directory and a host whose answers are public fields. The
 * test sets those fields, runs the code under test against the host, then reads the counters and
 * lists that the calls filled. The write guard answers look at demoMode and sessionActive when
 * they are asked, so flipping a field takes effect without handing out new answers. The byte
 * helpers build raw values to seed or compare stored records with.
 */
#pragma once
// A scratch database and a scripted host for the counting point and proofreader tests.
#include <cstring>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "pointannotations/countingpointmanager/countingpointhost.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "projectfileio/dbaccessor.h"
#include "support/testsupport.h"

namespace QvTest {

class CountingDatabase {
public:
    CountingDatabase() {
        m_db.SetPath((m_dir / "db").wstring());
        // The && keeps a directory from being added to a database that failed to open; a
        // constructor cannot return the outcome, so Opened() carries it.
        m_opened = m_db.Open({true, true}) && m_db.AddDirectory("default");
    }
    ProjectIO::DBAccessor& Db() { return m_db; }
    bool Opened() const { return m_opened; }
    const ScratchDir& Dir() const { return m_dir; }
    // Get's answer is dropped here, so a test that must tell a missing key from an empty value
    // asks Has().
    std::string Stored(const std::string& fullKey) const {
        std::string value;
        m_db.Get(fullKey, value);
        return value;
    }
    bool Has(const std::string& fullKey) const {
        std::string value;
        return m_db.Get(fullKey, value);
    }

private:
    // Declared before m_db, so it is built first and destroyed last, as the database's path lies
    // inside it.
    ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    bool m_opened = false;
};

inline std::string Int32Bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// 12 bytes of position, then 4 and 4, 20 in all; the integers stay in the machine's byte order.
inline std::string PointBytes(glm::vec3 p, int32_t color, int32_t id) {
    return std::string(reinterpret_cast<const char*>(&p), 12) + Int32Bytes(color) + Int32Bytes(id);
}

// Answers as a session would; records what is published and shown.
class ScriptedCountingHost : public CountingPointHost {
public:
    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override {
        return {[this] { return demoMode; }, [this] { return sessionActive; }};
    }
    void PublishCountingPoints(const std::vector<ProjectIO::ColorPointRecord>& points,
                               const std::map<int, int>& colorMap) override {
        ++publishes;
        // Only the size is kept, so a test sees how many points went out, not which.
        publishedPoints = points.size();
    }
    void PublishCountingPointUniqueID(int id) override { publishedUniqueID = id; }
    bool ReadAppliedCountingPoints(SharedCountingPoints& out) override {
        if (!applied) return false;
        out = shared;
        return true;
    }
    CountProofreader* GetProofreader() override { return &proofreader; }
    bool GetIsRoiDrawn() override { return roiDrawn; }
    bool GetShowRoi() override { return roiShown; }
    void SetShowRoi(bool show) override { roiShown = show; }
    CountingBox GetRoi() override { return roi; }
    CountingBox GetBoundingBox() override { return bounds; }
    void CropVolume(const CountingBox& box) override { crops.push_back(box); }
    void UncropVolume() override { ++uncrops; }
    // Placed at the room's scale, and no mask to write points into.
    float GetRoomToProjectScale() override { return 1.0f; }
    bool InjectPointsIntoMask(const std::vector<glm::vec3>& points, const CountingBox& box) override { return false; }
    void PushTextline(const std::string& line) override { lines.push_back(line); }

    bool demoMode = false;
    bool sessionActive = false;
    int publishes = 0;
    size_t publishedPoints = 0;
    int publishedUniqueID = -100;
    bool applied = false;
    SharedCountingPoints shared;
    CountProofreader proofreader;
    bool roiDrawn = false;
    bool roiShown = false;
    CountingBox roi{glm::vec3(0.0f), glm::vec3(0.0f)};
    CountingBox bounds{glm::vec3(-50.0f), glm::vec3(50.0f)};
    std::vector<CountingBox> crops;
    int uncrops = 0;
    std::vector<std::string> lines;
};

}  // namespace QvTest
