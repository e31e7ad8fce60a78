#pragma once
// Every engine type the module registers, with its display text and declared base. Included
// by each group of entries, so that a type has one registry record whichever group makes it.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "datalibraries/volumelibrary.h"
#include "voxels/channelfilters.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/conversiongeometry.h"
#include "voxels/dicomreader.h"
#include "voxels/directorydescription.h"
#include "voxels/hdf5reader.h"
#include "voxels/ireader.h"
#include "voxels/jpegreader.h"
#include "voxels/olympushelpers/framemanager.h"
#include "voxels/pngreader.h"
#include "voxels/raster.h"
#include "voxels/tiffreader.h"
#include "ipc/nngdialer.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"
#include "bindings/python/containers.h"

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
QV_PY_DERIVED(HDF5Reader, IReader, "HDF5Reader *");
QV_PY_DERIVED(DICOMReader, IReader, "DICOMReader *");
QV_PY_DERIVED(OlympusReader, IReader, "OlympusReader *");
QV_PY_CLASS(DICOMFileInfo, "DICOMFileInfo *");
QV_PY_CLASS(DirectoryDescription, "DirectoryDescription *");
// Known to the module without a class: they reach Python as bare pointer objects.
QV_PY_CLASS(SWCP::Graph, "SWCP::Graph *");
using CountLists = std::vector<std::vector<glm::vec3>>;
QV_PY_CLASS(CountLists, "std::vector< std::vector< glm::vec3 > > *");
// Lists of count points cross as the engine's own object only (HDF5Reader_GetCounts).
template <>
struct PyExtension::Convertible<CountLists> {
    static constexpr bool k_known = false;
};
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
// Drivers Python owns are known, so that closing a project can tell whether one still writes
// it, and the interpreter's exit can finish the projects only a driver still holds.
void AdoptDriver(void* address);
// Forgets the driver's run, then destroys it without the interpreter lock: the last handle of
// a running conversion waits for it.
void DestroyDriver(void* address);
}  // namespace PyExtension
template <>
struct PyExtension::ClassType<ConversionDriver> {
    static constexpr bool k_known = true;
    static PointerType& Get() {
        static PointerType s_type{"ConversionDriver *", &DestroyDriver, nullptr, nullptr, nullptr, &AdoptDriver};
        return s_type;
    }
};
QV_PY_CLASS(Conversion::comparator, "comparator *");
QV_PY_CLASS(ProjectIO::CoordinateFrame, "ProjectIO::CoordinateFrame *");
QV_PY_CLASS(ProjectIO::DBAccessor, "ProjectIO::DBAccessor *");
QV_PY_CLASS(Conversion::LeafTable, "std::map< glm::ivec3,int,comparator > *");
using EntryTable = std::map<int, glm::ivec4>;
QV_PY_CLASS(EntryTable, "std::map< int,glm::ivec4 > *");
namespace PyExtension {
// Engine out-parameters of primitive types: pointer objects that hold one value. The module
// makes none itself (a script passes None where a pointer may be null).
template <class T>
struct Cell {
    T value{};
};
}  // namespace PyExtension
QV_PY_CLASS(PyExtension::Cell<bool>, "bool *");
QV_PY_CLASS(PyExtension::Cell<uint64_t>, "uint64_t *");
QV_PY_CLASS(PyExtension::Cell<time_t>, "time_t *");
QV_PY_CLASS(PyExtension::Cell<ProjectIO::DataType>, "ProjectIO::DataType *");
QV_PY_CLASS(PyExtension::Cell<ProjectIO::Channels>, "ProjectIO::Channels *");
QV_PY_CLASS(VolumeLibrary, "VolumeLibrary *");
QV_PY_CLASS(VolumeLibrary::LibraryEntry, "VolumeLibrary::LibraryEntry *");
QV_PY_CLASS(NNGDialer, "NNGDialer *");
QV_PY_CLASS(KZ::IFile, "KZ::IFile *");
QV_PY_CLASS(MemoryReservation, "MemoryReservation *");
QV_PY_CLASS(MemoryReserver, "MemoryReserver *");
QV_PY_CLASS(glm::mat4, "glm::mat4 *");
using ByteBuffer = std::shared_ptr<unsigned char>;
QV_PY_CLASS(ByteBuffer, "std::shared_ptr< unsigned char > *");
// Made by hosts only; Python never owns one.
template <>
struct PyExtension::ClassType<CSharpCallback> {
    static constexpr bool k_known = true;
    static PointerType& Get() {
        static PointerType s_type{"CSharpCallback *", [](void*) {}};
        return s_type;
    }
};
QV_PY_CLASS(KZ::FileHandle, "KZ::FileHandle *");
QV_PY_CLASS(KZ::Location, "KZ::Location *");
QV_PY_CLASS(KZ::FileSystem, "KZ::FileSystem *");
QV_PY_CLASS(KZ::ZipReaderPtr, "std::shared_ptr< KZ::ZipReader > *");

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

namespace PyExtension {
// Held across a call on a project, whether the call releases the interpreter lock or not: a
// thread closing the project waits for the calls under way on it, and a call that starts after
// the close finds it closed, instead of reaching a project being freed.
class ProjectHold {
public:
    ProjectHold(const ProjectIO::Project& project, bool closing);
    ~ProjectHold();
    ProjectHold(const ProjectHold&) = delete;
    ProjectHold& operator=(const ProjectHold&) = delete;
    // Null while the project can be used: otherwise that it is closed, or that another
    // program replaced or removed it on disk since it was opened. The text stays valid until
    // the next Reason on this thread.
    const char* Reason() const;

private:
    const ProjectIO::Project& m_project;
    std::shared_ptr<std::shared_mutex> m_lock;
    bool m_closing;
};
}  // namespace PyExtension

namespace ProjectIO {
// A closed project has no implementation left: its members would reach nothing.
const char* UnusableReason(const Project& project);
inline PyExtension::ProjectHold HoldForCall(const Project& project, bool closing) {
    return PyExtension::ProjectHold(project, closing);
}
}  // namespace ProjectIO

namespace PyExtension {
// The groups of entries, one per file.
void AddVectorEntries(Table& table);
void AddRasterEntries(Table& table);
void AddBridgeEntries(Table& table);
void AddReaderEntries(Table& table);
void AddFormatReaderEntries(Table& table);
void AddSeriesEntries(Table& table);
void AddProjectTypeEntries(Table& table);
void AddProjectMemberEntries(Table& table);
void AddProjectEntries(Table& table);
void AddConversionEntries(Table& table);
void AddLibraryEntries(Table& table);
void AddDialerEntries(Table& table);
void AddPathEntries(Table& table);
void AddFileEntries(Table& table);
void AddContainerEntries(Table& table);
// Before a project is closed: refuses (RuntimeError) while a driver Python holds is writing
// it, and otherwise marks it closed, so that no driver starts writing it again.
void ClaimForClosing(const ProjectIO::Project& project);
// At interpreter exit: waits for the conversions that scripts started and did not wait for,
// then finishes the files of the projects Python still holds, itself or through a driver.
void JoinJobs();
void FinishProjects();
void FinishDriverOutputs();
}  // namespace PyExtension
