#pragma once
// Every engine type the module registers, with its display text and declared base. Included
// by each group of entries, so that a type has one registry record whichever group makes it.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/channelfilters.h"
#include "foundation/voxels/conversiondriver/conversiondriver.h"
#include "foundation/voxels/conversiondriver/conversiongeometry.h"
#include "foundation/voxels/ireader.h"
#include "foundation/voxels/jpegreader.h"
#include "foundation/voxels/pngreader.h"
#include "foundation/voxels/raster.h"
#include "foundation/voxels/tiffreader.h"
#include "ipc/nngdialer.h"
#include "projectfileio/project.h"
#include "pythonbridge/extension/containers.h"

namespace PyExtension {
struct PyIterator;
}

QV_PY_CLASS(Raster, "Raster *");
QV_PY_CLASS(glm::vec2, "glm::vec2 *");
QV_PY_CLASS(glm::vec3, "glm::vec3 *");
QV_PY_CLASS(glm::vec4, "glm::vec4 *");
QV_PY_CLASS(glm::ivec2, "glm::ivec2 *");
QV_PY_CLASS(glm::ivec3, "glm::ivec3 *");
QV_PY_CLASS(std::filesystem::path, "boost::filesystem::path *");

QV_PY_CLASS(IReader, "IReader *");
QV_PY_DERIVED(DataProvider, IReader, "DataProvider *");
QV_PY_CLASS(IReaderPtr, "std::shared_ptr< IReader > *");
QV_PY_DERIVED(TIFFReader, IReader, "TIFFReader *");
QV_PY_DERIVED(PNGReader, IReader, "PNGReader *");
QV_PY_DERIVED(JPEGReader, IReader, "JPEGReader *");
QV_PY_DERIVED(ReaderFilter, IReader, "Operator *");
QV_PY_DERIVED(ChannelCombiner2, ReaderFilter, "ChannelCombiner2 *");
QV_PY_DERIVED(ChannelCombiner3, ReaderFilter, "ChannelCombiner3 *");
QV_PY_DERIVED(ChannelCombiner4, ReaderFilter, "ChannelCombiner4 *");
QV_PY_DERIVED(ChannelExtracter, ReaderFilter, "ChannelExtracter *");
QV_PY_DERIVED(ColorInverse, ReaderFilter, "ColorInverse *");
QV_PY_DERIVED(ConvertorTo8Bit, ReaderFilter, "ConvertorTo8Bit *");
QV_PY_DERIVED(ConverterTo16Bit, ReaderFilter, "ConverterTo16Bit *");
QV_PY_DERIVED(ConverterToFloat, ReaderFilter, "ConverterToFloat *");
QV_PY_DERIVED(LinearTransform, ReaderFilter, "LinearTransform *");

namespace PyExtension {
// Projects Python owns are known, so that the interpreter's exit finishes their files.
void AdoptProject(void* address);
void DestroyProject(void* address);
}  // namespace PyExtension
template <>
struct PyExtension::ClassType<ProjectIO::Project> {
    static constexpr bool k_known = true;
    static PointerType& Get() {
        static PointerType s_type{"ProjectIO::Project *", &DestroyProject, nullptr, nullptr, nullptr, &AdoptProject};
        return s_type;
    }
};
namespace PyExtension {
// Forgets the driver's run, then destroys it without the interpreter lock: the last handle of
// a running conversion waits for it.
void DestroyDriver(void* address);
}  // namespace PyExtension
template <>
struct PyExtension::ClassType<ConversionDriver> {
    static constexpr bool k_known = true;
    static PointerType& Get() {
        static PointerType s_type{"ConversionDriver *", &DestroyDriver};
        return s_type;
    }
};
QV_PY_CLASS(Conversion::comparator, "comparator *");
QV_PY_CLASS(VolumeLibrary, "VolumeLibrary *");
QV_PY_CLASS(VolumeLibrary::LibraryEntry, "VolumeLibrary::LibraryEntry *");
QV_PY_CLASS(NNGDialer, "NNGDialer *");

QV_PY_CLASS(std::vector<unsigned char>, "std::vector< unsigned char > *");
QV_PY_CLASS(std::vector<int>, "std::vector< int > *");
QV_PY_CLASS(std::vector<std::string>, "std::vector< std::string > *");
QV_PY_CLASS(std::vector<std::filesystem::path>, "std::vector< boost::filesystem::path > *");
QV_PY_CLASS(std::vector<glm::vec4>, "std::vector< glm::vec4 > *");
QV_PY_CLASS(std::vector<VolumeLibrary::LibraryEntry>, "std::vector< VolumeLibrary::LibraryEntry > *");
using StringIntMap = std::map<std::string, int>;
using StringIntPairMap = std::map<std::string, std::pair<int, int>>;
QV_PY_CLASS(StringIntMap, "std::map< std::string,int > *");
QV_PY_CLASS(StringIntPairMap, "std::map< std::string,std::pair< int,int > > *");
using IntPair = std::pair<int, int>;
QV_PY_CLASS(IntPair, "std::pair< int,int > *");
QV_PY_CLASS(PyExtension::PyIterator, "swig::SwigPyIterator *");

namespace ProjectIO {
// A closed project has no implementation left: its members would reach nothing.
inline const char* UnusableReason(const Project& project) {
    return project.IsEmpty() ? "the project is closed" : nullptr;
}
}  // namespace ProjectIO

namespace PyExtension {
// The groups of entries, one per file.
void AddVectorEntries(Table& table);
void AddRasterEntries(Table& table);
void AddBridgeEntries(Table& table);
void AddReaderEntries(Table& table);
void AddProjectEntries(Table& table);
void AddConversionEntries(Table& table);
void AddLibraryEntries(Table& table);
void AddDialerEntries(Table& table);
void AddPathEntries(Table& table);
void AddContainerEntries(Table& table);
// At interpreter exit: waits for the conversions that scripts started and did not wait for,
// then finishes the files of the projects Python still holds.
void JoinJobs();
void FinishProjects();
}  // namespace PyExtension
