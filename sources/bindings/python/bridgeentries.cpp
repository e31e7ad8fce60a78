// The Python bridge's functions: rasters to and from numpy arrays and the fixed placeholders.
#include <string>

#include "application/core/boostinit.h"
#include "bindings/python/pyqvistortypes.h"
#include "pythonbridge/pythonbridge.h"

namespace PyExtension {
namespace {

// ShapeRefusal is asked before any conversion, so a raster that does not suit the asked shape ends
// in ValueError with its reason, while a failure inside MakeNumpyArray ends in RuntimeError.
// Either way the null return goes with a Python exception already set, as the interpreter
// requires.
PyObject* ArrayOf(const Raster& raster, bool withChannelAxis) {
    if (const std::string refusal = Pyqvistor::ShapeRefusal(raster, withChannelAxis); !refusal.empty()) {
        PyErr_Format(PyExc_ValueError, "in method 'GetRasterAsNumpyArray': %s", refusal.c_str());
        return nullptr;
    }
    std::string why;
    PyObject* array = Pyqvistor::MakeNumpyArray(raster, withChannelAxis, &why);
    if (!array) PyErr_Format(PyExc_RuntimeError, "the raster was not converted to a numpy array: %s", why.c_str());
    return array;
}
PyObject* ArrayWithChannels(const Raster& raster) { return ArrayOf(raster, true); }

// Three outcomes: a raster that was read is moved into the result, with a null owner; an object
// that is no array gives TypeError; a refused array leaves the switch and gives ValueError.
PyObject* RasterOf(PyObject* array) {
    Raster raster;
    std::string why;
    switch (Pyqvistor::ReadNumpyArray(array, raster, &why)) {
        case Pyqvistor::ArrayReading::Read: return MakeResult(std::move(raster), nullptr);
        case Pyqvistor::ArrayReading::NotAnArray:
            PyErr_Format(PyExc_TypeError, "in method 'GetRasterFromNumpyArray', argument 1: %s", why.c_str());
            return nullptr;
        case Pyqvistor::ArrayReading::Refused: break;
    }
    PyErr_Format(PyExc_ValueError, "the numpy array was not converted to a raster: %s", why.c_str());
    return nullptr;
}

// No Python package is expected beside the engine.
double ExpectedPackageVersion() { return 0.0; }

}  // namespace

void AddBridgeEntries(Table& table) {
    // GetRasterAsNumpyArray has two forms: ArrayOf takes the channel axis flag, ArrayWithChannels
    // leaves it out and passes true.
    table.insert(table.end(), {
        Def<"GetRasterAsNumpyArray", Form<&ArrayOf>, Form<&ArrayWithChannels>>(),
        Fn<"GetRasterFromNumpyArray", &RasterOf>(),
        Fn<"SLIC", &SLIC>(),
        Fn<"RunPythonScript", &Pyqvistor::RunPythonScript>(),
        Fn<"GetPackageVersionString", &GetPackageVersionString>(),
        Fn<"GetExpectedQvistorPythonPackageVersion", &ExpectedPackageVersion>(),
        Fn<"InitSkimage", &InitSkimage>(),
        Fn<"BoostInit", &BoostInit>(),
    });
}

}  // namespace PyExtension
