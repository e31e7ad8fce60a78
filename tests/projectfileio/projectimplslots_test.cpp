// The project interface's virtual operations sit in the order hosts of it expect: the
// metadata operations first, then the destructor, then the block store's. A pointer to a
// virtual member names its slot in the table of virtual functions (the Itanium C++ ABI of
// g++ and clang: 1 + the slot's byte offset), so the order is read off the compiled class.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "projectfileio/projectimplinterface.h"

namespace {

using Impl = ProjectIO::ProjectImplInterface;

struct Slot {
    const char* name;
    std::ptrdiff_t index;  // -1: not a virtual member
};

// Copies the member pointer into two words, as no cast turns it into an integer; the second word
// holds an adjustment of this and is not used. With 8-byte pointers slot 3 lies at byte 24, so the
// first word is 25, 25 % 8 is 1 and the index is (25 - 1) / 8 = 3.
template <typename Member>
Slot SlotOf(const char* name, Member member) {
    // A compiler whose member pointers are not two words wide stops here rather than giving wrong
    // slots.
    static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t), "an Itanium pointer to member function");
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof(words));
    const auto word = static_cast<std::ptrdiff_t>(sizeof(void*));
    // For a plain member the first word is the function's address; an aligned, even address never
    // leaves remainder 1.
    if (words[0] % word != 1) return {name, -1};
    return {name, (words[0] - 1) / word};
}

// #name puts the operation's own name into the failure message.
#define QV_SLOT(name) SlotOf(#name, &Impl::name)
// The cast picks one overload; the address of an overloaded name alone is ambiguous.
#define QV_SLOT_AS(name, type) SlotOf(#name, static_cast<type>(&Impl::name))

// Slots are counted from the first; a destructor takes two (complete and deleting).
void ExpectConsecutive(const std::vector<Slot>& slots, std::ptrdiff_t first) {
    // EXPECT lets the loop go on. An operation inserted into the class shifts all that follow it,
    // so the first failure listed shows where the order changed.
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i].index, first + std::ptrdiff_t(i)) << slots[i].name << ", operation " << i;
}

// Listed in the expected order, so an entry's place in the list is its slot. A new virtual
// operation must not be declared among these: callers built against the old order would then reach
// the wrong function.
TEST(ProjectImplSlotsTest, MetadataOperationsFillTheFirstSlotsInTheirOrder) {
    const std::vector<Slot> metadata = {
        QV_SLOT(DeleteExperiment), QV_SLOT(AddExperiment), QV_SLOT(SetExperiment), QV_SLOT(CopyAnnotations),
        QV_SLOT(CopyExperiment), QV_SLOT(GetCurrentExperiment), QV_SLOT(GetCutplanes), QV_SLOT(SetCoordinateFrame),
        QV_SLOT(GetNumberOfCounts), QV_SLOT(DeleteCounts), QV_SLOT(ExportCountJSON), QV_SLOT(ExportCountCSV),
        QV_SLOT(ImportCountJSON), QV_SLOT(ImportCountCSV), QV_SLOT(ImportCountCSVFromVaa3D), QV_SLOT(ImportCountLists),
        QV_SLOT(GetNumberOfOnionSeries), QV_SLOT(DeleteOnionSeries), QV_SLOT(ExportOnionSeriesCSV),
        QV_SLOT(ImportOnionSeriesCSV), QV_SLOT(GetNumberOfTraces), QV_SLOT(DeleteTraces), QV_SLOT(ExportTraceJSON),
        QV_SLOT(ExportTraceCSV), QV_SLOT(ImportTraceJSON), QV_SLOT(ImportTraceCSV), QV_SLOT(GetNumberOfMeasurements),
        QV_SLOT(DeleteMeasurements), QV_SLOT(ExportMeasurementJSON), QV_SLOT(ExportMeasurementCSV),
        QV_SLOT(ImportMeasurementJSON), QV_SLOT(ImportMeasurementCSV), QV_SLOT(GetNumberOfSkeletonNodes),
        QV_SLOT(DeleteSkeletons), QV_SLOT(ExportSkeletonHOC), QV_SLOT(ExportSkeletonSWC), QV_SLOT(ExportSkeletonCSV),
        QV_SLOT(ExportAdjacencyListCSV), QV_SLOT(ImportSkeletonSWC), QV_SLOT(ImportSkeletonSWCFromVaa3D),
        QV_SLOT(ImportSkeletonHOC), QV_SLOT(ImportSWCGraph), QV_SLOT(ImportMeshOBJs), QV_SLOT(ImportMeshOBJsSync),
        QV_SLOT(ExportMeshOBJs), QV_SLOT(CancelMeshIO), QV_SLOT(GetMeshIOPercentage), QV_SLOT(GetMeshIOName),
        QV_SLOT(GetMeshIOItemizedProgress), QV_SLOT(GetMeshNamesAndSizes), QV_SLOT(DeleteMeshByName),
        QV_SLOT(RenameMesh), QV_SLOT(DeleteAllMeshes), QV_SLOT(SetMeshColor), QV_SLOT(RandomizeMeshColors),
        QV_SLOT(GetMeshColors), QV_SLOT(SetPDB), QV_SLOT(GetPDBs), QV_SLOT(DeletePDB), QV_SLOT(GetTags),
        QV_SLOT(CreateTag), QV_SLOT(DeleteTag), QV_SLOT(AddTagToMesh), QV_SLOT(RemoveTagFromMesh),
        QV_SLOT(GetMeshTags), QV_SLOT(SetTagOpacity), QV_SLOT(GetNumberOfReviewedMeshes), QV_SLOT(DeleteMeshReview),
        QV_SLOT(ExportMeshReviewJSON), QV_SLOT(ImportMeshReviewJSON), QV_SLOT(SetDVIDFields), QV_SLOT(GetDVIDServer),
        QV_SLOT(GetDVIDUUID), QV_SLOT(GetDVIDDataTypeName), QV_SLOT(CreateLabel), QV_SLOT(DeleteLabel),
        QV_SLOT(GetLabels), QV_SLOT(SetCitation), QV_SLOT(GetCitation), QV_SLOT(GetNumberOfMVDPoints),
        QV_SLOT(ImportMultivariateDataCSV), QV_SLOT(DeleteMultivariateData), QV_SLOT(GetMinROIPoint),
        QV_SLOT(GetMaxROIPoint), QV_SLOT(SetAcquisitionCoordinate), QV_SLOT(GetAcquisitionCoordinate),
        QV_SLOT(GetProjectName), QV_SLOT(GetMaskRaster), QV_SLOT(SetLiveAcquisitionDirectory),
        QV_SLOT(GetLiveAcquisitionDirectory), QV_SLOT(SetLiveFilesPerImage), QV_SLOT(GetLiveFilesPerImage),
        QV_SLOT(GetBlockHash), QV_SLOT(SetBlockHash),
    };
    // ExpectConsecutive cannot notice entries missing from the end of the list, since the rest
    // would still be in order; the count does. The slots are then 0 to 93.
    ASSERT_EQ(metadata.size(), 94u);
    ExpectConsecutive(metadata, 0);
}

TEST(ProjectImplSlotsTest, BlockStoreOperationsFollowTheDestructorInTheirOrder) {
    using Predicate = std::function<bool()>;
    // The 30 entries fill slots 96 to 125. The two GetBlock overloads take a slot each, 101 and
    // 102, so their order counts too.
    const std::vector<Slot> store = {
        QV_SLOT(InitMemoryReservation), QV_SLOT(Init), QV_SLOT(Terminate), QV_SLOT(Wait), QV_SLOT(AddBlock),
        QV_SLOT_AS(GetBlock, Raster (Impl::*)(int, int, bool)),
        QV_SLOT_AS(GetBlock, Raster (Impl::*)(int, int, bool, Predicate)), QV_SLOT(GetBlockSynchronous),
        QV_SLOT(FinalizeConversion), QV_SLOT(FreeBlock), QV_SLOT(UpdateCacheSize), QV_SLOT(GetStatus),
        QV_SLOT(GetReserver), QV_SLOT(GetFrameCount), QV_SLOT(GetPyramidHeight), QV_SLOT(GetTreeK),
        QV_SLOT(GetBlockSize), QV_SLOT(GetProjectHash), QV_SLOT(GetChannelCount), QV_SLOT(GetDataType),
        QV_SLOT(GetPathToQvgFile), QV_SLOT(GetCacheSize), QV_SLOT(SetMinCacheSize), QV_SLOT(SetMaxCacheSize),
        QV_SLOT(GetMaxCacheSize), QV_SLOT(GetSWCTransform), QV_SLOT(GetVoxelSize), QV_SLOT(CreateIndex),
        QV_SLOT(GetProjectDimensions), QV_SLOT(DoesBlockExist),
    };
    // Slots 94 and 95: the destructor, which no pointer to member can name.
    ExpectConsecutive(store, 96);
    // Our own operations come after all of them; a plain member takes no slot.
    const std::ptrdiff_t last = store.back().index;
    // Only their place after slot 125 is fixed, not their order among themselves. A plain member
    // would give -1 and fail here.
    for (const Slot own : {QV_SLOT(AddEncodedBlock), QV_SLOT(RequestBlock), QV_SLOT(GetOpenStatus), QV_SLOT(FinishFiles)})
        EXPECT_GT(own.index, last) << own.name;
    // Shows also that SlotOf tells a plain member from a virtual one.
    EXPECT_EQ(SlotOf("ExportMeshOBJsSync", &Impl::ExportMeshOBJsSync).index, -1);
}

}  // namespace
