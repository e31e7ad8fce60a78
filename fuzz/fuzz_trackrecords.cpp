// Onion series and point traces from outside: arbitrary bytes as the world state's section 25
// (with the series digest a peer sent), as the stored series and trace records of a project
// (the older forms too) and as their files. The first byte picks the use; the rest is the
// input. Whatever loads is followed, drawn at a few frames, edited and exported again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/pointtracemanager/pointtracemanager.h"
#include "fuzzdatabase.h"
#include "fuzzsupport.h"
#include "geometryrenderer/geometryrenderer.h"
#include "statesync/sectiontable.h"

namespace {

const std::filesystem::path& Folder() { return QvFuzz::ScratchFolder("tracks"); }
ProjectIO::DBAccessor& Database() { return QvFuzz::ScratchDatabase("tracks"); }

// A session whose world state holds the fuzzed section and digest.
class Host : public EmptyOnionTrackingHost {
public:
    bool HasSharedContent() override { return m_shared; }
    bool ReadSharedSeriesHash(std::string& hash) override {
        hash = m_hash;
        return true;
    }
    bool ReadSharedSeries(std::map<int32_t, ProjectIO::OnionSeriesRecord>& series) override {
        std::array<uint64_t, StateSync::k_sectionCount> offsets{};
        for (int s = StateSync::MultiTrackingSeries + 1; s < StateSync::k_sectionCount; ++s)
            offsets[size_t(s)] = m_section.size();
        KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
        file.Write(m_section.data(), m_section.size());
        StateSync::SectionTable table;
        table.Adopt(offsets, file);
        series.clear();
        if (table.IsEmpty(StateSync::MultiTrackingSeries)) return true;
        StateSync::MultiTrackingSeriesMap shared;
        if (!table.Read(StateSync::MultiTrackingSeries, shared)) return false;
        series.insert(shared.begin(), shared.end());
        return true;
    }
    bool GetFrameState(OnionFrameState& state) override {
        state.currentFrame = m_frame;
        return true;
    }
    bool m_shared = false;
    std::string m_hash;
    std::string m_section;
    int m_frame = 0;
};

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Exercise(ProjectIO::DBAccessor& db, Host& host) {
    OnionTrackingManager onion;
    onion.InjectHost(&host);
    onion.InjectDB(db);
    PointTraceManager traces;
    traces.InjectDB(db);
    for (int frame : {-1, 0, 3, 1 << 30}) {
        GeometryRenderer renderer(0);
        host.m_frame = frame;
        onion.Update(&renderer);
        traces.Update(&renderer, frame, 10);
    }
    const auto& series = onion.GetPointSeries();
    if (!series.empty()) {
        const OnionHandlePtr handle = series.begin()->second.m_grabHandle;
        onion.ChangeSeriesColor(glm::ivec3(0, 0, 255), handle);
        onion.RemovePointFromSeries(series.begin()->second.m_framePositions.begin()->first, handle);
    }
    onion.CreatePointSeries(2, glm::vec3(1.0f), glm::ivec3(240, 0, 15));
    traces.GetNearestPoint(glm::vec3(1.0f));
    traces.GetPositionAtFrame(3, 5);
    traces.InsertPoint(3, 5, glm::vec3(1.0f));
    traces.ErasePoint(0, 0);
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(64.0f));
    onion.DumpCSV(Folder() / "onion.csv", frame);
    traces.DumpCSV(Folder() / "traces.csv", frame);
    traces.DumpJSON(Folder() / "traces.json", frame);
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
    auto cut = [&bytes](size_t at, size_t length) { return at < bytes.size() ? bytes.substr(at, length) : std::string(); };
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(64.0f));
    switch (data[0] % 5) {
        case 0:  // section 25 and a digest that differs from every digest of our own
            host.m_shared = true;
            host.m_hash = "peer";
            host.m_section = bytes;
            break;
        case 1:  // series records cut in four, under the present and the older keys
            for (size_t i = 0; i < 4; ++i) {
                const std::string piece = cut(i * bytes.size() / 4, bytes.size() / 4 + 1);
                db.Put("default::" + std::string(i % 2 ? "multiTracking::" : "onion_series::") + std::to_string(i), piece);
            }
            break;
        case 2:  // trace records cut in four, under the present and the older keys
            for (size_t i = 0; i < 4; ++i) {
                const std::string piece = cut(i * bytes.size() / 4, bytes.size() / 4 + 1);
                db.Put("default::" + std::string(i % 2 ? "tracking::" : "traces::") + std::to_string(i), piece);
            }
            break;
        case 3: {  // an onion CSV file
            Write(Folder() / "input.csv", bytes);
            OnionTrackingManager importer;
            importer.InjectDB(db);
            importer.IngestCSV(Folder() / "input.csv", frame);
            break;
        }
        case 4: {  // a trace file, JSON or CSV by its first byte
            Write(Folder() / "input", bytes);
            PointTraceManager importer;
            importer.InjectDB(db);
            if (!bytes.empty() && bytes[0] == '{')
                importer.IngestJSON(Folder() / "input", frame);
            else
                importer.IngestCSV(Folder() / "input", frame);
            break;
        }
    }
    Exercise(db, host);
    return 0;
}
