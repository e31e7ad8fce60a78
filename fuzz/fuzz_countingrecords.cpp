// Counting points from outside: arbitrary bytes as the stored records of a project (points,
// legacy points, the next id, the last temporary points, the proofreading session), as the
// world state's sections 7 and 8, and as count files with a statistics block. The first byte
// picks the use; the rest is the input. Whatever loads is drawn, proofread and exported again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "fuzzdatabase.h"
#include "fuzzsupport.h"
#include "geometryrenderer/geometryrenderer.h"
#include "statesync/sectiontable.h"

namespace {

const std::filesystem::path& Folder() { return QvFuzz::ScratchFolder("counting"); }

ProjectIO::DBAccessor& Database() { return QvFuzz::ScratchDatabase("counting"); }

// A host whose proofreader reads the fuzzed session.
class Host : public EmptyCountingPointHost {
public:
    CountProofreader* GetProofreader() override { return &m_proofreader; }
    bool GetShowRoi() override { return true; }
    CountingBox GetRoi() override { return {glm::vec3(-100.0f), glm::vec3(100.0f)}; }
    CountingBox GetBoundingBox() override { return {glm::vec3(-64.0f), glm::vec3(64.0f)}; }
    bool ReadAppliedCountingPoints(SharedCountingPoints& shared) override {
        if (!m_applied) return false;
        shared = m_shared;
        return true;
    }
    CountProofreader m_proofreader;
    bool m_applied = false;
    SharedCountingPoints m_shared;
};

// Loads, draws, proofreads and exports what the database holds.
void Exercise(ProjectIO::DBAccessor& db, Host& host) {
    CountingPointManager manager;
    manager.InjectHost(&host);
    manager.InjectDB(db);
    host.m_proofreader.InjectDB(db);
    GeometryRenderer renderer(0);
    manager.Update(0.5f, &renderer);
    if (manager.ResumeProofreading()) {
        host.m_proofreader.Update(0.5f, &renderer, host, true);
        host.m_proofreader.NextRegion();
        host.m_proofreader.PreviousRegion();
        host.m_proofreader.ComputeStatistics();
    }
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(64.0f));
    manager.DumpCSV(Folder() / "out.csv", frame);
    manager.DumpJSON(Folder() / "out.json", frame);
    if (manager.GetTotalCount() <= 5000) {
        manager.SetupProofreading();
        manager.StartProofreading();
        manager.AddTempPoint(glm::vec3(1.0f));
        manager.StopProofreading();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    ProjectIO::DBAccessor& db = Database();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    db.DeleteFullPrefix("default::");
    db.WriteValue("voxelSize", glm::vec3(0.5f, 1.0f, 2.0f));
    Host host;
    switch (data[0] % 5) {
        case 0:  // a stored session
            db.Put("default::proofSession", bytes);
            break;
        case 1:  // point records, cut from the bytes 20 at a time, and the next id
            for (size_t i = 0; i * 20 < bytes.size() && i < 64; ++i)
                db.Put("default::countingPoints::" + std::to_string(i), bytes.substr(i * 20, 20));
            db.Put("default::countUniqueID", bytes.substr(0, 4));
            db.Put("default::points::7", bytes.substr(0, 21));
            break;
        case 2:  // the last temporary points
            db.Put("default::lastTempPoints", bytes);
            break;
        case 3: {  // world-state sections 7 and 8 holding the bytes
            StateSync::SectionTable table;
            std::array<uint64_t, StateSync::k_sectionCount> offsets{};
            for (int s = 8; s < StateSync::k_sectionCount; ++s) offsets[size_t(s)] = bytes.size();
            KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
            file.Write(bytes.data(), bytes.size());
            table.Adopt(offsets, file);
            StateSync::CountingPointList points;
            if (table.Read(StateSync::CountingPoints, points)) {
                host.m_applied = true;
                host.m_shared.hasPoints = true;
                for (const auto& p : points) host.m_shared.points.push_back({p.position, p.color, p.uniqueID});
            }
            offsets.fill(0);
            for (int s = 9; s < StateSync::k_sectionCount; ++s) offsets[size_t(s)] = bytes.size();
            table.Adopt(offsets, file);
            std::map<int32_t, int32_t> colors;
            if (table.Read(StateSync::CountingPointColorMap, colors)) {
                host.m_applied = true;
                host.m_shared.hasColorMap = true;
                host.m_shared.colorMap.insert(colors.begin(), colors.end());
            }
            break;
        }
        case 4: {  // a count file, CSV or JSON by the next byte
            const std::filesystem::path path = Folder() / "input";
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            CountingPointManager importer;
            importer.InjectDB(db);
            const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(64.0f));
            if (!bytes.empty() && bytes[0] == '{')
                importer.IngestJSON(path, frame);
            else
                importer.IngestCSV(path, frame);
            break;
        }
    }
    Exercise(db, host);
    return 0;
}
