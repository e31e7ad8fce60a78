// A program that links the engine but not Python converts a raster to a numpy array and back:
// the bridge must bring the interpreter itself, and numpy's own extension modules must find
// its names. Exit 0 when the voxels came back as they went.
#include <cstdio>
#include <cstring>

#include "voxels/raster.h"
#include "pythonbridge/pythonbridge.h"

int main() {
    Raster raster = Raster::ConstructEmpty(Raster::RGB16, glm::ivec3(5, 3, 2));
    unsigned char* bytes = raster.GetBuffer().get();
    for (uint64_t i = 0; i < raster.GetDataSize(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    std::string why;
    PyObject* array = Pyqvistor::MakeNumpyArray(raster, true, &why);
    if (!array) {
        std::printf("no array: %s\n", why.c_str());
        return 1;
    }
    Raster back;
    if (Pyqvistor::ReadNumpyArray(array, back, &why) != Pyqvistor::ArrayReading::Read) {
        std::printf("no raster: %s\n", why.c_str());
        return 1;
    }
    // Rows of 5 RGB16 voxels are 30 bytes, padded to 32 in both rasters.
    if (back.GetSize() != raster.GetSize() || back.GetDataType() != Raster::RGB16 ||
        back.GetDataSize() != raster.GetDataSize()) {
        std::printf("the raster came back with another shape\n");
        return 1;
    }
    for (int row = 0; row < 3 * 2; ++row)
        if (std::memcmp(back.GetBuffer().get() + row * 32, bytes + row * 32, 30) != 0) {
            std::printf("row %d came back changed\n", row);
            return 1;
        }
    std::printf("PASSED\n");
    return 0;
}
