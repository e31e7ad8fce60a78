// The facade's forwarders of the annotation, mesh, tag and molecule operations.
#include "projectfileio/project.h"

namespace ProjectIO {

int Project::GetNumberOfCounts(const std::string& experiment) { return m_impl->GetNumberOfCounts(experiment); }

void Project::DeleteCounts(const std::string& experiment) { return m_impl->DeleteCounts(experiment); }

bool Project::ExportCountJSON(const std::string& experiment, const std::string& path) { return m_impl->ExportCountJSON(experiment, path); }

bool Project::ExportCountCSV(const std::string& experiment, const std::string& path) { return m_impl->ExportCountCSV(experiment, path); }

bool Project::ImportCountJSON(const std::string& experiment, const std::string& path) { return m_impl->ImportCountJSON(experiment, path); }

bool Project::ImportCountCSV(const std::string& experiment, const std::string& path) { return m_impl->ImportCountCSV(experiment, path); }

bool Project::ImportCountLists(const std::vector<std::vector<glm::vec3>>& lists) { return m_impl->ImportCountLists(lists); }

int Project::GetNumberOfOnionSeries(const std::string& experiment) { return m_impl->GetNumberOfOnionSeries(experiment); }

void Project::DeleteOnionSeries(const std::string& experiment) { return m_impl->DeleteOnionSeries(experiment); }

bool Project::ExportOnionSeriesCSV(const std::string& experiment, const std::string& path) { return m_impl->ExportOnionSeriesCSV(experiment, path); }

bool Project::ImportOnionSeriesCSV(const std::string& experiment, const std::string& path) { return m_impl->ImportOnionSeriesCSV(experiment, path); }

int Project::GetNumberOfTraces(const std::string& experiment) { return m_impl->GetNumberOfTraces(experiment); }

void Project::DeleteTraces(const std::string& experiment) { return m_impl->DeleteTraces(experiment); }

bool Project::ExportTraceJSON(const std::string& experiment, const std::string& path) { return m_impl->ExportTraceJSON(experiment, path); }

bool Project::ExportTraceCSV(const std::string& experiment, const std::string& path) { return m_impl->ExportTraceCSV(experiment, path); }

bool Project::ImportTraceJSON(const std::string& experiment, const std::string& path) { return m_impl->ImportTraceJSON(experiment, path); }

bool Project::ImportTraceCSV(const std::string& experiment, const std::string& path) { return m_impl->ImportTraceCSV(experiment, path); }

int Project::GetNumberOfMeasurements(const std::string& experiment) { return m_impl->GetNumberOfMeasurements(experiment); }

void Project::DeleteMeasurements(const std::string& experiment) { return m_impl->DeleteMeasurements(experiment); }

bool Project::ExportMeasurementJSON(const std::string& experiment, const std::string& path) { return m_impl->ExportMeasurementJSON(experiment, path); }

bool Project::ExportMeasurementCSV(const std::string& experiment, const std::string& path) { return m_impl->ExportMeasurementCSV(experiment, path); }

bool Project::ImportMeasurementJSON(const std::string& experiment, const std::string& path) { return m_impl->ImportMeasurementJSON(experiment, path); }

bool Project::ImportMeasurementCSV(const std::string& experiment, const std::string& path) { return m_impl->ImportMeasurementCSV(experiment, path); }

int Project::GetNumberOfSkeletonNodes(const std::string& experiment) { return m_impl->GetNumberOfSkeletonNodes(experiment); }

void Project::DeleteSkeletons(const std::string& experiment) { return m_impl->DeleteSkeletons(experiment); }

bool Project::ExportSkeletonHOC(const std::string& experiment, const std::string& path) { return m_impl->ExportSkeletonHOC(experiment, path); }

bool Project::ExportSkeletonSWC(const std::string& experiment, const std::string& path) { return m_impl->ExportSkeletonSWC(experiment, path); }

bool Project::ExportSkeletonCSV(const std::string& experiment, const std::string& path) { return m_impl->ExportSkeletonCSV(experiment, path); }

bool Project::ExportAdjacencyListCSV(const std::string& experiment, const std::string& path) { return m_impl->ExportAdjacencyListCSV(experiment, path); }

bool Project::ImportSkeletonSWC(const std::string& experiment, const std::vector<std::string>& paths) { return m_impl->ImportSkeletonSWC(experiment, paths); }

bool Project::ImportSkeletonSWCFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 v) { return m_impl->ImportSkeletonSWCFromVaa3D(experiment, path, v); }

bool Project::ImportSkeletonHOC(const std::string& experiment, const std::vector<std::string>& paths) { return m_impl->ImportSkeletonHOC(experiment, paths); }

bool Project::ImportSWCGraph(SWCP::Graph& graph) { return m_impl->ImportSWCGraph(graph); }

bool Project::ImportMeshOBJs(const std::string& experiment, const std::string& paths) { return m_impl->ImportMeshOBJs(experiment, paths); }

bool Project::ImportMeshOBJsSync(const std::string& experiment, const std::vector<std::wstring>& paths) { return m_impl->ImportMeshOBJsSync(experiment, paths); }

bool Project::ExportMeshOBJs(const std::string& experiment, const std::string& meshNames, const std::string& paths) { return m_impl->ExportMeshOBJs(experiment, meshNames, paths); }
bool Project::ExportMeshOBJsSync(const std::string& experiment, const std::vector<std::string>& meshNames, const std::vector<std::wstring>& paths) { return m_impl->ExportMeshOBJsSync(experiment, meshNames, paths); }

void Project::CancelMeshIO() { return m_impl->CancelMeshIO(); }

float Project::GetMeshIOPercentage() { return m_impl->GetMeshIOPercentage(); }

std::string Project::GetMeshIOName() { return m_impl->GetMeshIOName(); }

std::pair<int, int> Project::GetMeshIOItemizedProgress() { return m_impl->GetMeshIOItemizedProgress(); }

std::map<std::string, std::pair<int, int>> Project::GetMeshNamesAndSizes(const std::string& experiment) { return m_impl->GetMeshNamesAndSizes(experiment); }

void Project::DeleteMeshByName(const std::string& experiment, const std::string& mesh) { return m_impl->DeleteMeshByName(experiment, mesh); }

void Project::RenameMesh(const std::string& experiment, const std::string& oldName, const std::string& newName) { return m_impl->RenameMesh(experiment, oldName, newName); }

void Project::DeleteAllMeshes(const std::string& experiment) { return m_impl->DeleteAllMeshes(experiment); }

bool Project::SetMeshColor(const std::string& experiment, const std::string& mesh, int color) { return m_impl->SetMeshColor(experiment, mesh, color); }

bool Project::RandomizeMeshColors(const std::string& experiment) { return m_impl->RandomizeMeshColors(experiment); }

std::map<std::string, int> Project::GetMeshColors(const std::string& experiment) { return m_impl->GetMeshColors(experiment); }

bool Project::SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& placement) { return m_impl->SetPDB(experiment, name, placement); }

std::vector<std::string> Project::GetPDBs(const std::string& experiment) { return m_impl->GetPDBs(experiment); }

bool Project::DeletePDB(const std::string& experiment, const std::string& name) { return m_impl->DeletePDB(experiment, name); }

std::vector<std::string> Project::GetTags(const std::string& experiment) { return m_impl->GetTags(experiment); }

bool Project::CreateTag(const std::string& experiment, const std::string& tag) { return m_impl->CreateTag(experiment, tag); }

bool Project::DeleteTag(const std::string& experiment, const std::string& tag) { return m_impl->DeleteTag(experiment, tag); }

bool Project::AddTagToMesh(const std::string& experiment, const std::string& tag, const std::string& mesh) { return m_impl->AddTagToMesh(experiment, tag, mesh); }

bool Project::RemoveTagFromMesh(const std::string& experiment, const std::string& tag, const std::string& mesh) { return m_impl->RemoveTagFromMesh(experiment, tag, mesh); }

std::vector<std::string> Project::GetMeshTags(const std::string& experiment, const std::string& mesh) { return m_impl->GetMeshTags(experiment, mesh); }

void Project::SetTagOpacity(const std::string& experiment, const std::string& tag, float opacity) { return m_impl->SetTagOpacity(experiment, tag, opacity); }

bool Project::ExportMeshReviewJSON(const std::string& experiment, const std::string& path) { return m_impl->ExportMeshReviewJSON(experiment, path); }

bool Project::ImportMeshReviewJSON(const std::string& experiment, const std::string& path) { return m_impl->ImportMeshReviewJSON(experiment, path); }

bool Project::CreateLabel(const std::string& experiment, const std::string& text) { return m_impl->CreateLabel(experiment, text); }

bool Project::DeleteLabel(const std::string& experiment, const std::string& text) { return m_impl->DeleteLabel(experiment, text); }

std::vector<std::string> Project::GetLabels(const std::string& experiment) { return m_impl->GetLabels(experiment); }

int Project::GetNumberOfMVDPoints(const std::string& experiment) { return m_impl->GetNumberOfMVDPoints(experiment); }

bool Project::ImportMultivariateDataCSV(const std::string& experiment, const std::string& path) { return m_impl->ImportMultivariateDataCSV(experiment, path); }

void Project::DeleteMultivariateData(const std::string& experiment) { return m_impl->DeleteMultivariateData(experiment); }

bool Project::ImportCountCSVFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 v) {
    (void)v;
    return m_impl->ImportCountCSVFromVaa3D(experiment, path, m_impl->GetProjectDimensions(glm::vec3(1.0f)));
}

}  // namespace ProjectIO
