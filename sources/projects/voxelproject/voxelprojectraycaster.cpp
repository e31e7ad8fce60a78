/*
 * Answers the ray caster's requests from one voxel project, held by reference, so the project must
 * outlive this object. A cast runs through a flag on the octree driver: RequestCast raises it,
 * StepCast runs one update and draw, IsCastPending reads it back and CancelCast lowers it. Voxels
 * come straight from the project's store, by region and number of halvings. The box shared with a
 * room is read from the session's world state but published through its multiplayer client, and
 * both may be absent.
 */
#include "projects/voxelproject/voxelprojectraycaster.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "capture/imageoperations.h"
#include "voxels/projectsampletypes.h"
#include "kzframework/kzassert.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/blockregion.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

// The result is the session's answer to the capture request, not the success of the file. When
// set, done runs on the worker thread after the file was finished or given up, so it must be fit
// to run there and cannot take the call as proof of a picture.
bool VoxelProjectRayCasterHost::ArmSnapshot(const std::filesystem::path& png, std::function<void()> done) {
    constexpr int k_size = 1024;
    return m_project.GetSession().RequestThumbnailCapture(k_size, k_size, [png, done](const Raster& image) {
        const Raster copy = image;
        TaskManager::GetInstance().AddTaskToFront(std::make_unique<Task>(
            [copy, png, done] {
                // Written under a temporary name: a half-written picture never carries the name.
                const std::vector<uint8_t> bytes = Raster2PNG(Resize(copy, glm::ivec2(k_size)));
                // "shot.png" is first written as "shot.png.partial" in the same directory, so the
                // rename stays within one file system.
                const std::filesystem::path partial = png.string() + ".partial";
                bool written = false;
                if (!bytes.empty()) {
                    if (FILE* file = std::fopen(partial.c_str(), "wb")) {
                        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
                        // Buffered bytes may fail to reach the disk until the close, so its result
                        // counts too. The close stands first in the expression; after && it would
                        // be skipped for a short write and the file would stay open.
                        written = std::fclose(file) == 0 && written;
                    }
                }
                std::error_code error;
                if (written) std::filesystem::rename(partial, png, error);
                // The error code is still clear when the rename was skipped, hence both tests. The
                // removal reuses it and its outcome is ignored, since the partial file may not
                // exist at all.
                if (!written || error) {
                    std::filesystem::remove(partial, error);
                    Print(LogError, "The ray caster's snapshot %s could not be written", png.string().c_str());
                }
                if (done) done();
            },
            std::function<void()>(), "Ray caster snapshot"));
    });
}

bool VoxelProjectRayCasterHost::HasCurrentProject() { return m_project.GetIsOpen(); }

// Fills volume and returns true, or returns false with volume untouched when the project is closed
// or its store is empty.
bool VoxelProjectRayCasterHost::GetVolume(RayCasterVolume& volume) {
    if (!m_project.GetIsOpen()) return false;
    ProjectIO::Project store = m_project.GetProjectFile();
    if (store.IsEmpty()) return false;
    volume.projectName = m_project.GetProjectName();
    volume.unit = m_project.GetProjectUnit();
    volume.voxelSize = store.GetVoxelSize();
    volume.stackSize = m_project.GetStackSize();
    volume.pyramidHeight = std::max(store.GetPyramidHeight(), 0);
    const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(store.GetDataType(), store.GetChannelCount());
    // A negative conversion result means that no raster type fits this data type and channel
    // count; the volume is then described as R8.
    volume.dataType = int(type) >= 0 ? type : Raster::R8;
    volume.sampleWeight = store.GetSampleWeight();
    volume.totalGrayLevelEstimate = store.GetTotalGrayLevelEstimate(0);
    return true;
}

Raster VoxelProjectRayCasterHost::ReadRegion(int halvings, const glm::ivec3& origin, const glm::ivec3& size) {
    ProjectIO::Project store = m_project.GetProjectFile();
    if (store.IsEmpty()) return Raster();
    // Zero halvings is the full pyramid height, the finest level, and each halving goes one level
    // down. With a height of 5, two halvings read level 3, while six would give -1 and return an
    // empty raster.
    const int level = store.GetPyramidHeight() - halvings;
    if (level < 0) return Raster();
    // A negative frame number, as when no frame is selected, reads frame 0.
    return ProjectIO::GetCustomBlock(store, std::max(m_project.GetCurrentFrameId(), 0), level, glm::vec3(origin),
                                     glm::vec3(size));
}

ITransformation* VoxelProjectRayCasterHost::GetTransformation() { return m_project.GetTransformation(); }
GeometryRenderer* VoxelProjectRayCasterHost::GetProjectRenderer() { return m_project.GetGrFront(); }
GeometryRenderer* VoxelProjectRayCasterHost::GetSessionRenderer() { return m_project.GetSession().GetGeometryRenderer(); }

// The histogram is an extra request beside the cast. The cast's own flag is raised in both cases,
// and it is the one that IsCastPending reports.
void VoxelProjectRayCasterHost::RequestCast(bool histogram) {
    if (histogram) m_project.GetOctreeDriver().SetCreateHistogram(true, 0, 0);
    m_project.GetOctreeDriver().SetGetIntenVsDis(true);
}

bool VoxelProjectRayCasterHost::IsCastPending() { return m_project.GetOctreeDriver().GetGetIntenVsDis(); }

// Runs one frame of the driver outside the normal drawing, in the order update, draw, finish.
// False means that nothing was drawn for lack of a camera or an open project, so a caller waiting
// for the cast should not expect progress.
bool VoxelProjectRayCasterHost::StepCast() {
    KZ::Camera* camera = m_project.GetSession().GetCamera();
    if (camera == nullptr || !m_project.GetIsOpen()) return false;
    OctreeDriver& driver = m_project.GetOctreeDriver();
    driver.Update();
    // No depth target of a headset view exists here: the draw tests against none.
    driver.Draw(0, false, camera);
    driver.OnDrawFinish();
    return true;
}

void VoxelProjectRayCasterHost::CancelCast() { m_project.GetOctreeDriver().SetGetIntenVsDis(false); }

int VoxelProjectRayCasterHost::GetMultiplayerState() { return m_project.GetSession().GetMultiplayerState(); }

int VoxelProjectRayCasterHost::GetNarrationPlayerState() { return m_project.GetSession().GetNarrationPlayerState(); }

// On false, with no world state, box and saved keep the caller's values.
bool VoxelProjectRayCasterHost::ReadSharedRayCaster(glm::mat4& box, bool& saved) {
    StateSync::WorldState* state = m_project.GetSession().GetWorldState();
    if (state == nullptr) return false;
    box = state->GetRayCasterTransform();
    saved = state->GetIsRayCasterSaved();
    return true;
}

void VoxelProjectRayCasterHost::PublishRayCasterTransform(const glm::mat4& box) {
    if (MultiplayerClient* client = m_project.GetSession().GetMultiplayerClient()) client->UpdateRayCasterTransform(box);
}

void VoxelProjectRayCasterHost::PublishIsRayCasterSaved(bool saved) {
    if (MultiplayerClient* client = m_project.GetSession().GetMultiplayerClient()) client->UpdateIsRayCasterSaved(saved);
}

// Measures the text, reports the result in size and draws it into a texture. The texture is null
// when there is no factory or the measured size is not positive, but size is set even then.
std::shared_ptr<KZ::Texture> VoxelProjectRayCasterHost::CreateLabel(const std::string& text, const std::string& style,
                                                                     bool flag, glm::ivec2& size) {
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    const std::array<int32_t, 2> screen = engine.GetScreenSize();
    // The text engine is one shared instance, so its screen size is changed just for this label
    // and put back at the end. A return added in between would leave other text laid out for a 96
    // x 96 screen.
    engine.SetScreenSize(96, 96);
    const int32_t font = engine.GetFontIndex(style);
    const KZ::TextEngine::Colour white{255, 255, 255, 255};
    const std::array<int32_t, 2> measured = engine.MeasureText(text, white, font);
    size = glm::ivec2(measured[0], measured[1]);
    std::shared_ptr<KZ::Texture> texture;
    LabelTextureFactory* factory = m_project.GetSession().GetLabelTextureFactory();
    if (factory && size.x > 0 && size.y > 0)
        texture = factory->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), font, size, flag);
    engine.SetScreenSize(screen[0], screen[1]);
    return texture;
}

void VoxelProjectRayCasterHost::ShowNotification(const std::string& text, int milliseconds) {
    m_project.GetSession().ShowNotification(text, milliseconds);
}
