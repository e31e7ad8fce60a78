#pragma once
// The one entry of the Python module (pythonmodule/): a table of plain functions, so that the
// engine never includes Python's or numpy's headers and never maps libpython until a
// conversion is asked for. Rasters cross as views of their padded bytes.
#include <cstddef>
#include <cstdint>

extern "C" {

// A raster's bytes as the engine lays them out: scan lines of `scanLine` bytes (x voxels,
// padded to 4 bytes), y fastest, then z.
struct QvPyRasterView {
    int32_t type;
    int32_t x, y, z;
    uint64_t scanLine;
    const unsigned char* data;
    uint64_t size;
};

// Makes a zeroed raster of that type and size for the module to fill; null when it cannot.
// Writes the raster's scan-line size.
typedef unsigned char* (*QvPyAllocate)(void* context, int32_t type, int32_t x, int32_t y, int32_t z,
                                       uint64_t* scanLine);

struct QvPyTable {
    // Starts the interpreter unless it runs; it then stays running for the process, so that
    // no array the bridge made outlives it. 0 when it runs.
    int (*ensureInterpreter)(void);
    // 1 once numpy's interface is there (imported at the first call only).
    int (*importNumpy)(void);
    // The module `logger`, installed as sys.stdout and sys.stderr (a new reference).
    void* (*initLogger)(void);
    // A new numpy array (a new reference) or null, with the reason in `why`.
    void* (*rasterToArray)(const QvPyRasterView* raster, int withChannelAxis, char* why, size_t whyLength);
    // 0 when the array was copied into a raster made by `allocate`; otherwise the reason, and 2
    // when the object is no numpy array at all.
    int (*arrayToRaster)(void* array, QvPyAllocate allocate, void* context, char* why, size_t whyLength);
    // Appends `folder` to sys.path.
    int (*appendToPath)(const char* folder);
    // The text that `logger.write` gathered, in order.
    const char* (*capturedOutput)(size_t* size);
};

#define QV_PYTHON_ENTRY "QvPythonBridgeTable"
const QvPyTable* QvPythonBridgeTable(void);
}
