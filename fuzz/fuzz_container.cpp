// Opens block containers made of arbitrary bytes, then reads whatever blocks an accepted
// container offers, synchronously and through the asynchronous loader.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/index.h"
#include "projectfileio/project.h"
#include "projectfileio/projectimplstandard.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    ProjectIO::Project project;
    auto& store = static_cast<ProjectIO::ProjectImplStandard&>(*project.GetImpl());
    store.SetFile(KZ::FileHandle(std::make_shared<KZ::MemoryFile>(data, size), "fuzz.qvg"));
    // CreateIndex takes no argument, so the file has to be set on the store first.
    store.CreateIndex();
    if (project.GetStatus() != ProjectIO::PS_VALID) return 0;
    const int frames = project.GetFrameCount();
    const int perFrame = int(ProjectIO::Index::BlockCountPerFrame(8, project.GetPyramidHeight()));
    // Shared by both loops, so the cap of 32 holds for the whole input: if frame 0 uses 20 reads,
    // frame 1 gets at most 12.
    int reads = 0;
    for (int t = 0; t < frames && reads < 32; ++t)
        for (int path = 0; path < perFrame && reads < 32; ++path) {
            // Paths with offset zero are skipped before the count and use up none of the cap.
            if (store.GetRecordOffset(t, path) == 0) continue;
            ++reads;
            // The count is already raised here, so the last argument is false for the first block,
            // true for the second.
            project.GetBlockSynchronous(t, path, MemoryReservation(), reads % 2 == 0);
            project.GetBlock(t, path, true);
        }
    project.Wait();
    project.Wait();
    store.FreeBlock();
    return 0;
}
