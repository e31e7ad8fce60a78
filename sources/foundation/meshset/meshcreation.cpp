// Meshes cut from the volume: the creation worker reads the region of one frame at a level
// small enough to mesh; with a mask program the frame thread then turns the painted labels into
// the block's mask on the GPU; a worker marches it as one bordered block for all tags, stores
// each mesh in the project and leaves the meshes for the frame thread to put into their set.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "foundation/meshset/meshmanager.h"
#include "foundation/meshset/meshset.h"
#include "foundation/meshset/regionsurfaces.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/marchingcubes/maskpass.h"
#include "foundation/voxels/octreedriver/voxeltexture.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzconstants.h"
#include "kzframework/kzassert.h"
#include "projectfileio/blockregion.h"

struct MeshManager::Creation {
    std::shared_ptr<MeshSet> set;
    ProjectIO::Project project{nullptr};
    std::vector<uint16_t> tags;
    int frame = 0;
    TagSource source = TagSource::MaskLabels;
    LabelReader labelReader;
    std::pair<glm::vec3, glm::vec3> roi;
    int channel = 0;
    bool simplify = false;
    int smoothingIterations = 0;
    // The renderer's mask program; set when the labels go through the GPU mask pass.
    KZ::Shader* maskProgram = nullptr;
    // Set by the reading worker when the frame thread's mask pass comes next.
    bool awaitsMaskPass = false;
    // What the reading worker leaves for the mask pass and the marching worker.
    Raster volume;
    int level = 0;
    glm::vec3 origin{0.0f}, size{0.0f}, levelDims{1.0f};
    float scale = 1.0f;
    std::vector<std::shared_ptr<SurfaceMesh>> meshes;
    std::string error;
};

void MeshManager::SetRoi(const std::pair<glm::vec3, glm::vec3>& roi) {
    glm::vec3 low = glm::clamp(glm::min(roi.first, roi.second), glm::vec3(0.0f), glm::vec3(1.0f));
    glm::vec3 high = glm::clamp(glm::max(roi.first, roi.second), glm::vec3(0.0f), glm::vec3(1.0f));
    // Non-finite input falls back to the whole volume.
    if (!std::isfinite(low.x + low.y + low.z + high.x + high.y + high.z)) low = glm::vec3(0.0f), high = glm::vec3(1.0f);
    m_roi = {low, high};
}

void MeshManager::JoinCreation() {
    if (m_creationThread.joinable()) m_creationThread.join();
}

bool MeshManager::CreateMeshes(std::shared_ptr<MeshSet> set, ProjectIO::Project project, KZ::Shader* maskProgram,
                               std::vector<uint16_t> tags, int frame) {
    if (m_isCreating) {
        Print(LogInfo, "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]");
        return false;
    }
    if (!set || project.IsEmpty() || tags.empty()) {
        Print(LogWarning, "No mesh is created: %s", !set ? "no mesh set" : project.IsEmpty() ? "no project" : "no tags");
        return false;
    }
    if (m_tagSource == TagSource::MaskLabels && !m_labelReader) {
        Print(LogWarning, "No mesh is created: the painted masks cannot be read");
        return false;
    }
    JoinCreation();
    auto creation = std::make_shared<Creation>();
    creation->set = std::move(set);
    creation->project = std::move(project);
    creation->tags = std::move(tags);
    creation->frame = frame;
    creation->source = m_tagSource;
    creation->labelReader = m_labelReader;
    creation->roi = m_roi;
    creation->channel = m_channel;
    creation->simplify = m_simplify;
    creation->smoothingIterations = m_smoothingIterations;
    if (creation->source == TagSource::MaskLabels) creation->maskProgram = maskProgram;
    {
        std::lock_guard<std::mutex> lock(m_creationMutex);
        m_creationFinished = false;
        m_creation = creation;
    }
    m_isCreating = true;
    m_creationThread = std::thread([this, creation] {
        if (ReadCreationRegion(*creation)) {
            if (creation->maskProgram)
                creation->awaitsMaskPass = true;
            else
                MarchCreation(*creation);
        }
        std::lock_guard<std::mutex> lock(m_creationMutex);
        m_creationFinished = true;
        m_creationDone.notify_all();
    });
    return true;
}

bool MeshManager::ReadCreationRegion(Creation& c) {
    ProjectIO::Project& project = c.project;
    const int height = project.GetPyramidHeight();
    const glm::ivec3 finest = project.GetProjectDimensionsInUnitVoxels();
    if (height < 0 || finest.x < 1 || finest.y < 1 || finest.z < 1) {
        c.error = "the project has no volume";
        return false;
    }
    if (c.frame < 0 || c.frame >= project.GetFrameCount()) {
        c.error = "frame " + std::to_string(c.frame) + " is not in the project";
        return false;
    }
    // Level `height` is the finest. The finest level whose share of the region fits the budget; each coarser level halves
    // every axis.
    int level = height;
    glm::vec3 origin, size, dims;
    float scale = 1.0f;
    for (;; --level) {
        scale = std::ldexp(1.0f, height - level);
        dims = glm::max(glm::floor(glm::vec3(finest) / scale), glm::vec3(1.0f));
        origin = glm::floor(c.roi.first * dims);
        size = glm::max(glm::ceil(c.roi.second * dims) - origin, glm::vec3(1.0f));
        if (int64_t(size.x) * int64_t(size.y) * int64_t(size.z) <= k_maxMeshVoxels || level == 0) break;
    }
    if (c.source == TagSource::MaskLabels)
        c.volume = c.labelReader(project, c.frame, level, origin, size);
    else
        c.volume = ProjectIO::GetCustomBlock(project, c.frame, level, origin, size, true);
    if (!c.volume.Valid()) {
        c.error = "the region could not be read";
        return false;
    }
    c.level = level;
    c.origin = origin;
    c.size = size;
    c.levelDims = dims;
    c.scale = scale;
    return true;
}

bool MeshManager::RunCreationMaskPass(Creation& c) {
    std::string why;
    if (!MarchingCubes::CanRunMaskPass(&why)) {
        c.error = why;
        return false;
    }
    // The block is the region read; the region clips it only on the faces it cuts inside the
    // block's voxels ("watertight"), the others stay open.
    const MarchingCubes::Box region{c.roi.first, c.roi.second};
    const MarchingCubes::Box block{c.origin / c.levelDims, (c.origin + c.size) / c.levelDims};
    MarchingCubes::BlockClipFlags flags{};
    MarchingCubes::Box relative;
    const bool watertight = ConfigManager::GetBoolVariable("watertight");
    for (int i = 0; i < 3; ++i) {
        const float lo = block.min[i], hi = block.max[i];
        flags[size_t(i)] = watertight && lo <= region.min[i] && region.min[i] <= hi;
        flags[size_t(3 + i)] = watertight && lo <= region.max[i] && region.max[i] <= hi;
        relative.min[i] = glm::clamp((region.min[i] - lo) / (hi - lo), 0.0f, 1.0f);
        relative.max[i] = glm::clamp((region.max[i] - lo) / (hi - lo), 0.0f, 1.0f);
    }
    const MarchingCubes::VoxelRange range = MarchingCubes::MaskPassRange(flags, relative, c.volume.GetSize());
    // The labels are the block's own voxels: the mask texture stays empty.
    VoxelTexture mask;
    mask.Create();
    if (!MarchingCubes::RunMaskPass(c.volume, *c.maskProgram, mask, range, region, block, 0, 2, true, true, true)) {
        c.error = "the GPU mask pass failed";
        return false;
    }
    return true;
}

void MeshManager::MarchCreation(Creation& c) {
    const Raster& volume = c.volume;
    ProjectIO::Project& project = c.project;
    const glm::vec3 origin = c.origin;
    const float scale = c.scale;
    const ProjectIO::DataType type = project.GetDataType();
    const int channels = int(project.GetChannelCount());
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    RegionSurfaceOptions options;
    options.simplify = c.simplify;
    options.smoothingIterations = c.smoothingIterations;
    options.origin = origin;
    options.scale = scale;
    std::vector<RegionSurface> surfaces(c.tags.size());
    if (c.source == TagSource::MaskLabels) {
        if (!MarchRegionLabels(volume, c.tags, options, surfaces, c.error)) return;
    } else {
        // Levels are on the 16-bit scale; 8-bit samples are compared a byte down, float
        // samples as fractions of the 16-bit range.
        for (size_t i = 0; i < c.tags.size(); ++i) {
            const double level16 = double(c.tags[i]);
            const double sampleLevel =
                type == ProjectIO::UINT8 ? level16 / 256.0 : type == ProjectIO::FLOAT ? level16 / 65535.0 : level16;
            if (!MarchRegionLevel(volume, sampleLevel, std::min(c.channel, std::max(channels - 1, 0)), options,
                                  surfaces[i], c.error))
                return;
        }
    }
    for (size_t i = 0; i < c.tags.size(); ++i) {
        const uint16_t tag = c.tags[i];
        RegionSurface& mesh = surfaces[i];
        const std::string name = std::string(c.source == TagSource::MaskLabels ? "mask_" : "level_") +
                                 std::to_string(tag) + "_frame_" + std::to_string(c.frame);
        if (mesh.indices.empty()) continue;
        auto out = std::make_shared<SurfaceMesh>(name);
        // Picking is built once the mesh is stored.
        if (!mesh.mesh || !out->SetFromMeshData(*mesh.mesh, true)) {
            c.error = "mesh " + name + " could not be filled from its surface";
            continue;
        }
        // Kept at once: the creation stores what it made, in its label's palette colour.
        const glm::vec3 colour = GetIndexedColor(tag);
        if (!out->SaveToDatabase(db, out->GetBoxMin(), out->GetBoxMax(), colour, glm::mat4(1.0f))) {
            c.error = "mesh " + name + " could not be stored";
            continue;
        }
        SetMeshColor(name, colour);
        out->SetNew(false);
        out->BuildPickStructure(false);
        c.meshes.push_back(std::move(out));
    }
    if (c.meshes.empty() && c.error.empty()) c.error = "no voxel of the tags lies in the region";
    c.volume = Raster();
}

void MeshManager::HandOverCreation() {
    std::shared_ptr<Creation> finished;
    {
        std::lock_guard<std::mutex> lock(m_creationMutex);
        if (!m_creation || !m_creationFinished) return;
        finished = m_creation;
    }
    JoinCreation();
    if (finished->awaitsMaskPass) {
        finished->awaitsMaskPass = false;
        if (RunCreationMaskPass(*finished)) {
            {
                std::lock_guard<std::mutex> lock(m_creationMutex);
                m_creationFinished = false;
            }
            m_creationThread = std::thread([this, finished] {
                MarchCreation(*finished);
                std::lock_guard<std::mutex> lock(m_creationMutex);
                m_creationFinished = true;
                m_creationDone.notify_all();
            });
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_creationMutex);
        m_creation.reset();
    }
    m_lastCreatedCount = int(finished->meshes.size());
    m_lastCreationError = finished->error;
    if (!finished->error.empty()) Print(LogWarning, "Mesh creation: %s", finished->error.c_str());
    for (const auto& mesh : finished->meshes) finished->set->AddMesh(mesh);
    m_areMenusDirty = {true, true};
    m_isCreating = false;
}

bool MeshManager::WaitForCreation(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_creationMutex);
    if (!m_creation) return true;
    return m_creationDone.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_creationFinished; });
}
