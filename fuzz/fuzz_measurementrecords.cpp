// Measurements from outside: arbitrary bytes as the stored records of a project (anchors,
// angles, label positions, counts, the older forms), as the world state's sections 14 and 15,
// and as measurement files. The first byte picks the use; the rest is the input. Whatever
// loads is drawn, hovered, moved, deleted, saved and exported again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "fuzzdatabase.h"
#include "fuzzsupport.h"
#include "geometryrenderer/geometryrenderer.h"
#include "statesync/sectiontable.h"

namespace {

const std::filesystem::path& Folder() { return QvFuzz::ScratchFolder("measurements"); }
ProjectIO::DBAccessor& Database() { return QvFuzz::ScratchDatabase("measurements"); }

class Label : public MeasurementLabel {
public:
    int GetIndex() const override { return m_index; }
    void SetIndex(int index) override { m_index = index; }
    glm::vec3 GetSecondPosition() const override { return m_second; }
    void PlaceInWorld(const glm::vec3&) override {}
    int m_index = 0;
    glm::vec3 m_second{0.0f};
    std::function<void(const MeasurementLabel&)> m_onRelease;
};

// A session with a scene, whose world state may hold the fuzzed lists.
class Host : public EmptyMeasuringToolHost {
public:
    bool ReadAppliedMeasurements(std::vector<ProjectIO::AngleRecord>& angles,
                                 std::vector<std::vector<ProjectIO::AnchorRecord>>& lengths) override {
        if (!m_applied) return false;
        angles = m_angles;
        lengths = m_lengths;
        return true;
    }
    glm::mat4 GetModelMatrix() override { return glm::mat4(0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 1, 0, 1); }
    glm::mat4 GetInverseModelMatrix() override { return glm::mat4(100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0, 0, -100, 0, 1); }
    std::shared_ptr<MeasurementLabel> AddLabel(int index, const glm::vec3&, const glm::vec3& second,
                                               std::function<void(const MeasurementLabel&)> onRelease) override {
        auto label = std::make_shared<Label>();
        label->m_index = index;
        label->m_second = second;
        label->m_onRelease = std::move(onRelease);
        m_labels.push_back(label);
        return label;
    }
    bool m_applied = false;
    std::vector<ProjectIO::AngleRecord> m_angles;
    std::vector<std::vector<ProjectIO::AnchorRecord>> m_lengths;
    std::vector<std::shared_ptr<Label>> m_labels;
};

// Reads one section from the bytes, as a peer's state would carry it.
template <typename T>
bool ReadSection(const std::string& bytes, int section, T& value) {
    std::array<uint64_t, StateSync::k_sectionCount> offsets{};
    for (int s = section + 1; s < StateSync::k_sectionCount; ++s) offsets[size_t(s)] = bytes.size();
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    file.Write(bytes.data(), bytes.size());
    StateSync::SectionTable table;
    table.Adopt(offsets, file);
    return table.Read(section, value);
}

void Exercise(ProjectIO::DBAccessor& db, Host& host) {
    MeasuringToolManager manager;
    manager.InjectHost(&host);
    manager.InjectDB(db);
    manager.InitScaleBar(glm::vec3(64.0f));
    GeometryRenderer renderer(0);
    manager.Update(&renderer);
    // A drawn frame is bounded: no peer's list or stored record floods the renderer.
    for (const auto& label : host.m_labels)
        if (label->m_onRelease) label->m_onRelease(*label);
    const auto& lengths = manager.GetLengthMeasurements();
    if (!lengths.empty() && !lengths[0].empty()) {
        const glm::vec3 p = lengths[0][0].position;
        manager.GetHoveredMeasurement(glm::vec3(0.01f * p.x, 0.01f * p.y + 1.0f, 0.01f * p.z), true);
        manager.MoveHoveredPoint(true, p + glm::vec3(1.0f));
        manager.DeleteHoveredMeasurement(true);
    }
    if (!manager.GetAngleMeasurements().empty()) {
        const glm::vec3 p = manager.GetAngleMeasurements()[0].ref1;
        manager.GetHoveredMeasurement(glm::vec3(0.01f * p.x, 0.01f * p.y + 1.0f, 0.01f * p.z), false);
        manager.DeleteHoveredMeasurement(false);
    }
    manager.Update(&renderer);
    manager.AddLengthMeasurement({glm::vec3(1.0f), glm::vec3(2.0f)}, {0.0f});
    manager.AddLabelPosition(glm::vec3(1.5f));
    manager.SaveMeasurements();
    manager.RemoveLastLength();
    manager.RemoveLastAngle();
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(64.0f));
    manager.DumpCSV(Folder() / "out.csv", frame);
    manager.DumpJSON(Folder() / "out.json", frame);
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
    switch (data[0] % 4) {
        case 0:  // anchor records cut 20 bytes at a time over three measurements, older ones too
            db.Put("default::numberOfMeasurements", cut(0, 4));
            for (size_t i = 0; i * 20 + 4 < bytes.size() && i < 48; ++i) {
                const std::string name = std::to_string(i % 3 + 1) + "::" + std::to_string(i / 3 + 1);
                db.Put("default::" + std::string(i % 2 ? "measurements::" : "distanceMeasurements::") + name, cut(4 + i * 20, 20));
                // Appended: GCC 12 warns wrongly (-Warray-bounds) about `"..." + std::to_string(...)`.
                std::string labelKey = "default::measurementsLabelPos::";
                labelKey += std::to_string(i % 4);
                db.Put(labelKey, cut(4 + i * 20, 12));
            }
            break;
        case 1:  // angle records cut 40 bytes at a time, older ones too
            db.Put("default::numberOfAngles", cut(0, 4));
            for (size_t i = 0; i * 40 + 4 < bytes.size() && i < 32; ++i)
                db.Put("default::" + std::string(i % 2 ? "angles::" : "angleMeasurements::") + std::to_string(i + 1),
                       cut(4 + i * 40, 40));
            break;
        case 2:  // world-state sections 14 and 15 holding the bytes
            host.m_applied = ReadSection(bytes, StateSync::AngleMeasurements, host.m_angles) |
                             ReadSection(bytes, StateSync::LengthMeasurements, host.m_lengths);
            break;
        case 3: {  // a measurement file, CSV or JSON by its first byte
            const std::filesystem::path path = Folder() / "input";
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            MeasuringToolManager importer;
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
