// Shader presets: the look of the volume saved under a numbered preset in the project
// database (render settings, channel colours, playback rate), the older colour records
// moved to today's keys, the saved cut planes, the library thumbnail and rebinding the
// database-backed managers.
#include <algorithm>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/imageoperations.h"
#include "configsettings/configmanager.h"
#include "datalibraries/volumelibrary.h"
#include "projects/cutplanemanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshset.h"
#include "scene/pdbmanager/pdbmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "voxels/raster.h"
#include "volume/renderschemes/renderschemes.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "projectfileio/dbaccessor.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"

namespace {

// Presets are single digits because the number also says how many characters CutKey drops. The
// shortest literal it cuts, "playbackHz", has ten characters, so preset 9 still leaves "z" and no
// key becomes empty.
bool IsPreset(int preset) { return preset >= 0 && preset <= 9; }

// The stored keys drop characters from the front of a literal, one per preset.
std::string CutKey(const char* literal, int preset) {
    // Preset 2 turns "playbackHz" into "aybackHz". A number outside 0..9 cuts nothing and so gives
    // the key of preset 0, which is why callers check the preset first.
    const std::string key = literal;
    return key.substr(IsPreset(preset) ? size_t(preset) : 0);
}

// A stored colour list is usable when it holds one id per channel, each a colour of the table.
bool IsColorList(const std::vector<int>& ids) {
    // The count is tested before the values, so a caller that gets true may index entries 0 to 3
    // and pass each one to GetColorRGB without further checks.
    if (ids.size() != 4) return false;
    for (int id : ids)
        if (id < 0 || id > 9) return false;
    return true;
}

}  // namespace

// These keys are the storage format: changing a literal or the cut would leave saved presets
// unreachable. The three literals end in different characters, so no cut of one can equal a cut of
// another, for example "orSwitch::" for the colours of preset 3.
std::string VoxelProject::PlaybackHzKey(int preset) { return CutKey("playbackHz", preset); }
std::string VoxelProject::ColorSwitchKey(int preset) { return CutKey("colorSwitch::", preset); }
std::string VoxelProject::LegacyColorKey(int preset) { return CutKey("colorMatrix", preset); }

// Stores the current look under m_shaderPreset. On failure it returns false and puts a reason for
// the user into why, which may be null.
bool VoxelProject::SaveShaderSettings(std::string* why) {
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (!m_isStoreOpen || !m_renderSchemes) return refuse("no project store is open");
    if (m_openMode != ProjectIO::OpenMode::ReadWrite) return refuse("the project is open read-only");
    // The results are joined with &=, which does not short-circuit, so the colours and the
    // playback rate are still written after an earlier write failed. A false result can therefore
    // leave a preset that is partly new.
    bool stored = m_renderSchemes->SaveShaderSettings(m_project, m_shaderPreset);
    ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    std::string key;
    if (database.MakeExperimentKey(ColorSwitchKey(m_shaderPreset), key))
        stored &= ProjectIO::DBAccessor::PutIntList(database, key.c_str(),
                                                    std::vector<int>(m_channelColorIds.begin(), m_channelColorIds.end()));
    stored &= database.WriteExperimentValue<int32_t>(PlaybackHzKey(m_shaderPreset), m_frameHzIndex);
    if (!stored) return refuse("the project's database refused a write");
    VolumeLibrary* library = GetSession().GetVolumeLibrary();
    // A thumbnail is requested just when the library entry has none, so saving again does not
    // replace an existing picture. The capture finishes later and has no effect on the result
    // returned here.
    if (library && library->GetEntry(GetProjectName()).thumbnail.empty()) SetAutoThumbnail();
    return true;
}

// Tells whether a preset was ever saved by looking for its record; the value read is thrown away.
// The number is appended here, not cut from the front: preset 3 looks for "activeRenderer3",
// preset 0 for plain "activeRenderer".
bool VoxelProject::HasShaderPreset(int preset) {
    if (!IsPreset(preset) || !m_isStoreOpen) return false;
    // The render settings of a preset are stored under its active-render record.
    const std::string suffix = preset > 0 ? std::to_string(preset) : std::string();
    std::string key, value;
    const ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    return database.MakeExperimentKey("activeRenderer" + suffix, key) && database.Get(key, value);
}

void VoxelProject::SetShaderPreset(int preset) {
    if (!IsPreset(preset)) {
        Print(LogWarning, "Shader preset %d does not exist: presets are 0..9", preset);
        return;
    }
    // Set before anything is loaded, because LoadSavedColorMatrix builds its key from
    // m_shaderPreset and would otherwise read the colours of the previous preset.
    m_shaderPreset = preset;
    // A preset never saved is selected without loading; saving creates it.
    if (!HasShaderPreset(preset)) return;
    m_renderSchemes->LoadShaderSettings(m_project, preset);
    const ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    const int stored = database.ReadExperimentValue<int32_t>(PlaybackHzKey(preset), m_frameHzIndex);
    // The index comes from the database, so it is checked before it replaces the member. A bad
    // value costs the preset its playback rate alone; the colours below are still loaded.
    if (stored >= 0 && stored < k_frameHzCount)
        m_frameHzIndex = stored;
    else
        Print(LogWarning, "Stored playback-rate index %d of preset %d is outside 0..%d; keeping %d", stored, preset,
              k_frameHzCount - 1, m_frameHzIndex);
    // Selecting a preset does not move old records, hence false. Sharing comes last so that the
    // room receives the render settings and colours just loaded, not those of the preset being
    // left.
    LoadSavedColorMatrix(false);
    ShareShaderSettings();
}

// Works in two steps: with migrate set it first rewrites old records under the new keys, then it
// loads the colours of the selected preset. In that order, a record moved by this call is already
// found by the load.
void VoxelProject::LoadSavedColorMatrix(bool migrate) {
    if (!m_isStoreOpen) return;
    ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    std::string key;
    if (migrate) {
        for (int preset = 0; preset < 3; ++preset) {
            // The old keys of presets 0, 1 and 2 are "colorMatrix", "olorMatrix" and "lorMatrix".
            // A preset whose key cannot be built, or that has no record, is passed over without
            // stopping the others.
            if (!database.MakeExperimentKey(LegacyColorKey(preset), key)) continue;
            std::vector<int> ids = ProjectIO::DBAccessor::GetIntList(database, key.c_str(), {});
            if (ids.empty()) continue;
            if (!IsColorList(ids)) {
                // Kept where it is: nothing is lost, and nothing unusable is carried over.
                Print(LogWarning, "The colour record \"%s\" holds no four colour ids; it is not carried over",
                      key.c_str());
                continue;
            }
            // A volume with one channel gets white as its first colour, whatever the old record
            // held; the other three ids are carried over unchanged.
            if (GetChannelCount() == 1) ids[0] = White;
            std::string newKey;
            // If the new key cannot be built or the write is refused, the loop goes on before
            // reaching the deletion, so the colours are not lost and a later migration can try
            // again.
            if (!database.MakeExperimentKey(ColorSwitchKey(preset), newKey) ||
                !ProjectIO::DBAccessor::PutIntList(database, newKey.c_str(), ids))
                continue;
            database.Delete(LegacyColorKey(preset));
        }
    }
    if (!database.MakeExperimentKey(ColorSwitchKey(m_shaderPreset), key)) return;
    const std::vector<int> ids = ProjectIO::DBAccessor::GetIntList(database, key.c_str(), {});
    // An empty list means that no colours were saved for this preset. In colour-blind mode the
    // saved colours are left unapplied, so they cannot override that mode's own.
    if (ids.empty() || ConfigManager::GetBoolVariable("useColorBlindMode")) return;
    if (!IsColorList(ids)) {
        Print(LogWarning, "The colour record \"%s\" holds %zu entries, not four colour ids; the colours are kept",
              key.c_str(), ids.size());
        return;
    }
    for (int channel = 0; channel < 4; ++channel) {
        m_channelColorIds[size_t(channel)] = ids[size_t(channel)];
        SetColorForChannel(channel, GetColorRGB(ids[size_t(channel)]));
    }
}

std::vector<glm::vec4> VoxelProject::GetSkeletonClipPlanes() {
    std::vector<glm::vec4> planes = GetPlaneList();
    // The count is clamped to the list's length, so resize can shrink the copy but not add zero
    // planes. With ten planes, a count of 3 keeps the first three, 12 keeps ten and a negative
    // count keeps none.
    planes.resize(size_t(std::clamp(GetPlaneCount(), 0, int(planes.size()))));
    return planes;
}

void VoxelProject::SaveCutPlanes() {
    if (!m_isStoreOpen) return;
    std::vector<glm::vec4> planes;
    // An all-zero plane marks an empty slot and is left out, so the saved list is packed and slot
    // numbers are not kept: planes in slots 0 and 4 become entries 0 and 1. With no planes, an
    // empty list is still written.
    for (const glm::vec4& plane : m_octree.GetCutPlaneList())
        if (plane != glm::vec4(0.0f)) planes.push_back(plane);
    ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    std::string key;
    if (database.MakeExperimentKey("cutPlaneList", key)) database.PutVec4List(key, planes);
}

void VoxelProject::SaveCutPlanesColorList() {
    if (!m_isStoreOpen || !m_cutPlaneManager) return;
    std::vector<glm::vec4> colors;
    // Every colour is stored, in index order, so that entry i of the list stays colour i. Leaving
    // some out, as SaveCutPlanes does with empty planes, would shift the rest.
    for (int i = 0; i < CutPlaneManager::k_colorCount; ++i) colors.push_back(m_cutPlaneManager->GetColor(i));
    ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    std::string key;
    if (database.MakeExperimentKey("cutPlanesColorList", key)) database.PutVec4List(key, colors);
}

// Managers that do not exist are skipped, while the mesh set is loaded through the same accessor
// in any case.
void VoxelProject::ReinjectDB() {
    if (!m_isStoreOpen) return;
    ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    if (m_swcManager) m_swcManager->InjectDB(database);
    if (m_pdbManager) m_pdbManager->InjectDB(database);
    LoadMeshSet(database);
}

void VoxelProject::SetAutoThumbnail() {
    ProjectSession& session = GetSession();
    const std::string name = GetProjectName();
    // The library belongs to the session and outlives the capture; the project may not.
    VolumeLibrary* library = session.GetVolumeLibrary();
    session.RequestThumbnailCapture(k_thumbnailSize, k_thumbnailSize, [name, library](const Raster& image) {
        // Carries the encoded picture from the worker to the completion. It stays empty when
        // encoding gives nothing, and the completion reads that as no picture.
        auto picture = std::make_shared<std::string>();
        const Raster copy = image;
        // Resampling and encoding run on a worker; the library is the frame thread's, so the
        // entry is written in the completion.
        TaskManager::GetInstance().AddTaskToFront(std::make_unique<Task>(
            [copy, picture] {
                // Resized even though the capture was requested at this size, so the stored
                // picture has the thumbnail size whatever the session delivered.
                const std::vector<uint8_t> png = Raster2PNG(Resize(copy, glm::ivec2(k_thumbnailSize)));
                if (!png.empty())
                    *picture = Base64Encode(reinterpret_cast<const unsigned char*>(png.data()), unsigned(png.size()));
            },
            [name, picture, library] {
                if (!library || picture->empty()) return;
                // The entry is read here and not when the capture was requested, so changes made
                // to its other fields in the meantime are kept and just the thumbnail is replaced.
                VolumeLibrary::LibraryEntry entry = library->GetEntry(name);
                // A project that is not in the library gets no thumbnail.
                if (entry.path.empty()) return;
                entry.thumbnail = *picture;
                library->PutEntry(entry, "", true);
            },
            "Project thumbnail"));
    });
}
