// Projects, their metadata, conversion and the volume's drivers: construction and deletion.
%{
#include <memory>
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/maskstatscalculator.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/renderschemes/renderschemes.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskoctreereader.h"
#include "projectfileio/project.h"
#include "projectfileio/projectimplinterface.h"
#include "projectfileio/projectmeta.h"
#include "projects/baseproject.h"
// The members of projectexports.i are emitted with these classes.
#include <leveldb/options.h>
#include "bindings/projectexports.h"
#include "bindings/openprojectexports.h"
#include "bindings/octreeexports.h"
#include "bindings/renderschemeexports.h"
#include "voxels/swcgraph.h"
// The host knows the shared implementation by this name.
namespace ProjectIO { using ProjectImplInterfacePtr = std::shared_ptr<ProjectImplInterface>; }
%}

namespace ProjectIO {
// A shared pointer to a project implementation, opaque to the host.
class ProjectImplInterfacePtr;
%feature("novaluewrapper") ProjectImplInterfacePtr;

class Project {
public:
    Project();
    Project(ProjectIO::ProjectImplInterfacePtr impl);
    ~Project();
};
%nodefaultctor ProjectMeta;
class ProjectMeta {
public:
    virtual ~ProjectMeta();
};
%nodefaultctor ProjectImplInterface;
class ProjectImplInterface : public ProjectMeta {
public:
    virtual ~ProjectImplInterface();
};
class DBAccessor {
public:
    DBAccessor();
    ~DBAccessor();
};
class MaskOctreeReader {
public:
    MaskOctreeReader();
    virtual ~MaskOctreeReader();
};
}

class ConversionDriver {
public:
    ConversionDriver(bool majority = false);
    ConversionDriver(const ConversionDriver& other, bool majority = false);
    ~ConversionDriver();
};
class MaskStatsCalculator {
public:
    MaskStatsCalculator();
    ~MaskStatsCalculator();
};
struct MaskStat {
    MaskStat();
    ~MaskStat();
};
// The cached blocks' ids, in the host's wording when null.
%typemap(in, canthrow=1) const QvBindings::CachedBlockIds& keep %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "std::set< uint64_t > const & type is null", 0);
    return $null;
  }
%}
class OctreeDriver {
public:
    OctreeDriver();
    ~OctreeDriver();
};
class RenderSchemes {
public:
    RenderSchemes();
    ~RenderSchemes();
};
// The scene's projects: made by the engine, deleted through the virtual destructor.
%nodefaultctor BaseProject;
class BaseProject {
public:
    virtual ~BaseProject();
};
