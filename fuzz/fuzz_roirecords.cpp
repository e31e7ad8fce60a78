// Regions of interest as outside input: the shared box, its flags and the pending mask strokes
// (section 17) a peer may send, and the stored region records a project may hold. Input: 30
// bytes of shared box (six floats), locked, bit-mask and show-hide value; an int32 length and
// that many bytes of section 17; then the voxel size (12 bytes) and region records, each a
// length byte and that many bytes. Whatever arrives, the region list is whole and ordered,
// its boxes finite, the box stays ordered inside the volume and every queued stroke is finite.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "regions/roimanager/roimanager.h"
#include "fuzzdatabase.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projects/voxelproject/voxelprojectroihost.h"
#include "statesync/recordcodec.h"
#include "statesync/sharedrecords.h"

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class PeerHost : public EmptyROIHost {
public:
    bool GetBoundingBox(aabbf& b) override {
        b = box;
        return true;
    }
    bool IsWorldStateShared() override { return true; }
    bool ReadSharedRoi(SharedRoiState& s) override {
        s = state;
        return true;
    }
    void TakeSharedMaskStrokes(std::vector<PaintStroke>& strokes) override {
        // The section as the world state's reader takes it: bounded by its own bytes.
        KZ::FileHandle view(std::make_shared<KZ::MemoryFileNoCopy>(section.data(), section.size()), "");
        StateSync::RecordReader in(view);
        std::vector<StateSync::MaskStroke> shared;
        if (!StateSync::Decode(in, shared)) return;
        if (4 + shared.size() * 84 > section.size()) abort();
        for (const StateSync::MaskStroke& record : shared) {
            PaintStroke stroke;
            if (VoxelProjectRoiHost::ToPaintStroke(record.values, record.operation, record.brush, stroke)) {
                if (!Finite(stroke.centre) || !std::isfinite(stroke.radius)) abort();
                strokes.push_back(stroke);
            }
        }
        section.clear();
    }
    void SetDriverRoi(const glm::vec3& min, const glm::vec3& max) override {
        if (!Finite(min) || !Finite(max)) abort();
    }

    aabbf box{glm::vec3(-50.0f), glm::vec3(50.0f)};
    SharedRoiState state;
    std::string section;
};

template <typename T>
T Take(const uint8_t*& at, const uint8_t* end) {
    T value{};
    if (size_t(end - at) >= sizeof(T)) {
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
    } else {
        at = end;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    ProjectIO::DBAccessor& db = QvFuzz::ScratchDatabase("roirecords");
    db.DeletePrefix("");
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    PeerHost host;
    host.state.min = Take<glm::vec3>(at, end);
    host.state.max = Take<glm::vec3>(at, end);
    host.state.locked = Take<uint8_t>(at, end) != 0;
    host.state.bitMask = Take<uint8_t>(at, end) != 0;
    host.state.showHideMasks = Take<int32_t>(at, end);
    const uint32_t length = std::min<uint32_t>(Take<uint32_t>(at, end), uint32_t(end - at));
    host.section.assign(reinterpret_cast<const char*>(at), length);
    at += length;
    if (size_t(end - at) >= 12) {
        db.Put("default::voxelSize", std::string(reinterpret_cast<const char*>(at), 12));
        at += 12;
    }
    for (int i = 0; at < end && i < 16; ++i) {
        const size_t stated = *at++;
        const size_t n = std::min<size_t>(stated, size_t(end - at));
        db.Put("default::roiMeta::" + std::to_string(i), std::string(reinterpret_cast<const char*>(at), n));
        at += n;
    }

    // One manager for the process, bound anew to each input: a manager's worker pool costs
    // more to start and stop than an input takes, and a second binding must replace the
    // first binding's list anyway.
    static ROIManager& roi = *new ROIManager(false, nullptr);
    roi.SetHost(&host);
    roi.SelectRoiByID(0);
    roi.SetPerformRoi(false);
    roi.InjectDB(db);
    const ROIManager::RoiMetaList list = roi.GetRoiList();
    if (int(list.size()) != roi.GetROICount()) abort();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == 0 || !Finite(list[i].bb.min) || !Finite(list[i].bb.max)) abort();
        if (i > 0) {
            const int a = list[i - 1].id, b = list[i].id;
            const bool ordered = (a > 0 && b < 0) || (a > 0 && b > a) || (a < 0 && b < 0 && b < a);
            if (!ordered) abort();
        }
    }
    if (roi.GetNextRoiID() < 1 || roi.GetNextBitMaskRoiID() > -1) abort();
    if (!list.empty()) roi.SelectRoiByID(list.front().id);
    for (int frame = 0; frame < 3; ++frame) {
        roi.Update(nullptr);
        const glm::vec3 min = roi.GetMin(), max = roi.GetMax();
        if (!Finite(min) || !Finite(max)) abort();
        if (min.x > max.x || min.y > max.y || min.z > max.z) abort();
        if (glm::any(glm::lessThan(min, host.box.min)) || glm::any(glm::greaterThan(max, host.box.max))) abort();
    }
    roi.SetHost(nullptr);
    return 0;
}
