// The extension module `_pyqvistor`: a Python process that imports it reaches the engine's
// data access (readers, filters, rasters, projects, conversion, the volume library, paths,
// numpy exchange) and a client of a running engine's message channel, through flat entries
// over pointer objects. Built for Python's version-stable interface; the interpreter is the
// importing process's own. The proxy classes over the entries are pyqvistor.py, made at build.
#include <cstdint>

#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

// The integer constants, group by group in their numbering.
struct Constant {
    // Points at a string literal, which lives as long as the program, so records can be copied
    // freely and nothing has to be released.
    const char* name;
    // PyModule_AddIntConstant takes a long. The largest value below, 0x7FFF0000, still fits where
    // long has 32 bits.
    long value;
};

std::vector<Constant> Constants() {
    std::vector<Constant> constants;
    // Gives consecutive values from first, which is a by-value parameter and so starts afresh for
    // each group. The list starting with UINT8 at 0 yields UINT8 = 0, UINT16 = 1, UINT32 = 2,
    // HALF_FLOAT = 3 and FLOAT = 4. Position is the value: a name inserted in the middle renumbers
    // those after it.
    auto counted = [&](std::initializer_list<const char*> names, long first) {
        for (const char* name : names) constants.push_back({name, first++});
    };
    counted({"TYPE_AE", "TYPE_AS", "TYPE_AT", "TYPE_CS", "TYPE_DA", "TYPE_DS", "TYPE_DT",
             "TYPE_FL", "TYPE_FD", "TYPE_IS", "TYPE_LO", "TYPE_LT", "TYPE_OB", "TYPE_OW",
             "TYPE_OF", "TYPE_PN", "TYPE_SH", "TYPE_SL", "TYPE_SQ", "TYPE_SS", "TYPE_ST",
             "TYPE_TM", "TYPE_UI", "TYPE_UL", "TYPE_US", "TYPE_UT", "TYPE_UN", "TYPE_Implicit"},
            0);
    counted({"DirectoryDescription_Invalid", "DirectoryDescription_Imaris", "DirectoryDescription_DICOM",
             "DirectoryDescription_TIFF", "DirectoryDescription_PNG", "DirectoryDescription_JPEG",
             "DirectoryDescription_BMP", "DirectoryDescription_VSI", "DirectoryDescription_OIR",
             "DirectoryDescription_ND2", "DirectoryDescription_CZI", "DirectoryDescription_LIF",
             "DirectoryDescription_Null"},
            0);
    counted({"LibraryEntry_DENSE", "LibraryEntry_SPARSE"}, 0);
    counted({"MAX_KEY"}, 1024);
    counted({"UINT8", "UINT16", "UINT32", "HALF_FLOAT", "FLOAT"}, 0);
    // Starts at 1 so that the value equals the number of channels, as in ThreeChannels = 3.
    counted({"SingleChannel", "TwoChannels", "ThreeChannels", "FourChannels"}, 1);
    counted({"IO_VERSION"}, 2);
    counted({"IO_VERSION_MASK"}, 0xFFFF);
    // Covers bits 16 to 30, while the version mask covers bits 0 to 15, so the two never overlap.
    // For 0x00010002 the version part is 2 and the flags part is 0x00010000.
    counted({"IO_FLAGS_MASK"}, 0x7FFF0000);
    counted({"IO_INDEX_TABLE_DONE"}, 0x58444E49);  // "INDX" little-endian
    counted({"IO_MAGIC_INT_MASK"}, 0x5EDA8A6D);
    counted({"IO_MAGIC_INT"}, 0x73697671);  // "qvis" little-endian
    counted({"PS_INVALID", "PS_PROJECTFILE_WAS_CREATED_BY_NEWER_VERSION_OF_QVISTOR", "PS_CONVERSION_WAS_INTERRUPTED",
             "PS_CONVERTING", "PS_CONVERSION_DONE", "PS_VALID"},
            0);
    counted({"CoordinateFrame_Center", "CoordinateFrame_BottomLeft"}, 0);
    counted({"CoordinateFrame_Voxels", "CoordinateFrame_PhysicalUnits"}, 0);
    // Integer formats come first, three sizes per channel count: Raster_RGB16 is 3 * 2 + 1 = 7.
    // The float formats follow from 12 and the half floats from 16, one per channel count, so
    // Raster_RGHF is 17.
    counted({"Raster_R8",    "Raster_R16",    "Raster_R32",    "Raster_RG8",   "Raster_RG16",
             "Raster_RG32",  "Raster_RGB8",   "Raster_RGB16",  "Raster_RGB32", "Raster_RGBA8",
             "Raster_RGBA16", "Raster_RGBA32", "Raster_RF",    "Raster_RGF",   "Raster_RGBF",
             "Raster_RGBAF", "Raster_RHF",    "Raster_RGHF",   "Raster_RGBHF", "Raster_RGBAHF"},
            0);
    counted({"IFile_FILE_READ", "IFile_FILE_WRITE", "IFile_FILE_APPEND", "IFile_FILE_APPEND_PLUS",
             "IFile_FILE_READ_UPDATE", "IFile_FILE_WRITE_UPDATE", "IFile_FILE_APPEND_UPDATE"},
            0);
    counted({"Location_Resources", "Location_RoamingAppData", "Location_LocalAppData", "Location_UserPictures",
             "Location_UserVideos", "Location_ProgramData", "Location_ProgramFiles", "Location_Documents",
             "Location_Temp", "Location_WorkingDir", "Location_UserMusic"},
            0);
    counted({"SHARED_PTR_DISOWN"}, 0);
    return constants;
}

PyObject* JoinAtExit(PyObject*, PyObject*) {
    // The waits below can depend on threads that need the interpreter lock to get on. Keeping it
    // here could leave both sides waiting forever.
    PyThreadState* released = PyEval_SaveThread();
    // Conversions end first, so that the project files are finished after their writing is over.
    // FinishDriverOutputs comes last, for projects that only a driver still holds.
    JoinJobs();
    FinishProjects();
    FinishDriverOutputs();
    PyEval_RestoreThread(released);
    Py_RETURN_NONE;
}

// Static because the function object made from it keeps a pointer to this record, not a copy.
PyMethodDef s_joinAtExit = {"_join_jobs", &JoinAtExit, METH_NOARGS, nullptr};

// Conversions scripts started run on engine threads: the interpreter waits for them at exit.
bool RegisterJoinAtExit() {
    PyObject* atexit = PyImport_ImportModule("atexit");
    if (!atexit) return false;
    PyObject* join = PyCFunction_New(&s_joinAtExit, nullptr);
    // atexit keeps its own reference to the function, so the local ones can go afterwards.
    // Handlers run last registered first, so those a script registers after the import run before
    // this one.
    PyObject* done = join ? PyObject_CallMethod(atexit, "register", "O", join) : nullptr;
    Py_XDECREF(done);
    Py_XDECREF(join);
    Py_DECREF(atexit);
    // Only the pointer is compared, so the earlier release does not matter. On false the Python
    // exception is still set for the module's init to report.
    return done != nullptr;
}

// Built once, on first use, and never deleted: Python's function objects point into these records
// for as long as they exist.
Table& Entries() {
    static Table* s_table = [] {
        auto* table = new Table();
        AddVectorEntries(*table);
        AddRasterEntries(*table);
        AddBridgeEntries(*table);
        AddReaderEntries(*table);
        AddFormatReaderEntries(*table);
        AddSeriesEntries(*table);
        AddProjectEntries(*table);
        AddProjectTypeEntries(*table);
        AddProjectMemberEntries(*table);
        AddConversionEntries(*table);
        AddLibraryEntries(*table);
        AddDialerEntries(*table);
        AddPathEntries(*table);
        AddFileEntries(*table);
        AddContainerEntries(*table);
        // Python reads the table up to the first null name, so this must stay the last record.
        // Nothing may be added later either, since growing the vector could move records already
        // handed out.
        table->push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
        return table;
    }();
    return *s_table;
}

// The -1 says the module keeps its state in globals. The method slot is null here because the
// table is only built at run time.
PyModuleDef s_module = {PyModuleDef_HEAD_INIT, "_pyqvistor", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMethodDef* MethodTable() { return Entries().data(); }

}  // namespace PyExtension

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__pyqvistor() {
    // Must precede PyModule_Create, which reads the methods from the definition.
    PyExtension::s_module.m_methods = PyExtension::MethodTable();
    PyObject* module = PyModule_Create(&PyExtension::s_module);
    if (!module) return nullptr;
    bool made = PyExtension::CreatePointerObjectType() && PyExtension::RegisterJoinAtExit();
    for (const auto& constant : PyExtension::Constants()) {
        if (!made) break;
        // Returns 0 on success; the first failure ends the loop with the Python exception set, and
        // returning null then makes the import raise it.
        made = PyModule_AddIntConstant(module, constant.name, constant.value) == 0;
    }
    if (!made) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
