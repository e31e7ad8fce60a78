// What a block read through the exports costs beyond the C++ call: the host's copy of the
// result and nothing else (no empty reservation made, no result copied twice). Counts every
// operator new of the test program (the counter of the benchmarks).
#include "bench/allocationcounter.h"
#include "bindings/handlecheck.h"
#include "voxels/emptyreader.h"
#include "hostfixture.h"

namespace {

template <class Work>
long Allocations(Work work) {
    const uint64_t before = BenchAllocations::Count();
    work();
    return static_cast<long>(BenchAllocations::Count() - before);
}

using ExportCost = ExportHost;

TEST_F(ExportCost, ABlockReadAddsOnlyTheHostsCopy) {
    DataProvider provider = OpenEmptyReader(glm::ivec3(4), ProjectIO::SingleChannel, ProjectIO::UINT8);
    void* offset = CSharp_new_ivec3(0, 0, 1);
    void* size = CSharp_new_ivec3(2, 2, 1);
    void* block = nullptr;
    // Warm: first calls may set up what later ones reuse.
    CSharp_delete_Raster(CSharp_DataProvider_ReadBlock(&provider, offset, size, 0));
    provider.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(2, 2, 1), 0);

    const long direct = Allocations([&] {
        Raster raster = provider.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(2, 2, 1), 0);
        EXPECT_TRUE(raster.Valid());
    });
    const long exported = Allocations([&] { block = CSharp_DataProvider_ReadBlock(&provider, offset, size, 0); });
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(CSharp_Raster_Valid(block));
    // A checked build (sanitizer, fuzz or QVISTOR_CHECKED_HANDLES) also records the host's new
    // handle in its registry: one node of the live-handle table.
    const long registry = QvBindings::HandlesChecked() ? 1 : 0;
    EXPECT_EQ(exported, direct + 1 + registry) << "the export's own allocations beyond the raster it hands over";
    // An empty raster, as a default result or a moved-from one, allocates nothing.
    EXPECT_EQ(Allocations([] {
                  Raster empty;
                  Raster moved(std::move(empty));
              }),
              0);
    CSharp_delete_Raster(block);
    CSharp_delete_ivec3(offset);
    CSharp_delete_ivec3(size);
}

}  // namespace
