// Reads arbitrary bytes as the proofreading file of a small branched skeleton; whatever
// loads is written back, read by a second manager and undone visit by visit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "skeletons/swcmanager/swcmanager.h"
#include "fuzzdatabase.h"
#include "fuzzsupport.h"

namespace {

// 0-1-2, 2 branching to 3 and to 4-5, stored once for every input.
ProjectIO::DBAccessor& Skeleton() {
    static ProjectIO::DBAccessor* s_db = [] {
        ProjectIO::DBAccessor* db = &QvFuzz::ScratchDatabase("proofreading");
        SWCManager writer;
        writer.InjectDB(*db);
        std::vector<int64_t> ids;
        for (int i = 0; i < 6; ++i) {
            glm::vec3 p(float(i), float(i % 2), 0.0f);
            ids.push_back(writer.InsertPoint(p, 1.0f, 3));
        }
        for (auto [child, parent] : {std::pair{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 4}})
            writer.InsertEdge(ids[size_t(child)], ids[size_t(parent)]);
        return db;
    }();
    return *s_db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    SWCManager manager(true);
    manager.InjectDB(Skeleton());
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!manager.ApplyProofreadingJSON(text)) return 0;
    SWCManager other(true);
    other.InjectDB(Skeleton());
    if (!other.ApplyProofreadingJSON(manager.ProofreadingJSON()) || other.GetVisitedCount() != manager.GetVisitedCount())
        __builtin_trap();  // what is written reads back the same
    // An empty project name writes no file; the undo itself is what runs.
    while (manager.UndoLastVisit("")) {
    }
    return 0;
}
