// Opening Imaris files and MouseLight tile sets as projects.
#include "projectfileio/projectioinplace.h"

#include "kzframework/kzassert.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/projectimplimaris.h"
#include "projectfileio/projectimplmouselight.h"

namespace ProjectIO {

Project OpenImarisProject(const std::filesystem::path& folder, const std::string& name, bool readOnly,
                          std::shared_ptr<const AnnotationFormats> formats) {
    std::shared_ptr<ProjectImplImaris> impl = ProjectImplImaris::Create();
    impl->SetReadOnly(readOnly);
    impl->SetAnnotationFormats(std::move(formats));
    if (!impl->Open(folder, name)) return Project(std::shared_ptr<ProjectImplInterface>());
    impl->CreateIndex();
    const bool opened = impl->OpenDatabaseForProject();
    QVASSERT(opened, "Can not open DB in %s", impl->GetPathToQvgFile().string().c_str());
    impl->SetExperiment(impl->GetCurrentExperiment());
    CoordinateFrame frame(impl->GetVoxelSize(), glm::vec3(impl->GetProjectExtent()));
    frame.SetOrigin(CoordinateFrame::BottomLeft);
    frame.SetUnits(CoordinateFrame::PhysicalUnits);
    impl->SetCoordinateFrame(frame);
    // The file's spots and filaments become counting points and a skeleton of the current
    // experiment, converted through the frame set above. A file without spots answers
    // false here, which is no failure of the open.
    impl->ImportCountLists(impl->GetCounts());
    SWCP::Graph filaments = impl->GetSWCGraph();
    impl->ImportSWCGraph(filaments);
    return Project(impl);
}

Project OpenMouselightTiles(const std::filesystem::path& descriptionFile, bool readOnly) {
    std::shared_ptr<ProjectImplMouselight> impl = ProjectImplMouselight::Create();
    impl->SetReadOnly(readOnly);
    if (!impl->Open(descriptionFile)) return Project(std::shared_ptr<ProjectImplInterface>());
    return Project(impl);
}

}  // namespace ProjectIO
