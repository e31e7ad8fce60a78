// Classes the host constructs and deletes: files, paths, rasters, readers and filters, the
// credits records, settings and coordinate frames. Members follow with their own exports.
%{
#include "application/frame/aboutjsonparser.h"
#include "configsettings/configmanager.h"
#include "foundation/memorymanagement/memoryreserver.h"
#include "voxels/bossdbreader.h"
#include "voxels/channelfilters.h"
#include "voxels/czireader.h"
#include "voxels/dicomfileinfo.h"
#include "voxels/dicomreader.h"
#include "voxels/directorydescription.h"
#include "voxels/hdf5reader.h"
#include "voxels/lifreader.h"
#include "voxels/nd2reader.h"
#include "voxels/olympushelpers/framemanager.h"
#include "foundation/memorymanagement/memoryreserverimpl.h"
#include "voxels/imageprocessing/registration/elastixregistration.h"
#include "usagereporter/usagereporter.h"
#include "voxels/emptyreader.h"
#include "voxels/ireader.h"
#include "voxels/jpegreader.h"
#include "voxels/pngreader.h"
#include "voxels/projectsampletypes.h"
#include "voxels/raster.h"
#include "voxels/tiffreader.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "bindings/fileexports.h"
#include "projectfileio/coordinateframe.h"
#include "kzframework/kzfilesystem/kzpathoperations.h"
// The members these classes gain in fileexports.i, rasterexports.i and readerexports.i.
#include "bindings/rasterexports.h"
#include "bindings/readerexports.h"
#include "bindings/skeletonids.h"
// The host knows the path class by this name (as containers.i says too).
namespace boost { namespace filesystem { using path = std::filesystem::path; } }
%}

namespace ProjectIO {
enum DataType { UINT8 = 0, UINT16 = 1, UINT32 = 2, HALF_FLOAT = 3, FLOAT = 4 };
enum Channels { SingleChannel = 1, TwoChannels = 2, ThreeChannels = 3, FourChannels = 4 };
}

// Copied as itself, not through SWIG's value holder (GCC misreads the holder's bounds).
%feature("novaluewrapper") boost::filesystem::path;
%feature("novaluewrapper") glm::vec4;
%feature("novaluewrapper") Raster;
namespace boost { namespace filesystem {
class path {
public:
    path(const std::string& text);
    ~path();
};
} }

class Raster {
public:
    Raster();
    ~Raster();
    glm::ivec3 GetSize() const;
    bool Valid() const;
};

namespace KZ {
class FileHandle {
public:
    FileHandle();
    ~FileHandle();
};
// Takes the file object over (as the engine's constructor from a file pointer does).
%extend FileHandle {
    FileHandle(KZ::IFile* file, const boost::filesystem::path& path) { return QvBindings::NewFileHandle(file, path); }
}
}

class AboutJSONParser {
public:
    AboutJSONParser();
    ~AboutJSONParser();
    struct AboutLicenseEntry {
        AboutLicenseEntry();
        ~AboutLicenseEntry();
        std::string name;
        std::string license;
        std::string website;
    };
    struct LicenseJson {
        LicenseJson();
        ~LicenseJson();
        std::string version;
        std::string revisionDate;
        std::vector< AboutJSONParser::AboutLicenseEntry > QvistorLibs;
        bool isValid;
    };
    // Reads "licenses.json" of the resources; a missing or malformed file leaves no entries.
    void ParseAboutInfo();
    std::vector< AboutJSONParser::AboutLicenseEntry > GetLicenseList() const;
    AboutJSONParser::AboutLicenseEntry GetLicenseEntry(const std::string& name) const;
};

class ConfigManager {
public:
    ConfigManager();
    ~ConfigManager();
};

// The budget's implementation interface: made by the engine, deleted as itself.
%nodefaultctor IMemoryReserverImpl;
class IMemoryReserverImpl {
public:
    virtual ~IMemoryReserverImpl();
};

class MemoryReservation {
public:
    MemoryReservation();
    ~MemoryReservation();
};

namespace ProjectIO {
class CoordinateFrame {
public:
    enum Origin { Center = 0, BottomLeft = 1 };
    enum Units { Voxels = 0, PhysicalUnits = 1 };
    CoordinateFrame();
    CoordinateFrame(const glm::vec3& voxelSize, const glm::vec3& offset);
    ~CoordinateFrame();
    void SetOrigin(Origin origin);
    void SetUnits(Units units);
    glm::vec3 ToCustomFrame(const glm::vec3& point, Origin origin, Units units) const;
    float ToCustomFrame(float length, Units units) const;
    glm::vec3 FromCustomFrame(const glm::vec3& point, Origin origin, Units units) const;
    float FromCustomFrame(float length, Units units) const;
};
}

// Volume sources: every one is deleted through the reader interface's virtual destructor.
%nodefaultctor IReader;
class IReader {
public:
    virtual ~IReader();
};

// A shared handle: the delete export releases one reference.
class IReaderPtr {
public:
    IReaderPtr();
    ~IReaderPtr();
};

class DataProvider {
public:
    DataProvider();
    DataProvider(const DataProvider& other);
    DataProvider(IReaderPtr reader);
    virtual ~DataProvider();
};

class EmptyReader : public IReader {
public:
    EmptyReader();
    EmptyReader(const glm::ivec3& size, ProjectIO::Channels channels, ProjectIO::DataType dataType, int frameCount);
    virtual ~EmptyReader();
};

class TIFFReader : public IReader {
public:
    TIFFReader();
    virtual ~TIFFReader();
};
class PNGReader : public IReader {
public:
    PNGReader();
    virtual ~PNGReader();
};
class DICOMReader : public IReader {
public:
    DICOMReader();
    virtual ~DICOMReader();
    // One decoded image: its layout, and the address of its pixels (not owned by the record).
    struct Description {
        Description();
        ~Description();
        ProjectIO::DataType m_dataType;
        ProjectIO::Channels m_channels;
        int m_width;
        int m_height;
        int m_depth;
        int m_bitDepth;
        unsigned short m_colorchannels;
    };
};
class OlympusReader : public IReader {
public:
    OlympusReader();
    virtual ~OlympusReader();
};
class HDF5Reader : public IReader {
public:
    HDF5Reader();
    virtual ~HDF5Reader();
};
class LIFReader : public IReader {
public:
    LIFReader();
    virtual ~LIFReader();
};
class CZIReader : public IReader {
public:
    CZIReader();
    virtual ~CZIReader();
};
class Nd2Reader : public IReader {
public:
    Nd2Reader();
    virtual ~Nd2Reader();
};
class BossDBReader : public IReader {
public:
    BossDBReader();
    virtual ~BossDBReader();
};
class JPEGReader : public IReader {
public:
    JPEGReader();
    virtual ~JPEGReader();
};

class ChannelCombiner2 {
public:
    ChannelCombiner2(IReaderPtr a, IReaderPtr b);
    virtual ~ChannelCombiner2();
};
class ChannelCombiner3 {
public:
    ChannelCombiner3(IReaderPtr a, IReaderPtr b, IReaderPtr c);
    virtual ~ChannelCombiner3();
};
class ChannelCombiner4 {
public:
    ChannelCombiner4(IReaderPtr a, IReaderPtr b, IReaderPtr c, IReaderPtr d);
    virtual ~ChannelCombiner4();
};
class ChannelExtracter {
public:
    ChannelExtracter(IReaderPtr reader, int channel);
    virtual ~ChannelExtracter();
};
class ColorInverse {
public:
    ColorInverse(IReaderPtr reader);
    virtual ~ColorInverse();
};
class ConverterTo16Bit {
public:
    ConverterTo16Bit(IReaderPtr reader);
    virtual ~ConverterTo16Bit();
};
class ConverterToFloat {
public:
    ConverterToFloat(IReaderPtr reader);
    virtual ~ConverterToFloat();
};
class ConvertorTo8Bit {
public:
    ConvertorTo8Bit(IReaderPtr reader);
    virtual ~ConvertorTo8Bit();
};
class LinearTransform {
public:
    LinearTransform(IReaderPtr reader, float scale, float offset);
    virtual ~LinearTransform();
};

// The skeleton graph a reader fills (HDF5Reader_GetSWCGraph); the host frees it.
namespace SWCP {
struct Graph {
    Graph();
    ~Graph();
};
}

// The vector fields copy the host's vector in: a null one is reported, not read.
%typemap(in, canthrow=1) glm::vec3 *m_fvPatientPosition, glm::ivec3 *m_ivSize, glm::vec3 *m_fvfAspect %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "$*1_type const & type is null", 0);
    return $null;
  }
%}
class DICOMFileInfo {
public:
    DICOMFileInfo();
    DICOMFileInfo(const std::string& path);
    ~DICOMFileInfo();
    bool m_bSigned;
    float m_fBias;
    float m_fScale;
    float m_fWindowWidth;
    float m_fWindowCenter;
    float m_fSliceLocation;
    unsigned int m_iComponentCount;
    unsigned int m_iSeries;
    glm::vec3 m_fvPatientPosition;
    glm::ivec3 m_ivSize;
    glm::vec3 m_fvfAspect;
    unsigned int m_iAllocated;
    unsigned int m_iStored;
    unsigned int m_iPlanarConfig;
    bool m_bIsBigEndian;
    bool m_bIsJPEGEncoded;
    bool m_isJ2K;
    std::string m_strAcquDate;
    std::string m_strAcquTime;
    std::string m_strModality;
    std::string m_strDesc;
    std::string m_strFileName;
    unsigned int m_iImageIndex;
    bool m_hasImageIndex;
    unsigned int m_iOffsetToData;
    unsigned int m_iDataSize;
};
class DirectoryDescription {
public:
    DirectoryDescription();
    ~DirectoryDescription();
};
class ElastixRegistration {
public:
    ElastixRegistration();
    ~ElastixRegistration();
};
class UsageReporter {
public:
    UsageReporter(const std::string& build);
    ~UsageReporter();
    void LogEvent(const std::string& name);
    void UpdateLogTime(const std::string& name, float seconds);
    void Update(float seconds);
    struct Session {
        Session();
        ~Session();
        int buildNumber;
        std::string startTimeStamp;
        float runTime;
        std::map< std::string,float > logTimes;
        std::map< std::string,int > events;
    };
};
