// The extension module `_pyqvistor`: a Python process that imports it reaches the engine's Python
// bridge (rasters to and from numpy arrays, the program's Python folder, the fixed placeholders)
// and the voxel buffers they work on, through flat entries over pointer objects. Built for
// Python's version-stable interface; the interpreter is the importing process's own.
#include <exception>
#include <new>
#include <string>
#include <type_traits>

#include "foundation/voxels/raster.h"
#include "pythonbridge/extension/pointerobject.h"
#include "pythonbridge/pythonbridge.h"

namespace {

using PyExtension::Argument;

// Each destroy function must delete exactly the type that NewCopy allocated, since the pointer
// object knows the address as a plain void pointer.
void DestroyRaster(void* address) { delete static_cast<Raster*>(address); }
void DestroyIvec3(void* address) { delete static_cast<glm::ivec3*>(address); }
void DestroyVec3(void* address) { delete static_cast<glm::vec3*>(address); }

// Pointer objects keep the address of these descriptors and are matched by it, so each type has
// one descriptor that lives as long as the process. A second descriptor with the same name would
// count as another type.
const PyExtension::PointerType k_rasterType = {"Raster *", &DestroyRaster};
const PyExtension::PointerType k_ivec3Type = {"glm::ivec3 *", &DestroyIvec3};
const PyExtension::PointerType k_vec3Type = {"glm::vec3 *", &DestroyVec3};

// Engine failures that throw reach Python as exceptions, never through the interpreter.
template <class Body>
PyObject* Guarded(Body body) {
    // A C++ exception must not unwind through the interpreter's C frames. The bad_alloc handler
    // stands first because it is itself a std::exception and would otherwise become a RuntimeError
    // instead of a MemoryError.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
}

// The reference is borrowed from the argument tuple, so entries do not release it. The tuple
// outlives the call, which also keeps alive the engine objects that its items hold.
PyObject* ArgumentsOf(PyObject* args, Py_ssize_t index) { return PyTuple_GetItem(args, index); }

// Raster

PyObject* NewRaster(PyObject*, PyObject*) {
    // The empty raster is copied to the heap and owned by Python.
    return Guarded([] { return PyExtension::NewCopy(Raster(), k_rasterType); });
}

// Destroys the raster at once rather than when Python drops the last reference. The Python object
// stays, and using it afterwards raises ValueError.
PyObject* DeleteRaster(PyObject*, PyObject* object) {
    if (!PyExtension::Delete(object, k_rasterType, "delete_Raster")) return nullptr;
    Py_RETURN_NONE;
}

// Null means that the Python error is already set, so the entries return null without raising
// anything themselves. The pointer is borrowed from `object` and must not be deleted.
const Raster* RasterArgument(PyObject* object, const char* entry, int position = 1) {
    return PyExtension::ObjectOf<Raster>(object, k_rasterType, Argument{entry, position, "Raster const &"});
}

// One entry serves two C++ forms: one argument is a model raster, two are a data type and a size.
PyObject* RasterConstructEmpty(PyObject*, PyObject* args) {
    const Py_ssize_t count = PyTuple_Size(args);
    return Guarded([&]() -> PyObject* {
        if (count == 1) {
            const Raster* model = RasterArgument(ArgumentsOf(args, 0), "Raster_ConstructEmpty");
            return model ? PyExtension::NewCopy(Raster::ConstructEmpty(*model), k_rasterType) : nullptr;
        }
        // Testing the kind of the first argument picks the form. Two arguments that start with
        // something other than an int fall through to the list of prototypes, while a bad second
        // argument gets an error that names its position.
        if (count == 2 && PyLong_Check(ArgumentsOf(args, 0))) {
            int type = 0;
            if (!PyExtension::IntOf(ArgumentsOf(args, 0), Argument{"Raster_ConstructEmpty", 1, "Raster::DataType"},
                                    &type))
                return nullptr;
            // A tuple such as (4, 4, 4) is not accepted as the size; it has to be an ivec3 object.
            const glm::ivec3* size = PyExtension::ObjectOf<glm::ivec3>(
                ArgumentsOf(args, 1), k_ivec3Type, Argument{"Raster_ConstructEmpty", 2, "glm::ivec3 const &"});
            if (!size) return nullptr;
            return PyExtension::NewCopy(Raster::ConstructEmpty(Raster::DataType(type), *size), k_rasterType);
        }
        return PyExtension::NoMatchingForm("Raster_ConstructEmpty",
                                           "    Raster::ConstructEmpty(Raster::DataType,glm::ivec3 const &)\n"
                                           "    Raster::ConstructEmpty(Raster const &)\n");
    });
}

PyObject* RasterValid(PyObject*, PyObject* object) {
    // For None, a wrong type or a deleted raster the error is already set, and the null result
    // passes it on.
    const Raster* raster = RasterArgument(object, "Raster_Valid");
    return raster ? PyBool_FromLong(raster->Valid() ? 1 : 0) : nullptr;
}

PyObject* RasterGetSize(PyObject*, PyObject* object) {
    const Raster* raster = RasterArgument(object, "Raster_GetSize");
    // The script gets its own copy of the size, so setting a component on it does not resize the
    // raster.
    return raster ? Guarded([&] { return PyExtension::NewCopy(raster->GetSize(), k_ivec3Type); }) : nullptr;
}

PyObject* RasterGetDataType(PyObject*, PyObject* object) {
    const Raster* raster = RasterArgument(object, "Raster_GetDataType");
    // The number matches the module's Raster_ constants, which scripts can compare it with.
    return raster ? PyLong_FromLong(long(raster->GetDataType())) : nullptr;
}

PyObject* RasterGetDataSize(PyObject*, PyObject* object) {
    const Raster* raster = RasterArgument(object, "Raster_GetDataSize");
    // Converted as unsigned 64-bit, so that sizes above 4 GiB arrive whole.
    return raster ? PyLong_FromUnsignedLongLong(raster->GetDataSize()) : nullptr;
}

// Vectors: built from all their components, each a data member.

template <class Vector, class Component>
bool ComponentOf(PyObject* object, const Argument& where, Component* value) {
    // The branch is chosen at compile time, because the `value` pointer fits just one of the two
    // conversions.
    if constexpr (std::is_same_v<Component, int>)
        return PyExtension::IntOf(object, where, value);
    else
        return PyExtension::FloatOf(object, where, value);
}

// Takes exactly three components and stops at the first bad one: new_vec3(1, 2, "a") raises a
// TypeError for argument 3. Ints are accepted for a vec3, but floats are not for an ivec3.
template <class Vector, class Component>
PyObject* NewVector(PyObject* args, const PyExtension::PointerType& type, const char* entry, const char* declared,
                    const char* prototype) {
    if (PyTuple_Size(args) != 3) return PyExtension::NoMatchingForm(entry, prototype);
    // Its components may start out indeterminate, so the vector is copied only after all three
    // were read.
    Vector vector;
    for (int i = 0; i < 3; ++i)
        if (!ComponentOf<Vector>(ArgumentsOf(args, i), Argument{entry, i + 1, declared}, &vector[i])) return nullptr;
    // Only the heap copy can throw here; the conversions above report through Python errors.
    return Guarded([&] { return PyExtension::NewCopy(vector, type); });
}

PyObject* NewIvec3(PyObject*, PyObject* args) {
    // The text "int" is what error messages show as the declared type and has to match the
    // component type in the template arguments.
    return NewVector<glm::ivec3, int>(args, k_ivec3Type, "new_ivec3", "int", "    glm::ivec3::ivec3(int,int,int)\n");
}

PyObject* NewVec3(PyObject*, PyObject* args) {
    return NewVector<glm::vec3, float>(args, k_vec3Type, "new_vec3", "float",
                                       "    glm::vec3::vec3(float,float,float)\n");
}

// The vector counterparts of DeleteRaster: each checks the object against its own type, so passing
// a vec3 to delete_ivec3 raises TypeError and destroys nothing.
PyObject* DeleteIvec3(PyObject*, PyObject* object) {
    if (!PyExtension::Delete(object, k_ivec3Type, "delete_ivec3")) return nullptr;
    Py_RETURN_NONE;
}

PyObject* DeleteVec3(PyObject*, PyObject* object) {
    if (!PyExtension::Delete(object, k_vec3Type, "delete_vec3")) return nullptr;
    Py_RETURN_NONE;
}

// The get and set entries of component `Index` of a vector type.
template <class Vector, int Index>
struct Member {
    // Must return the shared descriptor by reference, since the type check compares addresses and
    // a copy would match nothing.
    static const PyExtension::PointerType& Type() {
        if constexpr (std::is_same_v<Vector, glm::ivec3>)
            return k_ivec3Type;
        else
            return k_vec3Type;
    }
    // Builds the entry's name for error messages from the template arguments. For a vec3 with
    // Index 1 and "_set", "xyz"[1] is 'y' and the result is "vec3_y_set". The names in the method
    // table are written out separately and have to agree.
    static std::string Entry(const char* access) {
        return std::string(std::is_same_v<Vector, glm::ivec3> ? "ivec3_" : "vec3_") + "xyz"[Index] + access;
    }
    static PyObject* Get(PyObject*, PyObject* object) {
        // Kept in a local variable because Argument stores just the character pointer, which must
        // stay valid until the error text is formatted.
        const std::string entry = Entry("_get");
        const Vector* vector = PyExtension::ObjectOf<Vector>(object, Type(), Argument{entry.c_str(), 1, Type().name});
        if (!vector) return nullptr;
        if constexpr (std::is_same_v<Vector, glm::ivec3>)
            return PyLong_FromLong((*vector)[Index]);
        else
            return PyFloat_FromDouble((*vector)[Index]);
    }
    // Changes the engine's vector in place, so every Python object that refers to the same vector
    // sees the new value.
    static PyObject* Set(PyObject*, PyObject* args) {
        const std::string entry = Entry("_set");
        if (PyTuple_Size(args) != 2)
            return PyExtension::NoMatchingForm(entry.c_str(), std::is_same_v<Vector, glm::ivec3> ? "    (glm::ivec3 *,int)\n"
                                                                                               : "    (glm::vec3 *,float)\n");
        Vector* vector =
            PyExtension::ObjectOf<Vector>(ArgumentsOf(args, 0), Type(), Argument{entry.c_str(), 1, Type().name});
        if (!vector) return nullptr;
        // The component is converted into a local first, so a value of the wrong kind or out of
        // range leaves the vector as it was.
        typename Vector::value_type value{};
        const char* declared = std::is_same_v<Vector, glm::ivec3> ? "int" : "float";
        if (!ComponentOf<Vector>(ArgumentsOf(args, 1), Argument{entry.c_str(), 2, declared}, &value)) return nullptr;
        (*vector)[Index] = value;
        Py_RETURN_NONE;
    }
};

// The bridge's functions.

PyObject* GetRasterAsNumpyArray(PyObject*, PyObject* args) {
    // The count is checked before any item is read, so the tuple accesses below stay within
    // bounds.
    const Py_ssize_t count = PyTuple_Size(args);
    if (count != 1 && count != 2)
        return PyExtension::NoMatchingForm("GetRasterAsNumpyArray",
                                           "    Pyqvistor::GetRasterAsNumpyArray(Raster const &,bool)\n"
                                           "    Pyqvistor::GetRasterAsNumpyArray(Raster const &)\n");
    const Raster* raster = RasterArgument(ArgumentsOf(args, 0), "GetRasterAsNumpyArray");
    if (!raster) return nullptr;
    // The default for the form with one argument. The second argument has to be a real bool; 0 or
    // 1 raises TypeError.
    bool withChannelAxis = true;
    if (count == 2 &&
        !PyExtension::BoolOf(ArgumentsOf(args, 1), Argument{"GetRasterAsNumpyArray", 2, "bool"}, &withChannelAxis))
        return nullptr;
    return Guarded([&]() -> PyObject* {
        std::string why;
        PyObject* array = Pyqvistor::MakeNumpyArray(*raster, withChannelAxis, &why);
        // The bridge reports a failure as null with a reason in `why`, and this turns it into the
        // exception the script sees. The array is passed on as it came, with its reference going
        // to the caller.
        if (!array) PyErr_Format(PyExc_RuntimeError, "the raster was not converted to a numpy array: %s", why.c_str());
        return array;
    });
}

// Takes any Python object and leaves it to the bridge to decide whether it is an array. The raster
// is filled on the stack and copied to the heap only when the reading succeeded, so a failure
// leaves nothing to free.
PyObject* GetRasterFromNumpyArray(PyObject*, PyObject* object) {
    return Guarded([&]() -> PyObject* {
        Raster raster;
        std::string why;
        // The two failures are kept apart for scripts: something that is not an array is a
        // TypeError, while an array the bridge will not convert leaves the switch and becomes the
        // ValueError below.
        switch (Pyqvistor::ReadNumpyArray(object, raster, &why)) {
            case Pyqvistor::ArrayReading::Read: return PyExtension::NewCopy(raster, k_rasterType);
            case Pyqvistor::ArrayReading::NotAnArray:
                PyErr_Format(PyExc_TypeError, "in method 'GetRasterFromNumpyArray', argument 1: %s", why.c_str());
                return nullptr;
            case Pyqvistor::ArrayReading::Refused: break;
        }
        PyErr_Format(PyExc_ValueError, "the numpy array was not converted to a raster: %s", why.c_str());
        return nullptr;
    });
}

PyObject* Slic(PyObject*, PyObject* args) {
    if (PyTuple_Size(args) != 5)
        return PyExtension::NoMatchingForm("SLIC", "    SLIC(Raster const &,Raster const &,glm::vec3 const &,float,int)\n");
    // Each argument is examined only if the one before it was accepted. Going on after a failure
    // would run Python calls with an error already set and could replace the first message with a
    // later one.
    const Raster* image = RasterArgument(ArgumentsOf(args, 0), "SLIC", 1);
    const Raster* mask = image ? RasterArgument(ArgumentsOf(args, 1), "SLIC", 2) : nullptr;
    const glm::vec3* spacing =
        mask ? PyExtension::ObjectOf<glm::vec3>(ArgumentsOf(args, 2), k_vec3Type, Argument{"SLIC", 3, "glm::vec3 const &"})
             : nullptr;
    float compactness = 0;
    int segments = 0;
    // A null spacing stands for a failure in any of the first three arguments, so this one test
    // covers them all. The numbers are then read in order, and the first failure ends the call.
    if (!spacing || !PyExtension::FloatOf(ArgumentsOf(args, 3), Argument{"SLIC", 4, "float"}, &compactness) ||
        !PyExtension::IntOf(ArgumentsOf(args, 4), Argument{"SLIC", 5, "int"}, &segments))
        return nullptr;
    return Guarded([&] {
        return PyExtension::NewCopy(SLIC(*image, *mask, *spacing, compactness, segments), k_rasterType);
    });
}

PyObject* RunPythonScript(PyObject*, PyObject* args) {
    if (PyTuple_Size(args) != 2)
        return PyExtension::NoMatchingForm(
            "RunPythonScript", "    Pyqvistor::RunPythonScript(std::string const &,std::vector< std::string > const &)\n");
    // Both arguments are copied into C++ strings before the run, so the bridge works on data that
    // does not depend on the Python objects. The script's arguments must be a sequence of str; a
    // single str is refused rather than split into letters.
    std::string script;
    std::vector<std::string> arguments;
    if (!PyExtension::TextOf(ArgumentsOf(args, 0), Argument{"RunPythonScript", 1, "std::string const &"}, &script) ||
        !PyExtension::TextsOf(ArgumentsOf(args, 1),
                              Argument{"RunPythonScript", 2, "std::vector< std::string > const &"}, &arguments))
        return nullptr;
    return Guarded([&] { return PyExtension::NewText(Pyqvistor::RunPythonScript(script, arguments)); });
}

// The error names the entry as scripts know it, GetPackageVersionString, not this function.
PyObject* GetPackageVersion(PyObject*, PyObject* object) {
    std::string package;
    if (!PyExtension::TextOf(object, Argument{"GetPackageVersionString", 1, "std::string"}, &package)) return nullptr;
    return Guarded([&] { return PyExtension::NewText(GetPackageVersionString(package)); });
}

// Returns 0.0 whatever is installed, so a script cannot learn a required version from it.
PyObject* GetExpectedPackageVersion(PyObject*, PyObject*) { return PyFloat_FromDouble(0.0); }

// Scripts know this entry as InitSkimage. The lambda itself returns None, so an exception thrown
// by the setup is still turned into a Python error.
PyObject* AddPythonFolder(PyObject*, PyObject*) {
    return Guarded([] {
        InitSkimage();
        Py_RETURN_NONE;
    });
}

// The flag has to match how a function reads its second parameter: METH_O passes the argument
// itself, METH_VARARGS a tuple even for a single argument, and METH_NOARGS null. A wrong flag
// still compiles, and the function would then take a tuple for an object or the reverse.
PyMethodDef s_methods[] = {
    {"new_Raster", &NewRaster, METH_NOARGS, nullptr},
    {"delete_Raster", &DeleteRaster, METH_O, nullptr},
    {"Raster_ConstructEmpty", &RasterConstructEmpty, METH_VARARGS, nullptr},
    {"Raster_Valid", &RasterValid, METH_O, nullptr},
    {"Raster_GetSize", &RasterGetSize, METH_O, nullptr},
    {"Raster_GetDataType", &RasterGetDataType, METH_O, nullptr},
    {"Raster_GetDataSize", &RasterGetDataSize, METH_O, nullptr},
    {"new_ivec3", &NewIvec3, METH_VARARGS, nullptr},
    {"delete_ivec3", &DeleteIvec3, METH_O, nullptr},
    {"ivec3_x_get", &Member<glm::ivec3, 0>::Get, METH_O, nullptr},
    {"ivec3_x_set", &Member<glm::ivec3, 0>::Set, METH_VARARGS, nullptr},
    {"ivec3_y_get", &Member<glm::ivec3, 1>::Get, METH_O, nullptr},
    {"ivec3_y_set", &Member<glm::ivec3, 1>::Set, METH_VARARGS, nullptr},
    {"ivec3_z_get", &Member<glm::ivec3, 2>::Get, METH_O, nullptr},
    {"ivec3_z_set", &Member<glm::ivec3, 2>::Set, METH_VARARGS, nullptr},
    {"new_vec3", &NewVec3, METH_VARARGS, nullptr},
    {"delete_vec3", &DeleteVec3, METH_O, nullptr},
    {"vec3_x_get", &Member<glm::vec3, 0>::Get, METH_O, nullptr},
    {"vec3_x_set", &Member<glm::vec3, 0>::Set, METH_VARARGS, nullptr},
    {"vec3_y_get", &Member<glm::vec3, 1>::Get, METH_O, nullptr},
    {"vec3_y_set", &Member<glm::vec3, 1>::Set, METH_VARARGS, nullptr},
    {"vec3_z_get", &Member<glm::vec3, 2>::Get, METH_O, nullptr},
    {"vec3_z_set", &Member<glm::vec3, 2>::Set, METH_VARARGS, nullptr},
    {"GetRasterAsNumpyArray", &GetRasterAsNumpyArray, METH_VARARGS, nullptr},
    {"GetRasterFromNumpyArray", &GetRasterFromNumpyArray, METH_O, nullptr},
    {"SLIC", &Slic, METH_VARARGS, nullptr},
    {"RunPythonScript", &RunPythonScript, METH_VARARGS, nullptr},
    {"GetPackageVersionString", &GetPackageVersion, METH_O, nullptr},
    {"GetExpectedQvistorPythonPackageVersion", &GetExpectedPackageVersion, METH_NOARGS, nullptr},
    {"InitSkimage", &AddPythonFolder, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 tells Python that the module keeps its state in globals, here the pointer-object
// type, and so does not support several interpreters with separate copies.
PyModuleDef s_module = {PyModuleDef_HEAD_INIT, "_pyqvistor", nullptr, -1, s_methods, nullptr, nullptr, nullptr, nullptr};

// The voxel formats, in their numbering.
const char* const k_rasterFormats[] = {
    "Raster_R8",    "Raster_R16",    "Raster_R32",    "Raster_RG8",   "Raster_RG16", "Raster_RG32",  "Raster_RGB8",
    "Raster_RGB16", "Raster_RGB32",  "Raster_RGBA8",  "Raster_RGBA16", "Raster_RGBA32", "Raster_RF", "Raster_RGF",
    "Raster_RGBF",  "Raster_RGBAF",  "Raster_RHF",    "Raster_RGHF",  "Raster_RGBHF", "Raster_RGBAHF",
};

}  // namespace

// Python looks this function up by name: "PyInit_" followed by the module name "_pyqvistor", hence
// the two underscores. The visibility attribute keeps the symbol exported when the library is
// built with hidden symbols.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__pyqvistor() {
    PyObject* module = PyModule_Create(&s_module);
    if (!module) return nullptr;
    // The pointer-object type comes first, as every entry that takes or returns an engine object
    // depends on it.
    bool made = PyExtension::CreatePointerObjectType(module);
    // A format's value is its place in the list: Raster_R8 is 0, Raster_RG8 is 3 and Raster_RGBAHF
    // is 19. Inserting or moving a name shifts all those after it and breaks the match with
    // Raster::DataType. The loop stops at the first constant that cannot be added.
    for (int i = 0; made && i < int(sizeof(k_rasterFormats) / sizeof(k_rasterFormats[0])); ++i)
        made = PyModule_AddIntConstant(module, k_rasterFormats[i], i) == 0;
    if (!made) {
        // The failed call has already set the Python error. Releasing the half-built module and
        // returning null makes the import fail with it.
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
