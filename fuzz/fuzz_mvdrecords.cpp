// Multivariate tables from outside: arbitrary bytes as a stored data-set record, as the
// stored axis mapping and the shared mapping and plot matrix, or as a CSV file imported into
// the project. The first byte picks the use; the rest is the input. Whatever loads is shown
// as a scatter plot: reloaded, hovered, selected and drawn.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "regions/multivariatedata/mvdloader.h"
#include "scene/scatterplot/plotcanvas.h"
#include "scene/scatterplot/visualization.h"
#include "fuzzsupport.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path s_folder =
        std::filesystem::temp_directory_path() / ("qvistor-fuzz-mvd-" + std::to_string(getpid()));
    return s_folder;
}

ProjectIO::DBAccessor& Database() {
    static ProjectIO::DBAccessor* s_db = [] {
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        auto* db = new ProjectIO::DBAccessor();
        db->SetPath((Folder() / "db").wstring());
        db->Open({true, true});
        db->AddDirectory("default");
        return db;
    }();
    return *s_db;
}

// Counts what would be drawn and touches every label text.
class CountingCanvas : public MVD::PlotCanvas {
public:
    void AddVertex(const glm::vec3&, float, const glm::ivec4&) override { ++m_vertices; }
    void EndCylinderStrip() override {}
    void EndSpheres() override {}
    glm::ivec2 MeasureLabel(const std::string& text, const std::string&) override {
        return glm::ivec2(int(text.size()), 12);
    }
    void DrawLabel(const MVD::PlotLabel& label) override { m_characters += label.text.size(); }

private:
    size_t m_vertices = 0;
    size_t m_characters = 0;
};

// Four int32 from the bytes at `offset` (zeros past the end).
glm::ivec4 Mapping(const std::string& bytes, size_t offset) {
    glm::ivec4 mapping(0);
    if (offset < bytes.size()) std::memcpy(&mapping, bytes.data() + offset, std::min(sizeof(mapping), bytes.size() - offset));
    return mapping;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    ProjectIO::DBAccessor& db = Database();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    db.DeleteFullPrefix("default::");
    StateSync::WorldState world;
    world.Reset();
    switch (data[0] % 4) {
        case 0:  // a stored data-set record
            db.Put("default::multivariateData::f", bytes);
            break;
        case 1:  // a valid table with the bytes as the stored mapping and the shared state
            db.Put("default::multivariateData::f",
                   MVD::Loader::EncodeRecord(MVD::DataSet(
                       "f", {MVD::MakeColumn(MVD::Decimal), MVD::MakeColumn(MVD::Text), MVD::MakeColumn(MVD::Integer)})));
            db.Put("default::mvdAxisIndex", bytes.substr(0, 16));
            world.Write(StateSync::Global::k_mvdAxisIndex, Mapping(bytes, 16));
            if (bytes.size() >= 96) {
                glm::mat4 matrix;
                std::memcpy(&matrix, bytes.data() + 32, sizeof(matrix));
                world.Write(StateSync::Global::k_mvdTransformation, matrix);
            }
            break;
        case 2:  // a record, with the shared mapping from its first bytes
            db.Put("default::multivariateData::f", bytes);
            world.Write(StateSync::Global::k_mvdAxisIndex, Mapping(bytes, 0));
            break;
        case 3: {  // a CSV file imported, with or without a header
            const std::filesystem::path path = Folder() / "f.csv";
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
            MVD::Loader::IngestFromCSV(db, path, !bytes.empty() && bytes[0] % 2 == 0);
            break;
        }
    }
    MVD::DataSet table = MVD::Loader::LoadFromDB(db, "f");
    // Rows of many points are drawn as well, but the fuzzer's time goes to the parsing.
    size_t rows = 0;
    for (const auto& column : table.columns) rows = std::max(rows, column->Size());
    if (rows > 20000) return 0;
    CountingCanvas canvas;
    ObjectScene scene;
    MultiplayerClient client(&world);
    MVD::Visualization plot({&canvas, &scene, &client, &world}, MVD::DataSet());
    plot.SetDataSource(table);
    plot.LoadAxisIndex(db);
    plot.Reload();
    plot.Update();
    if (!plot.GetPoints().empty()) {
        const auto& first = plot.GetPoints().front().pickObject;
        first->OnHoverBegin(true);
        first->OnClick();
        plot.Update();
        first->OnClickElsewhere();
        plot.GetBox()->OnHoverEnd(true);
    }
    plot.SetAxisIndex(int32_t(bytes.size() % 7) - 2, int32_t(bytes.size() % 5) - 1);
    plot.Reload();
    plot.Update();
    plot.ClearValues();
    return 0;
}
