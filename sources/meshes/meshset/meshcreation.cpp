// Meshes cut from the volume block by block: the region chooses the blocks of one level of the
// project's tree; each block is read on a worker with a one-voxel border from its +x, +y and +z
// neighbours, turned into a mask (on the GPU on the frame thread when a mask program is given,
// else on the worker), marched into a shared accumulator, and the last block merges one mesh
// per tag or per connected component. The meshes are uploaded and put into the set on the
// frame thread as new, unsaved meshes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "meshes/marchingcubes/blockaddressing.h"
#include "meshes/marchingcubes/marchingcubes.h"
#include "meshes/marchingcubes/maskpass.h"
#include "volume/octreedriver/voxeltexture.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzconstants.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztexture/kzglcontext.h"
#include "projectfileio/blockregion.h"
#include "taskmanager/taskmanager.h"

namespace {

using MarchingCubes::Box;

struct BlockJob {
    int32_t number = 0;
    Box box;
    glm::ivec3 origin{0};         // first voxel in the level
    MarchingCubes::VoxelRange clip{-1, -1, -1, -1, -1, -1};  // inclusive voxels; -1 open
    MarchingCubes::BlockClipFlags flags{};
    Box relative;
};

int BytesPerValue(ProjectIO::DataType type) {
    switch (type) {
        case ProjectIO::UINT16: case ProjectIO::HALF_FLOAT: return 2;
        case ProjectIO::UINT32: case ProjectIO::FLOAT: return 4;
        default: return 1;
    }
}

bool Outside(const MarchingCubes::VoxelRange& clip, int x, int y, int z) {
    const int v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        if (clip[size_t(a)] >= 0 && v[a] < clip[size_t(a)]) return true;
        if (clip[size_t(3 + a)] >= 0 && v[a] > clip[size_t(3 + a)]) return true;
    }
    return false;
}

// The CPU form of the mask pass's label form: labels outside the clipped faces become 0.
void ClipLabels(Raster& labels, const MarchingCubes::VoxelRange& clip) {
    if (std::all_of(clip.begin(), clip.end(), [](int32_t c) { return c < 0; })) return;
    const glm::ivec3 s = labels.GetSize();
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y) {
            unsigned char* line = labels.GetScanLinePtr(y, z);
            for (int x = 0; x < s.x; ++x)
                if (Outside(clip, x, y, z)) std::memset(line + size_t(x) * 2, 0, 2);
        }
}

template <typename T>
void ThresholdLine(const unsigned char* line, int width, size_t channels, size_t channel, double level, unsigned char* out) {
    for (int x = 0; x < width; ++x) {
        T value;
        std::memcpy(&value, line + (size_t(x) * channels + channel) * sizeof(T), sizeof(T));
        out[x] = double(value) >= level ? 1 : 0;
    }
}

// The CPU form of the byte form: voxels of the channel at or above the level (16-bit scale;
// 8-bit samples a byte down, floats as fractions), inside the clipped faces. Empty for a
// format it cannot read.
Raster ThresholdMask(const Raster& volume, int channel, uint16_t level16, const MarchingCubes::VoxelRange& clip) {
    Raster mask = Raster::ConstructEmpty(Raster::R8, volume.GetSize());
    const size_t bytes = volume.GetBytesPerVoxel();
    const glm::ivec3 s = volume.GetSize();
    size_t sample = 0;
    switch (volume.GetDataType()) {
        case Raster::R8: case Raster::RG8: case Raster::RGB8: case Raster::RGBA8: sample = 1; break;
        case Raster::R16: case Raster::RG16: case Raster::RGB16: case Raster::RGBA16: sample = 2; break;
        case Raster::RF: case Raster::RGF: case Raster::RGBF: case Raster::RGBAF: sample = 4; break;
        default: return Raster();
    }
    const size_t channels = bytes / sample;
    if (size_t(channel) >= channels) return Raster();
    const double level = sample == 1 ? level16 / 256.0 : sample == 4 ? level16 / 65535.0 : double(level16);
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y) {
            const unsigned char* line = volume.GetScanLinePtr(y, z);
            unsigned char* out = mask.GetScanLinePtr(y, z);
            if (sample == 1) ThresholdLine<uint8_t>(line, s.x, channels, size_t(channel), level, out);
            else if (sample == 2) ThresholdLine<uint16_t>(line, s.x, channels, size_t(channel), level, out);
            else ThresholdLine<float>(line, s.x, channels, size_t(channel), level, out);
            for (int x = 0; x < s.x; ++x)
                if (out[x] && Outside(clip, x, y, z)) out[x] = 0;
        }
    return mask;
}

// The labels above zero of a 16-bit label block (its first value per voxel), ascending.
std::vector<uint16_t> LabelsIn(const Raster& labels) {
    std::vector<uint8_t> seen(65536, 0);
    const glm::ivec3 s = labels.GetSize();
    const size_t stride = labels.GetBytesPerVoxel();
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y) {
            const unsigned char* line = labels.GetScanLinePtr(y, z);
            for (int x = 0; x < s.x; ++x) {
                uint16_t v = 0;
                std::memcpy(&v, line + size_t(x) * stride, 2);
                seen[v] = 1;
            }
        }
    std::vector<uint16_t> found;
    for (uint32_t v = 1; v < seen.size(); ++v)
        if (seen[v]) found.push_back(uint16_t(v));
    return found;
}

}  // namespace

struct MeshManager::Creation {
    std::shared_ptr<MeshSet> set;
    ProjectIO::Project project{nullptr};
    std::vector<uint16_t> tags;
    // Painted labels with no list from the view (its counts come from streaming, which a
    // creation without a view never runs): each block marches the labels it holds, and the
    // merge takes every label some block held.
    bool findLabels = false;
    std::mutex foundMutex;
    std::set<uint16_t> foundLabels;
    int frame = 0;
    TagSource source = TagSource::MaskLabels;
    LabelReader labelReader;
    KZ::Shader* maskProgram = nullptr;
    bool labelMode = false;
    bool components = false;
    bool simplify = false;
    int smoothing = 0;
    int channel = 0;
    Box region;
    int treeK = 8;
    int height = 0;
    int level = 0;
    glm::ivec3 blockSize{1};
    glm::ivec3 levelDims{1};
    glm::vec3 voxelSize{1.0f};
    ProjectIO::DataType dataType = ProjectIO::UINT8;
    std::string baseName;
    std::vector<BlockJob> blocks;
    MarchingCubes::MeshBlockResults results{1};
    // Guarded by the manager's m_mutex: blocks and meshes still to come, plus one for the merge.
    int32_t pending = 0;
    // Set by the one step that merges.
    std::atomic<bool> merged{false};
    std::vector<std::string> names;
    std::string error;
};

void MeshManager::SetRoi(const std::pair<glm::vec3, glm::vec3>& roi) {
    glm::vec3 low = glm::clamp(glm::min(roi.first, roi.second), glm::vec3(0.0f), glm::vec3(1.0f));
    glm::vec3 high = glm::clamp(glm::max(roi.first, roi.second), glm::vec3(0.0f), glm::vec3(1.0f));
    // Non-finite input falls back to the whole volume.
    if (!std::isfinite(low.x + low.y + low.z + high.x + high.y + high.z)) low = glm::vec3(0.0f), high = glm::vec3(1.0f);
    m_roi = {low, high};
}

bool MeshManager::CreateMeshes(std::shared_ptr<MeshSet> set, ProjectIO::Project project, KZ::Shader* maskProgram,
                               std::vector<uint16_t> tags, int frame) {
    if (tags.empty() && ConfigManager::GetBoolVariable("positiveMask")) return false;
    if (IsBusy()) {
        Print(LogInfo, "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]");
        return false;
    }
    auto refuse = [this](const std::string& why) {
        m_lastCreationError = why;
        Print(LogWarning, "No mesh is created: %s", why.c_str());
        return false;
    };
    if (!set) return refuse("no mesh set");
    if (project.IsEmpty()) return refuse("no project");
    if (m_tagSource == TagSource::MaskLabels && !m_labelReader) return refuse("the painted masks cannot be read");
    if (frame < 0 || frame >= project.GetFrameCount())
        return refuse("frame " + std::to_string(frame) + " is not in the project");
    std::string why;
    if (maskProgram && !MarchingCubes::CanRunMaskPass(&why)) return refuse(why);

    auto c = std::make_shared<Creation>();
    c->components = ConfigManager::GetBoolVariable("mcConnectedComponents");
    m_simplify = ConfigManager::GetBoolVariable("mcSimpl") || m_simplify;
    c->labelMode = (m_tagSource == TagSource::MaskLabels || ConfigManager::GetBoolVariable("positiveMask") ||
                    m_segmentation) && !c->components;
    // No list at all for painted labels: the blocks say which labels they hold.
    c->findLabels = c->labelMode && tags.empty() && m_tagSource == TagSource::MaskLabels;
    // Label 0 is the unlabelled background; it has no surface of its own.
    if (c->labelMode) tags.erase(std::remove(tags.begin(), tags.end(), uint16_t(0)), tags.end());
    if (c->labelMode && tags.empty() && !c->findLabels) return refuse("no label to mesh");
    if (!c->labelMode && tags.empty()) tags = {1};
    c->set = std::move(set);
    c->project = std::move(project);
    c->tags = std::move(tags);
    c->frame = frame;
    c->source = m_tagSource;
    c->labelReader = m_labelReader;
    c->maskProgram = maskProgram;
    c->simplify = m_simplify;
    c->smoothing = m_smoothingIterations;
    c->channel = std::min(m_channel, std::max(int(c->project.GetChannelCount()) - 1, 0));
    c->dataType = c->project.GetDataType();
    c->voxelSize = c->project.GetVoxelSize();
    if (!std::isfinite(c->voxelSize.x + c->voxelSize.y + c->voxelSize.z) || glm::any(glm::lessThanEqual(c->voxelSize, glm::vec3(0.0f))))
        c->voxelSize = glm::vec3(1.0f);

    int K = c->project.GetTreeK();
    const int H = std::max(0, c->project.GetPyramidHeight());
    c->blockSize = glm::max(c->project.GetBlockSize(), glm::ivec3(1));
    c->treeK = K;
    c->height = H;
    // The region as fractions of the tree's root box, which may reach past the volume.
    const glm::vec3 dims = glm::vec3(glm::max(c->project.GetProjectDimensionsInUnitVoxels(), glm::ivec3(1)));
    const float along = std::ldexp(1.0f, H);
    const glm::vec3 extent(c->blockSize.x * along, c->blockSize.y * along, c->blockSize.z * (K == 4 ? 1.0f : along));
    c->region = {m_roi.first * dims / extent, m_roi.second * dims / extent};

    // The level and the first block of the region's node.
    int l0 = 0, level = 0;
    int32_t first = 0;
    int64_t count = 1;
    float cellSize = 1.0f;
    Box root;
    if (K == 4) {
        // A quad tree is meshed as its root block.
        level = 0;
        K = 8;
    } else if (ConfigManager::GetBoolVariable("mcHighestRes")) {
        level = H;
    } else {
        const MarchingCubes::EnclosingNode node = MarchingCubes::FindEnclosingNode(c->region, H);
        root = node.box;
        first = node.node;
        l0 = node.depth;
        cellSize = root.max.x - root.min.x;
        level = std::min(H, m_depth + l0);
    }
    // The blocks that take part. Where the region's planes close the meshes, a block that only
    // touches the region takes part too: where a face of the region lies on a seam between
    // blocks, the layer of cubes that closes the surface there is that block's.
    const bool watertight = ConfigManager::GetBoolVariable("watertight");
    const bool solidRegion = glm::all(glm::lessThan(c->region.min, c->region.max));
    auto meets = [&](const Box& box) {
        return MarchingCubes::BoxesOverlap(box, c->region) ||
               (watertight && solidRegion && MarchingCubes::BoxesTouch(box, c->region));
    };
    // The boxes of each level in child order with their place in the level; a box that misses
    // the region has no child that meets it, so it is not split further.
    std::vector<std::pair<Box, int64_t>> boxes{{root, 0}};
    for (int l = l0; l < level; ++l) {
        first = first * K + 1;
        count *= K;
        cellSize *= 0.5f;
        std::vector<std::pair<Box, int64_t>> children;
        for (const auto& [b, j] : boxes) {
            if (!meets(b)) continue;
            for (int i = 0; i < K; ++i) children.emplace_back(*MarchingCubes::ChildBox(b, i), j * K + i);
        }
        boxes = std::move(children);
    }
    c->level = level;
    const float levelAlong = std::ldexp(1.0f, level);
    c->levelDims = glm::ivec3(c->blockSize.x * int(levelAlong), c->blockSize.y * int(levelAlong),
                              c->blockSize.z * (c->treeK == 4 ? 1 : int(levelAlong)));
    m_lastBlockPlan = {level, first, int32_t(count), cellSize};

    for (const auto& [B, j] : boxes) {
        if (!meets(B)) continue;
        BlockJob job;
        job.number = first + int32_t(j);
        job.box = B;
        job.origin = glm::ivec3(glm::round(B.min * glm::vec3(c->levelDims)));
        job.relative = MarchingCubes::ComputeBlockClip(c->region, B, cellSize, watertight, job.flags);
        // The clip in block voxels: minimum rounded up, maximum truncated. A face that lies on a
        // voxel up to the rounding of the fractions (19 of 38 voxels in a tree of 40 is
        // 18.9999 in single precision) is on that voxel.
        constexpr float k_onVoxel = 1.0e-3f;
        for (int a = 0; a < 3; ++a) {
            const float n = float(c->blockSize[a]);
            job.clip[size_t(a)] = job.flags[size_t(a)] ? int32_t(std::ceil(n * job.relative.min[a] - k_onVoxel)) : -1;
            job.clip[size_t(3 + a)] =
                job.flags[size_t(3 + a)] ? int32_t(std::floor(n * job.relative.max[a] + k_onVoxel)) : -1;
        }
        c->blocks.push_back(job);
    }
    m_lastCreatedNames.clear();
    m_lastCreatedCount = 0;
    m_lastCreationError.clear();
    if (c->blocks.empty()) {
        // Nothing to read: the creation ends here instead of waiting for a merge that never comes.
        Print(LogInfo, "No mesh was found.");
        m_lastCreationError = "No mesh was found.";
        return true;
    }
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%s", KZ::FileSystem::GenDateTimeSecStr().c_str());
    c->baseName = c->project.GetProjectName() + "_" + stamp;
    c->results.Reset(c->labelMode ? MarchingCubes::MeshBlockResults::k_labelSlots : 1);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        c->pending = int32_t(c->blocks.size()) + 1;
    }
    m_creation = c;
    m_isCreating = true;
    m_pendingWork = false;
    c->set->SetTransform(glm::mat4(1.0f));
    for (size_t j = 0; j < c->blocks.size(); ++j) {
        const int32_t number = c->blocks[j].number;
        Tasks().AddTask(std::make_unique<Task>([this, c, number, j] { LoadBlockTask(c, number, int(j)); }, nullptr,
                                               "read mesh block"));
        Print(LogInfo, "Raster %d has been pushed to queue.", number);
    }
    return true;
}

void MeshManager::LoadBlockTask(const std::shared_ptr<Creation>& c, int32_t number, int index) {
    if (m_stopping) return;
    const BlockJob& job = c->blocks[size_t(index)];
    const glm::vec3 origin(job.origin);
    // The block and the first voxel layer of its +x, +y and +z neighbours; past the tree the
    // border stays empty.
    const glm::vec3 size = glm::vec3(c->blockSize + 1);
    Raster raster;
    for (int attempt = 0; attempt < k_blockReadAttempts && !raster.Valid() && !m_stopping; ++attempt) {
        if (c->source == TagSource::MaskLabels)
            raster = c->labelReader(c->project, c->frame, c->level, origin, size);
        else
            raster = ProjectIO::GetCustomBlock(c->project, c->frame, c->level, origin, size, true);
    }
    if (!raster.Valid()) {
        Print(LogWarning, "Raster %d could not be read; its part of the meshes is missing.", number);
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        EndCreationStep(c);
        return;
    }
    Print(LogInfo, "Raster %d has been loaded.", number);
    int channel = c->channel;
    if (c->labelMode && raster.GetDataType() != Raster::R16 && raster.GetDataType() != Raster::RHF) {
        raster = raster.ConvertToR16Bit(channel);
        channel = 0;
    }
    // Painted labels are already the block's labels: they are clipped here, as the pass's label
    // form would; the volume's own values go through the GPU mask pass.
    if (c->maskProgram && c->source != TagSource::MaskLabels) {
        Tasks().PostToMainThread([this, c, index, raster = std::move(raster)]() mutable {
            PrepareBlockVoxels(c, index, std::move(raster));
        });
        return;
    }
    if (c->labelMode) {
        if (raster.GetDataType() != Raster::R16) {
            Print(LogWarning, "Raster %d holds no 16-bit labels; it is skipped.", number);
            EndCreationStep(c);
            return;
        }
        ClipLabels(raster, job.clip);
        MarchBlockTask(c, index, std::move(raster), 0);
        return;
    }
    Raster mask = ThresholdMask(raster, channel, c->tags.front(), job.clip);
    if (!mask.Valid()) {
        Print(LogWarning, "Channel %d of raster %d cannot be meshed; it is skipped.", channel, number);
        EndCreationStep(c);
        return;
    }
    MarchBlockTask(c, index, std::move(mask), 0);
}

void MeshManager::PrepareBlockVoxels(const std::shared_ptr<Creation>& c, int index, Raster raster) {
    if (m_stopping) return;
    const BlockJob& job = c->blocks[size_t(index)];
    const int bytesPerValue = c->labelMode ? 2 : BytesPerValue(c->dataType);
    const int channel = c->labelMode ? 0 : c->channel;
    // The pass reads and writes the raster's buffer whole: a raster that is a view into a larger
    // one is copied into one of its own first.
    Raster own = Raster::ConstructEmpty(raster.GetDataType(), raster.GetSize());
    own.Place(raster, glm::ivec3(0));
    raster = std::move(own);
    // The labels are the block's own voxels: the mask texture stays empty.
    VoxelTexture mask;
    mask.Create();
    if (!MarchingCubes::RunMaskPass(raster, *c->maskProgram, mask, job.clip, c->region, job.box, channel, bytesPerValue,
                                    c->labelMode, c->labelMode, true)) {
        Print(LogWarning, "The GPU mask pass failed on raster %d; it is skipped.", job.number);
        EndCreationStep(c);
        return;
    }
    const int offset = bytesPerValue * channel;
    Tasks().AddTask(std::make_unique<Task>(
        [this, c, index, raster = std::move(raster), offset]() mutable { MarchBlockTask(c, index, std::move(raster), offset); },
        nullptr, "march mesh block"));
}

void MeshManager::MarchBlockTask(const std::shared_ptr<Creation>& c, int index, Raster raster, int channelByteOffset) {
    if (m_stopping) return;
    const BlockJob& job = c->blocks[size_t(index)];
    const MarchingCubes::CubeBox box{0, 0, 0, c->blockSize.x, c->blockSize.y, c->blockSize.z};
    auto labels = std::make_shared<std::vector<uint16_t>>();
    if (c->labelMode && c->findLabels) {
        *labels = LabelsIn(raster);
        std::lock_guard<std::mutex> lock(c->foundMutex);
        c->foundLabels.insert(labels->begin(), labels->end());
    } else if (c->labelMode) {
        *labels = c->tags;
    }
    if (c->labelMode && labels->empty()) {
        EndCreationStep(c);
        return;
    }
    // A large block is marched in pieces on as many workers (the merge welds their seams as it
    // welds blocks'), so that a project of few large blocks does not march on one thread.
    const std::vector<MarchingCubes::CubeBox> pieces = MarchingCubes::SplitBox(box, k_marchPiece);
    auto shared = std::make_shared<const Raster>(std::move(raster));
    auto march = [c, origin = job.origin, shared, labels, channelByteOffset](const MarchingCubes::CubeBox& piece) {
        if (c->labelMode)
            MarchingCubes::MarchBlockLabels(*shared, piece, *labels, origin, c->levelDims, c->results);
        else
            MarchingCubes::MarchBlock(*shared, piece, origin, c->levelDims, c->results, channelByteOffset);
    };
    if (pieces.size() > 1) {
        std::lock_guard<std::mutex> lock(m_mutex);
        c->pending += int32_t(pieces.size()) - 1;
    }
    for (size_t i = 1; i < pieces.size(); ++i)
        Tasks().AddTask(std::make_unique<Task>(
            [this, c, march, piece = pieces[i]] {
                if (m_stopping) return;
                march(piece);
                EndCreationStep(c);
            },
            nullptr, "march mesh block piece"));
    march(pieces.front());
    EndCreationStep(c);
}

void MeshManager::EndCreationStep(const std::shared_ptr<Creation>& c) {
    int32_t left = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        left = --c->pending;
    }
    if (left == 1 && !c->merged.exchange(true)) {
        MergeCreation(c);
    } else if (left == 0) {
        Tasks().PostToMainThread([this, c] { EndCreation(c, c->names.empty() ? "No mesh was found." : ""); });
    }
}

void MeshManager::MergeCreation(const std::shared_ptr<Creation>& c) {
    if (m_stopping) return;
    if (c->results.IsEmpty()) {
        Print(LogInfo, "No mesh was found.");
        EndCreationStep(c);
        return;
    }
    Print(LogInfo, "merging per raster results");
    c->results.OrderByPlace();
    // Level voxels to project space: one level voxel spans s finest voxels (a quad tree keeps z).
    const float s = std::ldexp(1.0f, c->height - c->level);
    const glm::vec3 scale(s * c->voxelSize.x, s * c->voxelSize.y, (c->treeK == 4 ? 1.0f : s) * c->voxelSize.z);
    const glm::mat4 T = glm::scale(glm::mat4(1.0f), scale);
    std::vector<std::pair<std::shared_ptr<MarchingCubes::MeshData>, int>> meshes;
    auto merge = [&](uint16_t label, bool withComponents) {
        return c->simplify ? MarchingCubes::MergeBlocksSimplified(c->results, withComponents, label)
                           : MarchingCubes::MergeBlocks(c->results, withComponents, label);
    };
    if (!c->components) {
        std::vector<uint16_t> values = c->labelMode ? c->tags : std::vector<uint16_t>{1};
        if (c->labelMode && c->findLabels) {
            std::lock_guard<std::mutex> lock(c->foundMutex);
            values.assign(c->foundLabels.begin(), c->foundLabels.end());
        }
        for (uint16_t v : values) {
            std::shared_ptr<MarchingCubes::MeshData> mesh = merge(v, false);
            MarchingCubes::SmoothMesh(*mesh, c->smoothing);
            if (mesh->vertexCount == 0 || mesh->triangleCount == 0) continue;
            meshes.emplace_back(std::move(mesh), int(v));
        }
    } else {
        std::shared_ptr<MarchingCubes::MeshData> whole = merge(1, true);
        MarchingCubes::SmoothMesh(*whole, c->smoothing);
        std::vector<std::shared_ptr<MarchingCubes::MeshData>> parts = MarchingCubes::SplitComponents(*whole);
        for (size_t i = 0; i < parts.size(); ++i)
            if (parts[i]->vertexCount > 0 && parts[i]->triangleCount > 0) meshes.emplace_back(parts[i], int(i));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        c->pending += int32_t(meshes.size());
    }
    for (auto& [mesh, value] : meshes) {
        MarchingCubes::ComputeNormals(*mesh);
        MarchingCubes::TransformMesh(*mesh, T, true);
        const std::string name = c->baseName + "_" + std::to_string(value) + ".obj";
        auto surface = std::make_shared<SurfaceMesh>(name);
        // The pick structure waits for its first use: saving and drawing do not need it.
        if (!surface->SetFromMeshDataDeferringPick(mesh)) {
            Print(LogWarning, "Mesh %s could not be built from its surface.", name.c_str());
            EndCreationStep(c);
            continue;
        }
        surface->SetNew(true);
        c->set->AddPendingMesh(name, aabbf{surface->GetBoxMin(), surface->GetBoxMax()});
        const int v = value;
        Tasks().PostToMainThread([this, c, surface, v] { FinishCreatedMesh(c, surface, v); });
    }
    // The merge's own count.
    EndCreationStep(c);
}

void MeshManager::FinishCreatedMesh(const std::shared_ptr<Creation>& c, const MeshPtr& mesh, int value) {
    SetNewMeshColor(mesh->GetName(), GetIndexedColor(value));
    // The save that may follow needs the CPU geometry, so it stays.
    if (m_uploadCreated && KZ::HasCurrentGLContext()) mesh->Upload(false);
    c->set->AddMesh(mesh);
    c->set->OnMeshLoaded(mesh->GetName(), true);
    c->names.push_back(mesh->GetName());
    Print(LogInfo, "A new mesh is pushed to video memory.");
    EndCreationStep(c);
}

void MeshManager::EndCreation(const std::shared_ptr<Creation>& c, const std::string& error) {
    if (m_creation != c) return;
    if (!c->names.empty()) Print(LogInfo, "All new meshes loaded.");
    m_lastCreatedNames = c->names;
    m_lastCreatedCount = int(c->names.size());
    m_lastCreationError = error;
    m_areMenusDirty = {true, true};
    m_creation.reset();
    m_isCreating = false;
}

bool MeshManager::WaitForCreation(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        Update();
        if (!m_isCreating) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
