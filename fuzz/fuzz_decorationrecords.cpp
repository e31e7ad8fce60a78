// Decorations, labels and mesh review from outside: arbitrary bytes as the stored arrow, box
// and label records of a project (current and older groups, the counters), as the world
// state's sections 9 and 10, and as the stored "meshReview" document. The first byte picks
// the use; the rest is the input. Whatever loads is picked up, selected, drawn and stored again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pointannotations/decoratortoolmanager/decorationhost.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshreviewpointmanager.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "volume/octreedriver/fixedtransformation.h"
#include "fuzzdatabase.h"
#include "fuzzsupport.h"
#include "geometryrenderer/geometryrenderer.h"
#include "statesync/sectiontable.h"

namespace {

ProjectIO::DBAccessor& Database() { return QvFuzz::ScratchDatabase("decorations"); }

// Hands the sections read from the bytes back as the applied shared lists.
class Host : public DecorationHost {
public:
    bool ReadAppliedDecorations(std::vector<ProjectIO::ArrowRecord>& arrows, bool& hasArrows,
                                std::vector<ProjectIO::BoxRecord>& boxes, bool& hasBoxes) override {
        if (!m_applied) return false;
        arrows = m_arrows, hasArrows = m_hasArrows, boxes = m_boxes, hasBoxes = m_hasBoxes;
        return true;
    }
    bool m_applied = false, m_hasArrows = false, m_hasBoxes = false;
    std::vector<ProjectIO::ArrowRecord> m_arrows;
    std::vector<ProjectIO::BoxRecord> m_boxes;
};

// An open project whose set holds the meshes the review document names.
struct ReviewSession : EmptyMeshSession {
    bool HasOpenedProject() override { return true; }
    std::shared_ptr<MeshSet> GetMeshSet() override { return m_set; }
    std::shared_ptr<MeshSet> m_set = std::make_shared<MeshSet>(false, this);
};

void Exercise(ProjectIO::DBAccessor& db, Host& host) {
    GeometryRenderer renderer(0);
    const FixedTransformation transformation({glm::vec3(-32.0f), glm::vec3(32.0f)}, glm::mat4(1.0f), 1.0f);
    DecoratorToolManager decorations;
    decorations.InjectHost(&host);
    decorations.InjectDB(db);
    decorations.Update(&renderer, &transformation, 0.1f);
    decorations.SelectArrow(glm::vec4(1.0f));
    decorations.SelectBox(glm::vec4(1.0f));
    decorations.PushArrow(glm::vec4(0.0f), glm::vec4(1.0f), 0.5f, glm::ivec4(255));
    decorations.PushBox(glm::vec4(0.0f), glm::vec4(2.0f), 0.5f, glm::ivec4(255));
    decorations.DeleteSelectedArrows();
    decorations.DeleteSelectedBoxes();
    decorations.Update(&renderer, &transformation, 0.1f);

    LabelManager labels;
    labels.InjectDB(db, nullptr);
    labels.AddLabelInstance(0, glm::vec3(1.0f), 0.001f);
    if (!labels.GetInstances().empty()) labels.RemoveLabelInstance(labels.GetInstances().front());
    labels.GetNearestLabelInstance(glm::vec3(0.0f), transformation);
    labels.Update(transformation, renderer);

    ReviewSession session;
    MeshManager meshes;
    meshes.SetSession(&session);
    const auto mesh = std::make_shared<SurfaceMesh>("a");
    session.m_set->AddMesh(mesh);
    MeshSet& set = *session.m_set;
    set.SetReviewMode(true);
    set.SetReviewMesh(mesh);
    MeshReviewPointManager review;
    review.InjectDB(db);
    review.Load(&meshes);
    review.GetNearestPoint(glm::vec3(0.0f), &set);
    review.UndoLastGroup(mesh, &set);
    review.SetDirty(true);
    review.Update(&renderer, &set);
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
        case 0:  // arrow and box records, cut 88 and 72 bytes at a time, and the counters
            for (size_t i = 0; i * 88 < bytes.size() && i < 32; ++i)
                db.Put("default::arrowDecorations::" + std::to_string(i), bytes.substr(i * 88, 88));
            for (size_t i = 0; i * 72 < bytes.size() && i < 32; ++i)
                db.Put("default::boxDecorations::" + std::to_string(i), bytes.substr(i * 72, 72));
            db.Put("default::m_next_arrow_id", bytes.substr(0, 4));
            db.Put("default::m_box_count", bytes.substr(std::min<size_t>(4, bytes.size()), 4));
            break;
        case 1:  // older records, converted on loading
            db.Put("default::arrows::a", bytes.substr(0, 88));
            db.Put("default::boxes::b", bytes);
            break;
        case 2: {  // world-state sections 9 and 10 holding the bytes
            StateSync::SectionTable table;
            std::array<uint64_t, StateSync::k_sectionCount> offsets{};
            for (int s = 10; s < StateSync::k_sectionCount; ++s) offsets[size_t(s)] = bytes.size();
            KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
            file.Write(bytes.data(), bytes.size());
            for (int section : {int(StateSync::ArrowDecorations), int(StateSync::BoxDecorations)}) {
                offsets.fill(0);
                for (int s = section + 1; s < StateSync::k_sectionCount; ++s) offsets[size_t(s)] = bytes.size();
                table.Adopt(offsets, file);
                host.m_applied = true;
                if (section == StateSync::ArrowDecorations)
                    host.m_hasArrows = table.Read(section, host.m_arrows);
                else
                    host.m_hasBoxes = table.Read(section, host.m_boxes);
            }
            break;
        }
        case 3: {  // a catalogue text up to the first zero byte, then the rest as instance records
            const size_t cut = std::min(bytes.find('\0'), bytes.size());
            const std::string text = bytes.substr(0, cut);
            const int32_t n = int32_t(text.size());
            db.Put("default::labels:: " + text, std::string(reinterpret_cast<const char*>(&n), 4) + text);
            db.Put("default::labelInstances::x", bytes.substr(cut));
            db.Put("default::labelInstancesScaled::y", bytes.substr(cut));
            db.Put("default::labelInstancesScaled::z", std::string(12, '\0') + std::string(reinterpret_cast<const char*>(&n), 4) +
                                                             text + bytes.substr(cut));
            break;
        }
        case 4: {  // the mesh review record: the bytes as its JSON text
            const int32_t n = int32_t(bytes.size());
            db.Put("default::meshReview", std::string(reinterpret_cast<const char*>(&n), 4) + bytes);
            break;
        }
    }
    Exercise(db, host);
    return 0;
}
