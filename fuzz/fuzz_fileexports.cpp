// The file and raster exports as a careless host drives them: the input is a file that the
// exports read as typed values, strings and LZ4 payloads (stored lengths are hostile), and
// the same bytes choose raster calls with coordinates at the edges of int (scan lines, boxes,
// types changed under a raster). Raster sizes stay small or invalid: a host may rightly ask
// for a raster of gigabytes.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzhost.h"
#include "fuzzsupport.h"
#include "qvistorexports.h"

namespace {

// Calls reads one handle to choose each call and its arguments, while FileStep reads values from
// another handle over the same bytes. RasterStep works on one current raster carried from step to
// step, so what one step leaves in it is the input of the next. Strings that the exports return
// are released here.
void Free(const char* text) { QvFuzz::FreeHostString(text); }

class Calls {
public:
    explicit Calls(void* file) : m_file(file) {}
    bool More() { return CSharp_FileHandle_Tell(m_file) < CSharp_FileHandle_GetSize(m_file); }
    // The value starts at zero, so a read that stores nothing gives 0. The cast matters: a stored
    // 0xff arrives as -1, and without the cast a later % 8 could be negative.
    uint8_t Byte() {
        int8_t value = 0;
        CSharp_FileHandle_ReadByte(m_file, &value);
        return static_cast<uint8_t>(value);
    }
    int Coordinate() {
        switch (Byte() % 8) {
            case 0: return -1;
            case 1: return INT_MAX;
            case 2: return INT_MIN;
            case 3: {
                int32_t value = 0;
                CSharp_FileHandle_ReadInt(m_file, &value);
                return value;
            }
            default: return Byte() % 24;
        }
    }
    // Leaves out INT_MAX and raw 32-bit values, so a raster built from these extents has at most
    // 23 * 23 * 23 = 12167 voxels.
    int Extent() {
        switch (Byte() % 8) {
            case 0: return -1;
            case 1: return INT_MIN;
            default: return Byte() % 24;
        }
    }
    void* Vector(bool extent) {
        // Separate statements fix the order of the reads, which C++ leaves open for function
        // arguments. The caller must delete the vector returned.
        const int x = extent ? Extent() : Coordinate();
        const int y = extent ? Extent() : Coordinate();
        const int z = extent ? Extent() : Coordinate();
        return CSharp_new_ivec3(x, y, z);
    }

private:
    void* m_file;
};

void Take(void* raster) { CSharp_delete_Raster(raster); }

// The raster is taken by reference because cases 0 and 11 replace it. Other cases use it in place
// or delete their results at once.
void RasterStep(Calls& calls, void*& raster) {
    switch (calls.Byte() % 12) {
        case 0: {
            void* size = calls.Vector(true);
            // The type number runs from -1 to 20. If null comes back, the current raster is kept.
            void* made = CSharp_Raster_ConstructEmpty__SWIG_0(calls.Byte() % 22 - 1, size);
            CSharp_delete_ivec3(size);
            if (made) {
                Take(raster);
                raster = made;
            }
            break;
        }
        case 1: {
            const int y = calls.Coordinate(), z = calls.Coordinate();
            auto* line = static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_0(raster, y, z, calls.Byte() & 1));
            // An address given is inside the raster: its whole line can be written.
            if (line) std::memset(line, 0x5a, CSharp_Raster_GetScanLineSize(raster));
            break;
        }
        case 2: {
            void* from = calls.Vector(false);
            void* to = calls.Vector(false);
            CSharp_GetMaxValue(raster, from, to);
            CSharp_delete_ivec3(from);
            CSharp_delete_ivec3(to);
            break;
        }
        case 3: {
            void* offset = calls.Vector(false);
            void* size = calls.Vector(true);
            // Crop runs before Clear touches the same region, and its result is a raster of its
            // own that has to be deleted.
            Take(CSharp_Raster_Crop(raster, offset, size));
            CSharp_Raster_Clear(raster, offset, size);
            CSharp_delete_ivec3(offset);
            CSharp_delete_ivec3(size);
            break;
        }
        case 4: {
            void* offset = calls.Vector(false);
            // Source and target are the same raster, so the regions can overlap: an offset of (1,
            // 0, 0) lays it over itself one voxel along x.
            CSharp_Raster_Place(raster, raster, offset);
            CSharp_delete_ivec3(offset);
            break;
        }
        case 5: CSharp_Raster_SetDataType(raster, calls.Byte() % 22 - 1); break;
        case 6: {
            Take(CSharp_Raster_ConvertTo8Bit(raster));
            Take(CSharp_Raster_ExtractChannel(raster, calls.Coordinate()));
            Take(CSharp_Raster_ConvertToR16Bit(raster, calls.Coordinate()));
            Take(CSharp_Raster_Inverse(raster));
            break;
        }
        case 7: {
            void* edge = calls.Vector(false);
            Take(CSharp_Raster_DownSample2X__SWIG_0(raster, edge, calls.Byte() & 1));
            CSharp_delete_ivec3(edge);
            break;
        }
        case 8: {
            void* size = calls.Vector(true);
            Take(CSharp_Raster_Resize__SWIG_1(raster, size));
            void* offset = calls.Vector(false);
            CSharp_Raster_PlaceResized(raster, raster, offset, size);
            CSharp_delete_ivec3(offset);
            CSharp_delete_ivec3(size);
            break;
        }
        case 9: {
            void* png = CSharp_Raster2PNG(raster);
            if (png) CSharp_delete_ByteVector(png);
            void* jpeg = CSharp_Raster2JPEG(raster, calls.Coordinate());
            if (jpeg) CSharp_delete_ByteVector(jpeg);
            break;
        }
        case 10: Take(CSharp_Raster_Combine__SWIG_0(raster, raster)); break;
        case 11: {
            // The new raster is built from the old one, so the old one may be deleted only
            // afterwards. If null comes back, a default raster takes its place and later steps
            // still have one to work on.
            void* other = CSharp_Raster_ConstructEmpty__SWIG_1(raster);
            Take(raster);
            raster = other ? other : CSharp_new_Raster();
            break;
        }
    }
}

void FileStep(Calls& calls, void* file) {
    // One piece of storage serves reads of every width up to 8 bytes; the values are not used
    // afterwards.
    union {
        bool b;
        int8_t i8;
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
        float f;
        int64_t i64;
        uint64_t u64;
        double d;
    } value{};
    switch (calls.Byte() % 16) {
        case 0: CSharp_FileHandle_ReadBool(file, &value.b); break;
        case 1: CSharp_FileHandle_ReadInt16(file, &value.i16); break;
        case 2: CSharp_FileHandle_ReadUInt16(file, &value.u16); break;
        case 3: CSharp_FileHandle_ReadInt(file, &value.i32); break;
        case 4: CSharp_FileHandle_ReadUInt(file, &value.u32); break;
        case 5: CSharp_FileHandle_ReadFloat(file, &value.f); break;
        case 6: CSharp_FileHandle_ReadInt64(file, &value.i64); break;
        case 7: CSharp_FileHandle_ReadUInt64(file, &value.u64); break;
        case 8: CSharp_FileHandle_ReadDouble(file, &value.d); break;
        case 9: {
            std::string text;
            CSharp_FileHandle_ReadString(file, &text);
            break;
        }
        case 10: {
            // The expected size is the host's to choose: up to 64 KiB here.
            uint16_t expected = 0;
            // The size comes from the file itself, just ahead of the payload. The block has
            // exactly this many bytes and the same number is passed as the limit, so a write
            // beyond the limit leaves the block. With 0, out.data() may be null.
            CSharp_FileHandle_ReadUInt16(file, &expected);
            std::vector<uint8_t> out(expected);
            unsigned long long done = 0;
            CSharp_FileHandle_ReadCompressed__SWIG_0(file, out.data(), expected, &done);
            break;
        }
        // As unsigned, -1 becomes 4294967295, so negative coordinates seek far beyond a small
        // input.
        case 11: CSharp_FileHandle_Seek(file, static_cast<unsigned>(calls.Coordinate())); break;
        case 12: {
            uint8_t buffer[64];
            unsigned long long done = 0;
            // The remainder is 0 to 64, so a request can fill the buffer but not exceed it.
            CSharp_FileHandle_Read__SWIG_0(file, buffer, calls.Byte() % 65, &done);
            break;
        }
        case 13: Free(CSharp_FileHandle_GetPointerConst(file)); break;
        case 14: Free(CSharp_sha256__SWIG_1(file, static_cast<unsigned>(calls.Coordinate()))); break;
        // Back to the start, so that reads have bytes again after an earlier step reached the end.
        case 15: CSharp_FileHandle_Seek(file, 0); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::RegisterHostCallbacks();

    // The bytes in a heap block of their own size: a read past them is a read past the block.
    std::vector<uint8_t> bytes(data, data + size);
    void* empty = CSharp_new_path("");
    // The memory files refer to the vector's storage, so it must outlive both handles; they are
    // deleted before the function returns.
    void* file = CSharp_new_FileHandle__SWIG_1(CSharp_new_MemoryFileNoCopy(bytes.data(), bytes.size()), empty);
    // A second handle over the same bytes chooses the calls.
    void* program = CSharp_new_FileHandle__SWIG_1(CSharp_new_MemoryFileNoCopy(bytes.data(), bytes.size()), empty);
    CSharp_delete_path(empty);
    Calls calls(program);
    void* raster = CSharp_new_Raster();
    // Each step takes at least one byte from the program handle, whose position FileStep does not
    // move, so the loop ends even if the other handle is rewound again and again.
    for (int step = 0; step < 256 && calls.More(); ++step) {
        if (calls.Byte() & 1)
            FileStep(calls, file);
        else
            RasterStep(calls, raster);
    }
    Take(raster);
    CSharp_delete_FileHandle(program);
    CSharp_delete_FileHandle(file);
    return 0;
}
