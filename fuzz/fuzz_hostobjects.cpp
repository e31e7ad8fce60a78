// The objects a host makes itself and the meeting room, as a careless host drives them through
// the exports: each input is a list of steps, the first byte of a step picks the call and the
// bytes after it are its handle choice (the object, null, an engine-owned one), its counts
// (chairs, table modes, track numbers, byte counts; negative and huge ones too), its floats
// (NaN and infinities included) and its pictures (any type, any size up to 5000 wide, one or
// two planes). Every call answers or reports; none may crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "bindings/vrexports.h"
#include "voxels/raster.h"
#include "keyframes/itrack.h"
#include "fuzzhost.h"
#include "fuzzsupport.h"
#include "qvistorexports.h"
#include "roommanager/roommanager.h"

namespace {

// The input read step by step; past its end every read answers zero.
class Steps {
public:
    Steps(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int32_t Int() {
        int32_t value = 0;
        for (int i = 0; i < 4; ++i) value = int32_t(uint32_t(value) << 8 | Byte());
        return value;
    }
    // Mostly small counts around the limits, sometimes any 32-bit value.
    int32_t Count() {
        const uint8_t kind = Byte();
        return kind < 200 ? int32_t(kind) - 100 : Int();
    }
    float Float() {
        const int32_t bits = Int();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text() {
        const size_t length = Byte() % 24;
        std::string text;
        for (size_t i = 0; i < length && More(); ++i) text += char(Byte());
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A headless session for the objects that take a Core; made once, as a host keeps its engine.
void* SessionCore() {
    static void* s_core = [] {
        void* size = CSharp_new_ivec2(640, 480);
        void* core = CSharp_new_Core__SWIG_1(size, 0);
        CSharp_delete_ivec2(size);
        return core;
    }();
    return s_core;
}

// A picture of the input's type and size: rasters too wide, of two planes or of no samples.
Raster* MakePicture(Steps& steps) {
    const int type = steps.Byte() % 20;
    const int low = steps.Byte();
    const int width = 1 + (low | steps.Byte() << 8) % 5000;
    const int height = 1 + steps.Byte() % 4;
    const int depth = 1 + steps.Byte() % 2;
    if (steps.Byte() % 8 == 0) return new Raster();
    return new Raster(Raster::ConstructEmpty(static_cast<Raster::DataType>(type), glm::ivec3(width, height, depth)));
}

void* Handle(Steps& steps, void* own) { return steps.Byte() % 6 == 0 ? nullptr : own; }

void DriveRoom(Steps& steps) {
    void* room = CSharp_new_RoomManager();
    glm::mat4 matrix(1.0f);
    for (int step = 0; step < 48 && steps.More(); ++step) {
        void* target = Handle(steps, room);
        switch (steps.Byte() % 18) {
            case 0: CSharp_RoomManager_SetChairCount(target, steps.Count()); break;
            case 1: CSharp_RoomManager_SetTableSeating(target, steps.Count()); break;
            case 2: CSharp_RoomManager_Update(target, steps.Float()); break;
            case 3: {
                // The room's own list: read, never freed.
                const auto* chairs = static_cast<const std::vector<glm::mat4>*>(CSharp_RoomManager_GetChairTransforms(target));
                if (chairs && chairs->size() > size_t(RoomManager::k_maxChairs)) __builtin_trap();
                break;
            }
            case 4: {
                const int column = steps.Byte() % 4;
                for (int row = 0; row < 4; ++row) matrix[column][row] = steps.Float();
                CSharp_RoomManager_SetHighlightedChair(target, steps.Byte() & 1, steps.Byte() & 1 ? &matrix : nullptr);
                break;
            }
            case 5: CSharp_RoomManager_SetSelectedChairTransform(target, steps.Byte() & 1 ? &matrix : nullptr); break;
            case 6: CSharp_RoomManager_HideWindows(target, steps.Byte() & 1); break;
            case 7: CSharp_RoomManager_KeepFloorAndTV(target, steps.Byte() & 1); break;
            case 8: CSharp_RoomManager_SetRoomVisibleState(target, steps.Byte() & 1); break;
            case 9: CSharp_RoomManager_SetBrightness(target, steps.Float()); break;
            case 10: {
                const std::string text = steps.Text();
                CSharp_RoomManager_PushTextline(target, steps.Byte() & 1 ? const_cast<char*>(text.c_str()) : nullptr);
                break;
            }
            case 11: {
                // Off the frame thread: refused whatever the picture; the picture checks themselves
                // run through the helper the export calls.
                Raster* picture = MakePicture(steps);
                CSharp_RoomManager_DisplayRaster__SWIG_0(target, steps.Byte() & 1 ? picture : nullptr, steps.Byte() & 1);
                CSharp_RoomManager_DisplayOffscreenCapture__SWIG_0(target, picture, steps.Float());
                if (target) {
                    try {
                        QvBindings::DisplayRaster(*static_cast<RoomManager*>(target), *picture, steps.Byte() & 1);
                    } catch (const std::exception&) {
                    }
                }
                delete picture;
                break;
            }
            case 12: CSharp_RoomManager_SetDisplayState(target, steps.Count()); break;
            case 13: CSharp_RoomManager_UpdateProgressBar(target, steps.Float()); break;
            case 14: CSharp_RoomManager_MoveTransformToFrontOfChair(target, nullptr); break;
            case 15:
                CSharp_RoomManager_GetChairCount(target);
                CSharp_RoomManager_GetTableMode(target);
                CSharp_RoomManager_GetKeepTVandFloor(target);
                CSharp_RoomManager_GetChair(target);
                CSharp_delete_vec3(CSharp_RoomManager_GetMaxWalkingArea(target));
                break;
            case 16: CSharp_RoomManager_Init(target, steps.Byte() & 1 ? SessionCore() : nullptr); break;
            case 17: CSharp_RoomManager_RenderNodes(target, nullptr); break;
        }
    }
    CSharp_delete_RoomManager(room);
}

void DriveOwnedObjects(Steps& steps) {
    void* core = steps.Byte() % 4 == 0 ? nullptr : SessionCore();
    void* capture = CSharp_new_CaptureManager(core);
    void* keyFrames = CSharp_new_KeyFrameManager(core);
    void* regions = CSharp_new_ROIManager(core, steps.Byte() & 1);
    void* molecules = CSharp_new_PDBManager(core);
    std::vector<char> audio(64, 1);
    for (int step = 0; step < 32 && steps.More(); ++step) {
        switch (steps.Byte() % 12) {
            case 0: CSharp_CaptureManager_SetIsThumbnailCapture(Handle(steps, capture), steps.Byte() & 1); break;
            case 1: {
                // The count may exceed the bytes: the manager forwards nothing without a receiver.
                const int32_t count = steps.Count();
                CSharp_CaptureManager_PushAudioBuffer(Handle(steps, capture), audio.data(), count);
                break;
            }
            case 2: CSharp_CaptureManager_Update(Handle(steps, capture), double(steps.Float())); break;
            case 3: CSharp_delete_Raster(CSharp_CaptureManager_GetLastRaster(Handle(steps, capture))); break;
            case 4: CSharp_KeyFrameManager_SetTime(Handle(steps, keyFrames), steps.Count(), steps.Byte() & 1); break;
            case 5: {
                auto* track = static_cast<std::shared_ptr<ITrack>*>(
                    CSharp_KeyFrameManager_GetKeyFrameTrack(Handle(steps, keyFrames), steps.Count()));
                delete track;
                break;
            }
            case 6: CSharp_KeyFrameManager_JumpTimeToKeyFrame(Handle(steps, keyFrames), steps.Count(), steps.Byte() & 1); break;
            case 7: CSharp_KeyFrameManager_DeleteCurrentKeyFrame(Handle(steps, keyFrames), steps.Count()); break;
            case 8: CSharp_ROIManager_SetMaskID(Handle(steps, regions), steps.Count()); break;
            case 9: CSharp_PDBManager_HasPDBs(Handle(steps, molecules)); break;
            case 10: {
                // Engine-owned processors: their deletes are refused, null does nothing.
                void* processor = const_cast<void*>(CSharp_StateProcessorRegister_Find(uint32_t(steps.Int())));
                const uint8_t kind = steps.Byte() % 3;
                if (kind == 0) CSharp_delete_IStateProcessor(processor);
                if (kind == 1) CSharp_delete_IStateProcessorGlobal(processor);
                if (kind == 2) CSharp_delete_IStateProcessorUser(processor);
                break;
            }
            case 11: {
                const std::string name = steps.Text();
                const std::string shader = steps.Text();
                void* render = CSharp_new_RenderSchemes_Render__SWIG_1(
                    steps.Byte() & 1 ? const_cast<char*>(name.c_str()) : nullptr, const_cast<char*>(shader.c_str()),
                    const_cast<char*>(shader.c_str()), steps.Byte() & 1 ? nullptr : const_cast<char*>(""));
                QvFuzz::FreeHostString(CSharp_RenderSchemes_Render_GetName(render));
                CSharp_delete_RenderSchemes_Render(render);
                void* directory = CSharp_new_ZipReader_Directory();
                CSharp_ZipReader_Directory_m_files_set(directory, steps.Byte() & 1 ? CSharp_ZipReader_Directory_m_files_get(directory) : nullptr);
                CSharp_delete_ZipReader_Directory(directory);
                CSharp_delete_found_goal(CSharp_new_found_goal());
                break;
            }
        }
    }
    CSharp_delete_PDBManager(molecules);
    CSharp_delete_ROIManager(regions);
    CSharp_delete_KeyFrameManager(keyFrames);
    CSharp_delete_CaptureManager(capture);
    // Off the frame thread: refused, no object.
    CSharp_delete_AvatarManager(CSharp_new_AvatarManager(core));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::RegisterHostCallbacks();
    if (size == 0) return 0;
    Steps steps(data + 1, size - 1);
    if (data[0] & 1)
        DriveRoom(steps);
    else
        DriveOwnedObjects(steps);
    return 0;
}
