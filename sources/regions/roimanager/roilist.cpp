// The stored regions of a project: binding to its database, storing and erasing regions, the
// list order, data sizes and the undo list of mask id pairs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/common.hpp>

#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "regions/roimanager/roirecords.h"
#include "voxels/projectsampletypes.h"
#include "kzframework/kzassert.h"

namespace {

// One bad axis discards the whole size, not just that axis, so InjectDB and SaveRoiMeta then both
// scale by 1 and still agree with each other.
glm::vec3 ReadVoxelSize(const ProjectIO::DBAccessor& db) {
    const glm::vec3 size = db.ReadValue(RoiFullKey(db, "voxelSize"), glm::vec3(1.0f));
    // A size of zero, a negative one or one that is not finite would turn boxes into
    // infinities; such a record counts as absent.
    for (int i = 0; i < 3; ++i)
        if (!(std::isfinite(size[i]) && size[i] > 0.0f)) return glm::vec3(1.0f);
    return size;
}

// The sign stays in the key: id 3 gives "roiMeta::3" and id -3 gives "roiMeta::-3", so the two
// kinds of region never share a record.
std::string IdKey(const char* prefix, int id) { return std::string(prefix) + std::to_string(id); }

}  // namespace

void ROIManager::SortRoiList() {
    // Positive ids first, ascending; then negative ids by ascending magnitude.
    std::stable_sort(m_roiList.begin(), m_roiList.end(), [](const RoiMeta& a, const RoiMeta& b) {
        // Ids 3, -1, 1, -2 come out as 1, 3, -1, -2.
        if ((a.id > 0) != (b.id > 0)) return a.id > 0;
        return a.id > 0 ? a.id < b.id : a.id > b.id;
    });
}

// Records hold boxes in voxels while the list holds them in model units, so each box is multiplied
// by the voxel size on its way in. Records that are skipped count neither towards m_roiCount nor
// towards the next ids.
void ROIManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = db;
    std::vector<std::pair<std::string, RoiMeta>> records;
    ReadRoiMetasFromDB(m_db, RoiFullKey(m_db, "roiMeta::"), records);
    // A second binding replaces the list: appending would list every region twice.
    m_roiList.clear();
    m_roiCount = 0;
    const glm::vec3 voxelSize = ReadVoxelSize(m_db);
    int largest = 0, smallest = 0;
    for (auto& [key, meta] : records) {
        // An inverted record is taken as the box its corners span.
        const aabbf scaled{glm::min(meta.bb.min, meta.bb.max) * voxelSize, glm::max(meta.bb.min, meta.bb.max) * voxelSize};
        // Tested after the scaling, because two finite factors can still overflow to infinity.
        bool finite = true;
        for (int i = 0; i < 3; ++i) finite = finite && std::isfinite(scaled.min[i]) && std::isfinite(scaled.max[i]);
        if (!finite) {
            Print(LogWarning, "Region of interest record %s does not fit the voxel size and was skipped", key.c_str());
            continue;
        }
        // Two records naming one id would make one region twice; the first in key order stays.
        const int id = meta.id;
        if (std::any_of(m_roiList.begin(), m_roiList.end(), [id](const RoiMeta& m) { return m.id == id; })) {
            Print(LogWarning, "Region of interest record %s repeats region %d and was skipped", key.c_str(), id);
            continue;
        }
        ++m_roiCount;
        largest = std::max(largest, meta.id);
        smallest = std::min(smallest, meta.id);
        meta.bb = scaled;
        m_roiList.push_back(meta);
    }
    SortRoiList();
    // Both extremes start at 0, so an empty list gives 1 and -1 as the next ids. Stored ids 1, 4
    // and -2 give 5 and -3; gaps such as 2 and 3 are not refilled.
    m_nextRoiID = std::max(largest + 1, 1);
    m_nextBitMaskRoiID = std::min(smallest - 1, -1);
}

void ROIManager::SaveRoiMeta(bool bitMask) {
    if (m_min == glm::vec3(0.0f) && m_max == glm::vec3(0.0f)) return;
    if (m_host) m_host->PublishRoi(m_min, m_max, true, bitMask);
    // Each kind has its own counter, one running up from 1 and the other down from -1, so the sign
    // alone tells later which kind a region is.
    const int id = bitMask ? m_nextBitMaskRoiID-- : m_nextRoiID++;
    const glm::vec3 voxelSize = ReadVoxelSize(m_db);
    m_selectedRoiID = id;
    m_roiList.push_back(RoiMeta{id, aabbf{m_min, m_max}});
    SortRoiList();
    ++m_roiCount;
    if (!ConfigManager::GetBoolVariable("demoMode")) {
        // The inverse of the scaling in InjectDB: with a voxel size of 0.5 a corner at 10 is
        // stored as 20 and loads as 10 again. ReadVoxelSize returns positive sizes only, so this
        // never divides by zero.
        const glm::vec3 reciprocal = 1.0f / voxelSize;
        WriteRoiMetaToDB(m_db, RoiFullKey(m_db, IdKey("roiMeta::", id)),
                         RoiMeta{id, aabbf{m_min * reciprocal, m_max * reciprocal}});
    }
    // Unlike the record above, these two values stay in model units.
    m_db.WriteValue(RoiFullKey(m_db, IdKey("roiMin::", id)), m_min);
    m_db.WriteValue(RoiFullKey(m_db, IdKey("roiMax::", id)), m_max);
}

// An id that is not in the list returns before the database is touched. The id counters are not
// stepped back, so an erased id is not handed out again until the next InjectDB.
void ROIManager::EraseROI(int id, bool keepMeta) {
    const auto found = std::find_if(m_roiList.begin(), m_roiList.end(), [id](const RoiMeta& m) { return m.id == id; });
    if (found == m_roiList.end()) return;
    m_roiList.erase(found);
    --m_roiCount;
    if (ConfigManager::GetBoolVariable("demoMode")) return;
    if (!keepMeta) m_db.Delete(IdKey("roiMeta::", id));
    m_db.Delete(IdKey("roiMask::", id));
}

// Multiplies the box's volume in model units by frames and bytes per voxel, then divides by the
// volume of one voxel. A 10 x 10 x 10 box with 0.5 voxels, one frame and 2 bytes per voxel gives
// 2000 / 0.125 = 16000 bytes.
uint64_t ROIManager::GetROIDataSize(int id, int channels) {
    ProjectIO::Project store;
    if (!m_host || !m_host->GetProjectStore(store)) return 0;
    const glm::vec3 v = store.GetVoxelSize();
    glm::vec3 e(0.0f);
    // Stays zero for an id that is not in the list, which makes the result 0.
    if (id == 0) {
        e = m_dimensions;
    } else {
        const auto found = std::find_if(m_roiList.begin(), m_roiList.end(), [id](const RoiMeta& m) { return m.id == id; });
        if (found != m_roiList.end()) e = glm::abs(found->bb.min - found->bb.max);
    }
    if (channels <= 0) return 0;
    const float volume = v.x * v.y * v.z;
    // Written as a negated comparison so that NaN is refused too; the volume is the divisor at the
    // end.
    if (!(volume > 0.0f) || !std::isfinite(volume)) return 0;
    const size_t bytesPerVoxel = Raster::GetBytesPerVoxel(
        ProjectIO::DataTypeAndChannelToRasterType(store.GetDataType(), static_cast<ProjectIO::Channels>(channels)));
    // A negative count would wrap to a huge unsigned number.
    const uint64_t frames = uint64_t(std::max(store.GetFrameCount(), 0));
    const float voxelsFloat = e.x * e.y * e.z;
    const uint64_t voxels = voxelsFloat > 0.0f && std::isfinite(voxelsFloat) ? uint64_t(voxelsFloat) : 0;
    const uint64_t bytes = voxels * frames * uint64_t(bytesPerVoxel);
    return uint64_t(float(bytes) / volume);
}

// Units are decimal and the limits exclusive: 1000 is still shown in bytes, while 1500 becomes
// 1.50 in KB.
std::string ROIManager::ConvertROIDataSizeToString(uint64_t bytes) {
    double value = double(bytes);
    const char* unit = " B";
    if (value > 1e12) {
        value *= 1e-12;
        unit = " TB";
    } else if (value > 1e9) {
        value *= 1e-9;
        unit = " GB";
    } else if (value > 1e6) {
        value *= 1e-6;
        unit = " MB";
    } else if (value > 1e3) {
        value *= 1e-3;
        unit = " KB";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %s", value, unit);
    return text;
}

// Refuses pairs that start with 0, pairs that change nothing and a repeat of the newest pair. Only
// the newest is compared, so (1,2), (2,1), (1,2) keeps all three.
void ROIManager::PushUndoIdPair(std::pair<int, int> pair) {
    if (pair.first == 0 || pair.first == pair.second) return;
    if (!m_undoIdPairs.empty() && m_undoIdPairs.back() == pair) return;
    m_undoIdPairs.push_back(pair);
}

std::pair<int, int> ROIManager::PopUndoIdPair() {
    // The pair {0, 0} can stand for an empty list because PushUndoIdPair never stores a pair whose
    // first id is 0.
    if (m_undoIdPairs.empty()) return {0, 0};
    const std::pair<int, int> last = m_undoIdPairs.back();
    m_undoIdPairs.pop_back();
    return last;
}
