#pragma once
// The engine's bridge to an embedded Python 3 and numpy: the output-capturing module
// `logger`, copies of rasters to and from numpy arrays, the program's Python folder on the
// module path, and the fixed placeholders of the script runner, package versions and
// superpixels. Python lives in a module opened on the first call that needs it.
//
// The interpreter is started by the first conversion that finds none and then stays up
// until the process ends, so no array the bridge made outlives it. Callers hold the
// interpreter lock, as every Python extension call does.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

// Python's own name of its object type, declared as Python declares it.
struct _object;
using PyObject = _object;

namespace Pyqvistor {

// Runs nothing: the engine has no script runner; always "".
std::string RunPythonScript(const std::string& script, const std::vector<std::string>& arguments);
// A new numpy array (a new reference) with a copy of the voxels, of shape (z, y, x, c) or, for
// a one-channel raster, (z, y, x); null (and the reason logged) when Python or numpy is
// missing or the raster has several channels and no channel axis is asked for.
PyObject* GetRasterAsNumpyArray(const Raster& raster, bool withChannelAxis = true);
// What `logger` has gathered since the process started.
std::string GetCapturedOutput();
// True when the module and the interpreter can be had; otherwise the reason.
bool IsAvailable(std::string* why = nullptr);

// The conversions with their reason instead of a log line, for callers that hand it on (the
// extension module raises it).
PyObject* MakeNumpyArray(const Raster& raster, bool withChannelAxis, std::string* why);
// Why the raster has no array of that shape, "" when it has one: an array without the channel
// axis holds one channel, so a raster of several is refused rather than cut into samples.
std::string ShapeRefusal(const Raster& raster, bool withChannelAxis);
enum class ArrayReading { Read, NotAnArray, Refused };
ArrayReading ReadNumpyArray(PyObject* array, Raster& raster, std::string* why);

}  // namespace Pyqvistor

// Creates the module `logger` and installs it as sys.stdout and sys.stderr.
PyObject* PyInit_logger();
// A raster with a copy of the array's elements; an invalid raster (reason logged) for an
// object that is not an array, an element type outside the table (64-bit floats are
// narrowed to 32-bit ones), more than 4 channels, or without numpy.
Raster GetRasterFromNumpyArray(PyObject* array);
// Appends the program's "python" folder to sys.path.
void InitSkimage();
// Always "": package versions are not looked up.
std::string GetPackageVersionString(std::string package);
// Always an empty raster: the engine has no superpixel segmentation.
Raster SLIC(const Raster& image, const Raster& mask, const glm::vec3& spacing, float compactness, int segments);
// Imports numpy's interface once; false when it could not be had.
bool ImportNumpy();
