// Meshes cut from the volume: the creation worker reads the region of one frame at a level
// small enough to mesh, marches it as one bordered block for all tags, stores each mesh in the
// project and leaves the meshes for the frame thread to put into their set.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "foundation/meshset/meshmanager.h"
#include "foundation/meshset/meshset.h"
#include "foundation/meshset/regionsurfaces.h"
#include "foundation/meshset/surfacemesh.h"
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
    std::vector<MeshSet::Mesh> meshes;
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
    (void)maskProgram;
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
    {
        std::lock_guard<std::mutex> lock(m_creationMutex);
        m_creationFinished = false;
        m_creation = creation;
    }
    m_isCreating = true;
    m_creationThread = std::thread([this, creation] {
        RunCreation(*creation);
        std::lock_guard<std::mutex> lock(m_creationMutex);
        m_creationFinished = true;
        m_creationDone.notify_all();
    });
    return true;
}

void MeshManager::RunCreation(Creation& c) {
    ProjectIO::Project& project = c.project;
    const int height = project.GetPyramidHeight();
    const glm::ivec3 finest = project.GetProjectDimensionsInUnitVoxels();
    if (height < 0 || finest.x < 1 || finest.y < 1 || finest.z < 1) {
        c.error = "the project has no volume";
        return;
    }
    if (c.frame < 0 || c.frame >= project.GetFrameCount()) {
        c.error = "frame " + std::to_string(c.frame) + " is not in the project";
        return;
    }
    // Level `height` is the finest. The finest level whose share of the region fits the budget; each coarser level halves
    // every axis.
    int level = height;
    glm::vec3 origin, size;
    float scale = 1.0f;
    for (;; --level) {
        scale = std::ldexp(1.0f, height - level);
        const glm::vec3 dims = glm::max(glm::floor(glm::vec3(finest) / scale), glm::vec3(1.0f));
        origin = glm::floor(c.roi.first * dims);
        size = glm::max(glm::ceil(c.roi.second * dims) - origin, glm::vec3(1.0f));
        if (int64_t(size.x) * int64_t(size.y) * int64_t(size.z) <= k_maxMeshVoxels || level == 0) break;
    }
    Raster volume;
    if (c.source == TagSource::MaskLabels)
        volume = c.labelReader(project, c.frame, level, origin, size);
    else
        volume = ProjectIO::GetCustomBlock(project, c.frame, level, origin, size, true);
    if (!volume.Valid()) {
        c.error = "the region could not be read";
        return;
    }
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
        if (!StoreTriangleMesh(name, mesh.positions, mesh.indices, db)) {
            c.error = "mesh " + name + " could not be stored";
            continue;
        }
        MeshSet::Mesh out;
        out.name = name;
        out.tag = tag;
        out.frame = c.frame;
        out.positions = std::move(mesh.positions);
        out.indices = std::move(mesh.indices);
        c.meshes.push_back(std::move(out));
    }
    if (c.meshes.empty() && c.error.empty()) c.error = "no voxel of the tags lies in the region";
}

void MeshManager::AddSurfaceMesh(const std::shared_ptr<SurfaceMesh>& mesh) {
    if (mesh) m_meshesByName[mesh->GetName()] = mesh;
}

void MeshManager::Update() {
    std::shared_ptr<Creation> finished;
    {
        std::lock_guard<std::mutex> lock(m_creationMutex);
        if (!m_creation || !m_creationFinished) return;
        finished = std::move(m_creation);
    }
    JoinCreation();
    m_lastCreatedCount = int(finished->meshes.size());
    m_lastCreationError = finished->error;
    if (!finished->error.empty()) Print(LogWarning, "Mesh creation: %s", finished->error.c_str());
    for (MeshSet::Mesh& mesh : finished->meshes) {
        AddSurfaceMesh(std::make_shared<SurfaceMesh>(mesh.name));
        finished->set->AddMesh(std::move(mesh));
    }
    m_areMenusDirty = {true, true};
    m_isCreating = false;
}

bool MeshManager::WaitForCreation(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_creationMutex);
    if (!m_creation) return true;
    return m_creationDone.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_creationFinished; });
}
