/*
 * Answers an extractor reader's questions about a volume project by asking the project itself at
 * each call, so a changed region or render shows up in the next answer. The one shared state is a
 * plain reference to the project, which the factory at the end takes from a non-null pointer. The
 * render name and parameters both go through one lookup that copes with a project lacking render
 * schemes.
 */
#include "projects/voxelproject/voxelprojectextractorsource.h"

#include <filesystem>

#include "regions/roimanager/roimanager.h"
#include "volume/renderschemes/renderschemes.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

class VoxelProjectExtractorSource : public ProjectExtractorSource {
public:
    explicit VoxelProjectExtractorSource(VoxelProject& project) : m_project(project) {}

    ProjectIO::Project GetProject() override {
        // A closed project yields a store made from a null pointer instead of the project's own.
        return m_project.GetIsOpen() ? m_project.GetProjectFile() : ProjectIO::Project(nullptr);
    }
    // The shown region's low corner; the whole volume's when no region is shown.
    glm::vec3 GetROIMin() override {
        const glm::vec3 volume = m_project.GetStackSize();
        const ROIManager* roi = m_project.GetROIManager();
        const glm::vec3 low = roi ? roi->GetNormalizedRoiForMarchingCubes().min : glm::vec3(0.0f);
        // Turns a normalized corner into project units centred on the origin: with a volume side
        // of 2, low 0.25 gives -0.5, and low 0 gives -1, the volume's own corner.
        return (low - 0.5f) * volume;
    }
    glm::vec3 GetROIDimensions() override {
        const ROIManager* roi = m_project.GetROIManager();
        return roi && roi->GetShowRoi() ? roi->GetROIDimensions() : m_project.GetStackSize();
    }
    std::string GetPathToProjectFile() override { return std::filesystem::path(m_project.GetPathToProjectFile()).string(); }
    std::string GetCurrentRenderName() override {
        const RenderSchemes::Render* render = CurrentRender();
        return render ? render->GetName() : std::string();
    }
    std::map<std::string, std::string> GetCurrentRenderParameters() override {
        const RenderSchemes::Render* render = CurrentRender();
        return render ? render->ToMap() : std::map<std::string, std::string>();
    }

private:
    // Null without render schemes or a current render; the callers turn that into an empty name or
    // map.
    RenderSchemes::Render* CurrentRender() {
        RenderSchemes* schemes = m_project.GetRenderSchemes();
        return schemes ? schemes->GetCurrentRender() : nullptr;
    }

    VoxelProject& m_project;
};

}  // namespace

ProjectExtractorSourcePtr MakeProjectExtractorSource(VoxelProject* project) {
    if (!project) return nullptr;
    return std::make_shared<VoxelProjectExtractorSource>(*project);
}
