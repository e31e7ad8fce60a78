// The engine's Python bridge: the module `logger` that captures what Python prints, and the
// copies between the engine's rasters and numpy arrays. Opened by the engine on first use
// (pythonbridge.cpp); it calls nothing of the engine.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
// Has to precede the numpy header, which reads it to hide the interfaces deprecated since 1.7.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "pythonbridge/pythonentry.h"

namespace {

// Only ever appended to, so CapturedOutput returns the whole text each time.
std::string s_captured;
// Two flags, so that a failed import is told apart from one not yet tried and is not repeated.
bool s_numpyAttempted = false;
bool s_numpyReady = false;

// The raster formats in their numbering: sample kind and channel count.
enum Sample { U8, U16, U32, F32, F16 };
struct Format {
    Sample sample;
    int channels;
};
constexpr int k_formatCount = 20;
// The position in this list is the raster type number that crosses the bridge, so reordering it
// would change the meaning of every view: type 7 is {U16, 3} and type 14 is {F32, 3}.
constexpr Format k_formats[k_formatCount] = {
    {U8, 1},  {U16, 1}, {U32, 1}, {U8, 2},  {U16, 2}, {U32, 2}, {U8, 3},  {U16, 3}, {U32, 3}, {U8, 4},
    {U16, 4}, {U32, 4}, {F32, 1}, {F32, 2}, {F32, 3}, {F32, 4}, {F16, 1}, {F16, 2}, {F16, 3}, {F16, 4},
};

// numpy's element type of a sample kind. The 32-bit samples are uint32: numpy's "unsigned
// long" is 64 bits on this platform.
int NumpyType(Sample sample) {
    switch (sample) {
        case U8: return NPY_UINT8;
        case U16: return NPY_UINT16;
        case U32: return NPY_UINT32;
        case F32: return NPY_FLOAT32;
        case F16: return NPY_FLOAT16;
    }
    return NPY_UINT8;
}

int BytesOf(Sample sample) {
    switch (sample) {
        case U8: return 1;
        case U16:
        case F16: return 2;
        case U32:
        case F32: return 4;
    }
    return 1;
}

// The inverse of k_formats: F32 with 3 channels gives 14. Each sample kind is listed with 1 to 4
// channels, so -1 comes only from a count outside that range.
int RasterType(Sample sample, int channels) {
    for (int t = 0; t < k_formatCount; ++t)
        if (k_formats[t].sample == sample && k_formats[t].channels == channels) return t;
    return -1;
}

// A text longer than the buffer is cut and still terminated; a null or zero-length buffer drops
// it.
void Say(char* why, size_t length, const char* text) {
    if (why && length) std::snprintf(why, length, "%s", text);
}

// The "s" format takes only a str without embedded null characters; for anything else the parser
// has set the exception that the null return raises.
PyObject* LoggerWrite(PyObject*, PyObject* args) {
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
    s_captured += text;
    Py_RETURN_NONE;
}

// Nothing is buffered, but the method must exist because Python calls flush on its standard
// streams.
PyObject* LoggerFlush(PyObject*, PyObject*) { Py_RETURN_NONE; }

PyMethodDef s_loggerMethods[] = {
    {"write", LoggerWrite, METH_VARARGS, "doc for write"},
    {"flush", LoggerFlush, METH_VARARGS, "doc for flush"},
    {nullptr, nullptr, 0, nullptr},
};

// The -1 says that the module keeps its state in globals, here s_captured, rather than per
// interpreter.
PyModuleDef s_loggerModule = {PyModuleDef_HEAD_INIT, "logger", "doc for logger", -1, s_loggerMethods,
                              nullptr, nullptr, nullptr, nullptr};

// The 0 keeps Python from installing its signal handlers, leaving those of the host process in
// place. An interpreter that already runs is used as it is.
int EnsureInterpreter() {
    if (!Py_IsInitialized()) Py_InitializeEx(0);
    return Py_IsInitialized() ? 0 : 1;
}

int ImportNumpy() {
    if (s_numpyAttempted) return s_numpyReady ? 1 : 0;
    s_numpyAttempted = true;
    // Fills the pointer table that the PyArray_ functions are called through, so none of them may
    // be used before this succeeds. The function is called directly because numpy's import_array
    // macro contains a return statement of its own.
    if (_import_array() < 0) {
        PyErr_Print();
        PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
        return 0;
    }
    s_numpyReady = true;
    return 1;
}

// The interpreter and numpy, or the reason there are none.
bool Ready(char* why, size_t length) {
    if (EnsureInterpreter() != 0) {
        Say(why, length, "the Python interpreter could not be started");
        return false;
    }
    if (!ImportNumpy()) {
        Say(why, length, "numpy could not be imported");
        return false;
    }
    return true;
}

// PySys_SetObject takes its own references, so the one from PyModule_Create is left for the
// caller. A further call makes another module object, which still writes to the same text.
void* InitLogger() {
    if (EnsureInterpreter() != 0) return nullptr;
    PyObject* module = PyModule_Create(&s_loggerModule);
    if (!module) return nullptr;
    PySys_SetObject("stdout", module);
    PySys_SetObject("stderr", module);
    return module;
}

void* RasterToArray(const QvPyRasterView* raster, int withChannelAxis, char* why, size_t length) {
    if (!raster || raster->type < 0 || raster->type >= k_formatCount) {
        Say(why, length, "the raster has no known format");
        return nullptr;
    }
    const Format format = k_formats[raster->type];
    // Bytes of one row without padding: 5 voxels of type 6 (U8, 3 channels) take 15, while the
    // padded scan line takes 16.
    const uint64_t line = uint64_t(raster->x) * BytesOf(format.sample) * format.channels;
    // The size is divided rather than the dimensions multiplied, so large values can not overflow;
    // the tests of y and z before it prevent a division by zero. With y = 4, z = 2 and 16-byte
    // scan lines, a size of 128 gives 128 / 2 / 4 = 16 and passes.
    if (raster->x < 0 || raster->y < 0 || raster->z < 0 || raster->scanLine < line ||
        (raster->y && raster->z && raster->size / raster->z / raster->y < raster->scanLine) ||
        (!raster->data && raster->size)) {
        Say(why, length, "the raster's bytes do not cover its size");
        return nullptr;
    }
    // Without the channel axis the array holds one sample a voxel: the bridge asks so only of
    // one-channel rasters.
    if (!withChannelAxis && format.channels != 1) {
        Say(why, length, "an array without the channel axis holds one channel");
        return nullptr;
    }
    if (!Ready(why, length)) return nullptr;
    // Slowest axis first, as numpy's C order expects. With three axes the channel entry is simply
    // not read.
    npy_intp dims[4] = {raster->z, raster->y, raster->x, format.channels};
    PyObject* array = PyArray_SimpleNew(withChannelAxis ? 4 : 3, dims, NumpyType(format.sample));
    if (!array) {
        Say(why, length, "numpy could not make the array");
        return nullptr;
    }
    // Tight rows in the array from the raster's padded scan lines.
    unsigned char* out = static_cast<unsigned char*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)));
    // The array's own byte count bounds the copy, and an empty array copies nothing.
    const uint64_t outBytes = uint64_t(PyArray_NBYTES(reinterpret_cast<PyArrayObject*>(array)));
    uint64_t at = 0;
    for (int z = 0; z < raster->z; ++z)
        for (int y = 0; y < raster->y && at < outBytes; ++y) {
            const uint64_t count = std::min<uint64_t>(line, outBytes - at);
            // The row index is computed in 64 bits, because z * y * scanLine can exceed an int for
            // large volumes.
            std::memcpy(out + at, raster->data + (uint64_t(z) * raster->y + y) * raster->scanLine, count);
            at += count;
        }
    return array;
}

int ArrayToRaster(void* object, QvPyAllocate allocate, void* context, char* why, size_t length) {
    if (!Ready(why, length)) {
        // A failed numpy import leaves a Python exception pending; the failure is reported through
        // `why` and the result instead, so it is cleared.
        PyErr_Clear();
        return 1;
    }
    PyObject* input = static_cast<PyObject*>(object);
    // PyArray_Check itself goes through numpy's pointer table, which is why Ready runs before the
    // object is looked at.
    if (!input || !PyArray_Check(input)) {
        Say(why, length, "the object is not a numpy array");
        return 2;
    }
    PyArrayObject* given = reinterpret_cast<PyArrayObject*>(input);
    const int ndim = PyArray_NDIM(given);
    if (ndim != 3 && ndim != 4) {
        Say(why, length, "the array must have the axes (z, y, x) or (z, y, x, channels)");
        return 1;
    }
    const npy_intp* dims = PyArray_DIMS(given);
    const npy_intp channels = ndim == 4 ? dims[3] : 1;
    if (channels < 1 || channels > 4) {
        Say(why, length, "the array has more than 4 channels (or none)");
        return 1;
    }
    // The largest voxel has 4 channels of 4 bytes, so limiting x to INT_MAX / 16 keeps a row's
    // byte count within an int. The lower bound refuses empty arrays.
    for (int i = 0; i < 3; ++i)
        if (dims[i] < 1 || dims[i] > INT_MAX / 16) {
            Say(why, length, "the array's size does not fit a raster");
            return 1;
        }
    Sample sample;
    switch (PyArray_TYPE(given)) {
        case NPY_UINT8: sample = U8; break;
        case NPY_UINT16: sample = U16; break;
        case NPY_FLOAT32: sample = F32; break;
        case NPY_FLOAT16: sample = F16; break;
        // 64-bit floats are narrowed to the raster's 32-bit floats.
        case NPY_FLOAT64: sample = F32; break;
        default:
            // NPY_UINT32 is one of numpy's integer type numbers of four bytes here.
            if (PyArray_ISUNSIGNED(given) && PyArray_ITEMSIZE(given) == 4) {
                sample = U32;
                break;
            }
            Say(why, length, "the array's element type has no raster format (uint8, uint16, uint32, float16, float32 "
                             "or float64 are taken)");
            return 1;
    }
    // A C-ordered, aligned copy in this machine's byte order when the array is not one already:
    // strided views, swapped bytes and 64-bit floats all arrive here as plain rows.
    PyArrayObject* plain = reinterpret_cast<PyArrayObject*>(
        PyArray_FROM_OTF(input, NumpyType(sample), NPY_ARRAY_IN_ARRAY | NPY_ARRAY_FORCECAST));
    // FORCECAST is what permits the lossy step from 64-bit to 32-bit floats. `plain` is a new
    // reference even when it is the input itself, so each path from here on releases it.
    if (!plain) {
        PyErr_Clear();
        Say(why, length, "the array could not be read as plain rows");
        return 1;
    }
    const int x = int(dims[2]), y = int(dims[1]), z = int(dims[0]);
    uint64_t scanLine = 0;
    unsigned char* out = allocate(context, RasterType(sample, int(channels)), x, y, z, &scanLine);
    const uint64_t line = uint64_t(x) * BytesOf(sample) * uint64_t(channels);
    // Rows are written scanLine bytes apart, so a shorter scan line would make them overlap and
    // run past the end.
    if (!out || scanLine < line) {
        Py_DECREF(plain);
        Say(why, length, "no raster of the array's size could be made");
        return 1;
    }
    const unsigned char* in = static_cast<const unsigned char*>(PyArray_DATA(plain));
    // Source rows are tight and target rows padded: for 5 voxels of three U8 channels and y = 4,
    // row k = 1, j = 2 is number 6, read at byte 90 and written at byte 96. Padding bytes are not
    // touched.
    for (int k = 0; k < z; ++k)
        for (int j = 0; j < y; ++j)
            std::memcpy(out + (uint64_t(k) * y + j) * scanLine, in + (uint64_t(k) * y + j) * line, line);
    Py_DECREF(plain);
    return 0;
}

int AppendToPath(const char* folder) {
    if (EnsureInterpreter() != 0 || !folder) return 1;
    PyObject* sys = PyImport_ImportModule("sys");
    if (!sys) return 1;
    PyObject* path = PyObject_GetAttrString(sys, "path");
    PyObject* entry = PyUnicode_DecodeFSDefault(folder);
    // PyList_Append takes its own reference, so `entry` is released below whether or not it was
    // added. Either pointer may be null here, hence the XDECREF calls.
    const int result = path && entry && PyList_Check(path) ? PyList_Append(path, entry) : -1;
    Py_XDECREF(entry);
    Py_XDECREF(path);
    Py_DECREF(sys);
    if (result != 0) PyErr_Clear();
    return result == 0 ? 0 : 1;
}

// The pointer refers to s_captured itself and is good only until the next write, so callers copy
// the text at once.
const char* CapturedOutput(size_t* size) {
    if (size) *size = s_captured.size();
    return s_captured.c_str();
}

// Filled by position, so the order must match QvPyTable. The first two entries have the same
// signature, and swapping them would still compile.
const QvPyTable s_table = {&EnsureInterpreter, &ImportNumpy,   &InitLogger,     &RasterToArray,
                           &ArrayToRaster,     &AppendToPath,  &CapturedOutput};

}  // namespace

// Looked up by name at run time, so it needs the unmangled C name given by QV_PYTHON_ENTRY and
// default visibility.
extern "C" __attribute__((visibility("default"))) const QvPyTable* QvPythonBridgeTable(void) { return &s_table; }
