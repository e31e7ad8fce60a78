// The octree driver of a voxel project: streaming, drawing, cut planes, statistics and the
// mask octree; the mask-block record; the free functions over a project's block tree. The
// driver belongs to its project; by-value results are heap copies the host frees.
%{
#include <set>
#include <unordered_set>

#include "bindings/octreeexports.h"
#include "volume/octreedriver/maskblock.h"
#include "volume/octreedriver/voxeltexture.h"
#include "projectfileio/maskoctreereader.h"
#include "rendering/kzfbo/kzfbo.h"
// The host knows the leaf table's key order by this name.
using comparator = Conversion::comparator;
%}

%feature("novaluewrapper") VoxelTexture;
%feature("novaluewrapper") MaskBlock;
%newobject OctreeDriver::GetIntensityList;
%newobject OctreeDriver::GetMaskedTags;
%newobject OctreeDriver::GetUpdatedMaskIDs;
%newobject OctreeDriver::GetBlockIDsForDownSample;


// The leaf table's key order: x, then y, then z.
struct comparator {
    comparator();
    ~comparator();
};

// A block's GL texture handle (copies share the texture); opaque to the host.
class VoxelTexture {
public:
    VoxelTexture();
    ~VoxelTexture();
};

// The setters copy the host's value: a null one is reported, the record unchanged.
%typemap(in, canthrow=1) Raster *raster %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "Attempt to dereference null Raster", 0);
    return $null;
  }
%}
%typemap(in, canthrow=1) glm::vec3 *offset %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "Attempt to dereference null glm::vec3", 0);
    return $null;
  }
%}
struct MaskBlock {
    MaskBlock();
    ~MaskBlock();
    Raster raster;
    glm::vec3 offset;
};
// The mask reader's block under a point: the same two fields.
namespace ProjectIO {
struct Block {
    Block();
    ~Block();
    Raster raster;
    glm::vec3 offset;
};
}
%clear Raster *raster;
%clear glm::vec3 *offset;

// ---- the reader of a project's painted masks ------------------------------------------------
// Time points and paths arrive unsigned: one beyond the int range names no block. A reader not
// yet opened, or without a mask file, answers empty rasters and blocks.
%extend ProjectIO::MaskOctreeReader {
    void Init(ProjectIO::Project project, ProjectIO::DataType dataType, ProjectIO::Channels channels,
              glm::ivec3 blockSize, int frames, int pyramidHeight) {
        $self->Init(project, dataType, channels, blockSize, frames, pyramidHeight);
    }
    Raster GetBlock(unsigned int timepoint, unsigned int path, MemoryReservation reservation) {
        return $self->GetBlock(QvBindings::HostIndex(timepoint), QvBindings::HostIndex(path), reservation);
    }
    ProjectIO::Block GetBlockByPoint(unsigned int timepoint, int level, const glm::vec3& point) {
        return $self->GetBlockByPoint(QvBindings::HostIndex(timepoint), level, point);
    }
    glm::vec3 GetBlockOffset(unsigned int timepoint, int level, int path) {
        return $self->GetBlockOffset(QvBindings::HostIndex(timepoint), level, path);
    }
    Raster GetCustomBlock(int timepoint, int level, const glm::vec3& corner, const glm::vec3& size) {
        return $self->GetCustomBlock(timepoint, level, corner, size);
    }
}

%extend OctreeDriver {
    // The session is the driver's host; the handles are the project's own parts.
    void Init(ProjectIO::Project project, ITransformation* transformation, RenderSchemes* schemes, DenseVoxelRenderer* renderer, Core* core, bool attached) { QvBindings::InitDriver(*$self, project, transformation, schemes, renderer, core, attached); }
    void Update() { $self->Update(); }
    void Draw(int depthTexture, bool multisampled, KZ::Camera* camera) { $self->Draw(uint32_t(depthTexture), multisampled, camera); }
    void OnDrawFinish() { $self->OnDrawFinish(); }
    KZ::RenderTarget* RenderSlice(const glm::mat4& view, const glm::mat4& projection, bool useIntensity) { return $self->RenderSlice(view, projection, useIntensity); }
    void RenderOrthogonalPatches() { $self->RenderOrthogonalPatches(); }
    void EnableOrthogonalPatches(bool enable) { $self->EnableOrthogonalPatches(enable); }
    bool GetIsOrthogonalPatchesEnabled() { return $self->GetIsOrthogonalPatchesEnabled(); }
    void SetOrthogonalPatches(const glm::vec3& position, const glm::mat4& transform, float value) { $self->SetOrthogonalPatches(position, transform, value); }
    void SetRoi(glm::vec3 min, glm::vec3 max) { $self->SetRoi(min, max); }
    void SetFakeHeadPosition(const glm::vec3& position) { $self->SetFakeHeadPosition(position); }
    void SetUseFakeHeadPosition(bool use) { $self->SetUseFakeHeadPosition(use); }
    void SetUseHeadClipping(bool use) { $self->SetUseHeadClipping(use); }
    bool GetUseHeadClipping() { return $self->GetUseHeadClipping(); }
    void SetForceHighRes(bool force) { $self->SetForceHighRes(force); }
    void SetCullMask(bool enable) { $self->SetCullMask(enable); }
    void SetCountVolume(bool request) { $self->SetCountVolume(request); }
    void SetCalculateColoc(bool request) { $self->SetCalculateColoc(request); }
    bool GetCalculateColoc() { return $self->GetCalculateColoc(); }
    void SetGetIntenVsDis(bool request) { $self->SetGetIntenVsDis(request); }
    bool GetGetIntenVsDis() { return $self->GetGetIntenVsDis(); }
    bool GetIsLevelFixed() { return $self->GetIsLevelFixed(); }
    // Every block the view needs has arrived.
    bool CanKeyFramingProceed() { return $self->CanKeyFramingProceed(); }
    void SetIsColocReady(bool ready) { $self->SetIsColocReady(ready); }
    bool GetIsColocReady() { return $self->GetIsColocReady(); }
    void SetIsHistogramReady(bool ready) { $self->SetIsHistogramReady(ready); }
    bool GetIsHistogramReady() { return $self->GetIsHistogramReady(); }
    void SetIsIntensityListReady(bool ready) { $self->SetIsIntensityListReady(ready); }
    bool GetIsIntensityListReady() { return $self->GetIsIntensityListReady(); }
    void SetFrame(int frame) { $self->SetFrame(frame); }
    void SetMaskID(int id) { $self->SetMaskID(uint16_t(id)); }
    void SetResolutionMode(int mode) { $self->SetResolutionMode(mode); }
    int GetFixedLevel() { return $self->GetFixedLevel(); }
    int GetCountOfMissingBlock() { return $self->GetCountOfMissingBlock(); }
    int GetCutPlaneCount() { return $self->GetCutPlaneCount(); }
    int GetCutplaneIndex() { return $self->GetCutplaneIndex(); }
    void SelectCutplaneIndex(int index) { $self->SelectCutplaneIndex(index); }
    int NextCutplane() { $self->NextCutplane(); return $self->GetCutplaneIndex(); }
    int PreviousCutplane() { $self->PreviousCutplane(); return $self->GetCutplaneIndex(); }
    void RemoveCutplane(int index) { $self->RemoveCutplane(index); }
    void ResetCutplane(bool disableOption) { $self->ResetCutplane(disableOption); }
    void ResetCutplane() { $self->ResetCutplane(true); }
    void SetCutPlaneObject(const glm::vec4& plane, bool share) { $self->SetCutPlaneObject(plane, share); }
    void SetCutPlaneObject(const glm::vec4& plane) { $self->SetCutPlaneObject(plane, true); }
    std::vector< glm::vec4 > GetCutPlaneList() { return $self->GetCutPlaneList(); }
    void SetAutoWindowSaturatedPercentage(const glm::vec2& fractions) { $self->SetAutoWindowSaturatedPercentage(fractions); }
    void SetCreateHistogram(bool request, int mode, bool forMask) { $self->SetCreateHistogram(request, mode, forMask); }
    void SetCreateHistogram(bool request, int mode) { $self->SetCreateHistogram(request, mode, false); }
    void SetCreateHistogram(bool request) { $self->SetCreateHistogram(request, 0, false); }
    std::vector< glm::vec4 > GetHistogram() { return $self->GetHistogram(); }
    void ResetHistogram() { $self->ResetHistogram(); }
    std::vector< uint16_t >* GetIntensityList() { return new std::vector< uint16_t >($self->GetIntensityList()); }
    std::vector< uint16_t >* GetMaskedTags() { return new std::vector< uint16_t >($self->GetMaskedTags()); }
    glm::vec4 GetAverageIntensities() { return $self->GetAverageIntensities(); }
    glm::vec2 GetColocCoeff() { return $self->GetColocCoeff(); }
    glm::mat4 GetColorMatrix() { return $self->GetColorMatrix(); }
    // Mask ids are 16-bit: the host's int keeps its low 16 bits.
    float GetMaskedVolumeByID(int id) { return $self->GetMaskedVolumeByID(uint16_t(id)); }
    void ResetMaskedVolume() { $self->ResetMaskedVolume(); }
    float GetPorosity() { return $self->GetPorosity(); }
    unsigned int GetValueAtPosition(int frame, int channel, glm::vec3 position) { return (unsigned int)$self->GetValueAtPosition(frame, channel, position); }
    unsigned int GetMaxCachedBlockCount() { return (unsigned int)$self->GetMaxCachedBlockCount(); }
    void ClearCache() { $self->ClearCache(); }
    void ReduceCacheByIDs(const QvBindings::CachedBlockIds& keep) { $self->ReduceCacheByIDs(keep); }
    VoxelTexture* GetNodeByID(int id) { return $self->GetNodeByID(id); }
    boost::filesystem::path GetMaskOctreePath() { return boost::filesystem::path($self->GetMaskOctreePath()); }
    VoxelTexture GetMaskOctreeVoxelGrid(int node) { return $self->GetMaskOctreeVoxelGrid(node); }
    // The number of edited mask blocks written to the mask file.
    int SaveUpdatedMaskBlocks() { return $self->SaveEditedMaskBlocks(); }
    // The host's own saving loop: the next edited block, its record, its data back.
    void SetIsSavingMaskBlock(bool saving) { QvBindings::SetIsSavingMaskBlock(*$self, saving); }
    bool AppendMaskBlock(int node) { return QvBindings::AppendMaskBlock(*$self, node); }
    long long GetOctreeBlockOffsetByID(unsigned long long id) { return QvBindings::GetOctreeBlockOffsetByID(*$self, id); }
    Raster GetMaskBlockFromFile(int node) { return QvBindings::GetMaskBlockFromFile(*$self, node); }
    int GetNextMaskBlockToSave(bool force) { return QvBindings::GetNextMaskBlockToSave(*$self, force); }
    std::unordered_set< int >* GetUpdatedMaskIDs() { return QvBindings::GetUpdatedMaskIDs(*$self); }
    std::unordered_set< int >* GetBlockIDsForDownSample() { return QvBindings::GetBlockIDsForDownSample(*$self); }
    void ClearBlockIDsForDownSample() { QvBindings::ClearBlockIDsForDownSample(*$self); }
    void DownSampleMaskBlocks(std::unordered_set< int > nodes, bool async) { QvBindings::DownSampleMaskBlocks(*$self, nodes, async); }
    void ResetMaskRasterUpdated(bool value) { $self->ResetMaskRasterUpdated(value); }
    void ClearMaskNodes() { $self->ClearMaskNodes(); }
}

%rename(GetBlockOffset) QvBindings::GetBlockOffset;
%rename(GetCustomBlock) QvBindings::GetCustomBlock;
%rename(FillTable) QvBindings::FillTable;
namespace QvBindings {
glm::vec3 GetBlockOffset(ProjectIO::Project project, unsigned int unused, int levels, int path);
Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset, const glm::vec3& size, bool synchronous);
Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset, const glm::vec3& size);
}
namespace QvBindings {
void FillTable(int K, std::map< glm::ivec3,int,comparator >& table, int index, int depth, glm::ivec3 position, int limit, int blockSize);
void FillTable(int K, std::map< int,glm::ivec4,std::less< int > >& table, int index, int depth, glm::ivec3 position, int limit);
}
