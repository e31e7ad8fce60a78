/*
 * Turns engine rasters into numpy arrays and back through a table of plain functions, fetched from
 * a module that is opened once. Towards Python, a raster crosses as a borrowed view of its bytes;
 * in the other direction, the module calls back to have the raster made here and then fills its
 * buffer. The first call that needs Python settles whether the table is there, and later calls
 * share that result. Failures travel as text: the conversions in the namespace hand it to their
 * caller, and the wrappers around them log it and return null or an empty raster.
 */
#include "pythonbridge/pythonbridge.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/lazylibrary.h"
#include "pythonbridge/pythonentry.h"
#include "voxels/projectsampletypes.h"

namespace {

// The static initialiser runs once, so a failure is remembered as null: it is logged a single time
// and not tried again. The detailed cause goes to the log, while `why` receives the same general
// sentence on every failing call.
const QvPyTable* Table(std::string* why = nullptr) {
    static const QvPyTable* s_table = [] {
        std::string reason;
        // The module leaves Python to the process: an interpreter that imported the engine is
        // Python already; anywhere else libpython is opened for it, globally, so that the
        // extension modules Python loads (numpy's) find its names too.
        if (!Platform::ProvideGlobally(QV_PYTHON_LIBRARY, "Py_IsInitialized", &reason)) {
            Print(LogWarning, "Python is not available: %s", reason.c_str());
            return static_cast<const QvPyTable*>(nullptr);
        }
        // Static because the table obtained through it stays in use long after this initialiser
        // has returned.
        static Platform::ModuleEntry s_module(QV_PYTHON_MODULE, QV_PYTHON_ENTRY);
        const auto entry = s_module.As<decltype(&QvPythonBridgeTable)>(&reason);
        if (!entry) {
            Print(LogWarning, "Python is not available: the Python module can not be opened (%s)", reason.c_str());
            return static_cast<const QvPyTable*>(nullptr);
        }
        return entry();
    }();
    if (!s_table && why) *why = "the Python module can not be opened";
    return s_table;
}

// The callback that ReadNumpyArray passes to the module. `context` is the caller's Raster, which
// is replaced here and keeps ownership of the buffer; the module only borrows the returned pointer
// until arrayToRaster returns.
unsigned char* AllocateRaster(void* context, int32_t type, int32_t x, int32_t y, int32_t z, uint64_t* scanLine) {
    Raster& raster = *static_cast<Raster*>(context);
    raster = Raster::ConstructEmpty(Raster::DataType(type), glm::ivec3(x, y, z));
    if (!raster.Valid()) return nullptr;
    *scanLine = raster.GetScanLineSizeAligned();
    return raster.GetBuffer().get();
}

}  // namespace

namespace Pyqvistor {

std::string RunPythonScript(const std::string&, const std::vector<std::string>&) { return ""; }

// For example, a three-channel raster with `withChannelAxis` false gives "the raster has 3
// channels, ...", while with the axis any channel count passes.
std::string ShapeRefusal(const Raster& raster, bool withChannelAxis) {
    if (withChannelAxis) return "";
    ProjectIO::DataType type = ProjectIO::UINT8;
    ProjectIO::Channels channels = ProjectIO::SingleChannel;
    ProjectIO::RasterTypeToDataTypeAndChannel(raster.GetDataType(), type, channels);
    if (channels <= 1) return "";
    return "the raster has " + std::to_string(int(channels)) +
           " channels, and an array without the channel axis (z, y, x) holds one; ask for the channel axis "
           "(z, y, x, channels) or extract one channel first";
}

// The shape is checked before the table is fetched, so a refusal neither opens the module nor
// starts an interpreter.
PyObject* MakeNumpyArray(const Raster& raster, bool withChannelAxis, std::string* why) {
    if (std::string refusal = ShapeRefusal(raster, withChannelAxis); !refusal.empty()) {
        if (why) *why = std::move(refusal);
        return nullptr;
    }
    const QvPyTable* table = Table(why);
    if (!table) return nullptr;
    const glm::ivec3 size = raster.GetSize();
    // The view owns nothing: its data pointer is good only while `raster` keeps its buffer, which
    // covers the call below.
    const QvPyRasterView view{int32_t(raster.GetDataType()), size.x,          size.y,
                              size.z,                        raster.GetScanLineSizeAligned(), raster.GetBuffer().get(),
                              raster.GetDataSize()};
    char reason[256] = {};
    void* array = table->rasterToArray(&view, withChannelAxis ? 1 : 0, reason, sizeof(reason));
    if (!array && why) *why = reason;
    return static_cast<PyObject*>(array);
}

PyObject* GetRasterAsNumpyArray(const Raster& raster, bool withChannelAxis) {
    std::string why;
    PyObject* array = MakeNumpyArray(raster, withChannelAxis, &why);
    if (!array) Print(LogError, "The raster was not converted to a numpy array: %s", why.c_str());
    return array;
}

ArrayReading ReadNumpyArray(PyObject* array, Raster& raster, std::string* why) {
    const QvPyTable* table = Table(why);
    if (!table) return ArrayReading::Refused;
    char reason[256] = {};
    const int result = table->arrayToRaster(array, &AllocateRaster, &raster, reason, sizeof(reason));
    if (result == 0) return ArrayReading::Read;
    // The callback may already have replaced the raster when the module gives up, so it is emptied
    // here and a failed reading leaves no partial result.
    raster = Raster();
    if (why) *why = reason;
    return result == 2 ? ArrayReading::NotAnArray : ArrayReading::Refused;
}

std::string GetCapturedOutput() {
    const QvPyTable* table = Table();
    if (!table) return "";
    size_t size = 0;
    const char* text = table->capturedOutput(&size);
    // Copied by length, because the module's buffer may move when more output is captured.
    return std::string(text, size);
}

// Asking has an effect: it starts the interpreter if none runs. Numpy is not tried here, so a
// conversion can still fail after a true answer.
bool IsAvailable(std::string* why) {
    const QvPyTable* table = Table(why);
    if (!table) return false;
    if (table->ensureInterpreter() != 0) {
        if (why) *why = "the Python interpreter could not be started";
        return false;
    }
    return true;
}

}  // namespace Pyqvistor

PyObject* PyInit_logger() {
    const QvPyTable* table = Table();
    return table ? static_cast<PyObject*>(table->initLogger()) : nullptr;
}

Raster GetRasterFromNumpyArray(PyObject* array) {
    Raster raster;
    std::string why;
    if (Pyqvistor::ReadNumpyArray(array, raster, &why) != Pyqvistor::ArrayReading::Read)
        Print(LogError, "The numpy array was not converted to a raster: %s", why.c_str());
    return raster;
}

void InitSkimage() {
    const QvPyTable* table = Table();
    if (!table) return;
    const std::string folder = KZ::FileSystem::GetAbsolutePath("python", KZ::Location::ProgramFiles).string();
    if (table->appendToPath(folder.c_str()) != 0) Print(LogError, "\"%s\" could not be added to sys.path", folder.c_str());
}

std::string GetPackageVersionString(std::string) { return ""; }

Raster SLIC(const Raster&, const Raster&, const glm::vec3&, float, int) { return Raster(); }

bool ImportNumpy() {
    const QvPyTable* table = Table();
    // The interpreter has to come first, since the module's importNumpy does not start one itself.
    return table && table->ensureInterpreter() == 0 && table->importNumpy() == 1;
}
