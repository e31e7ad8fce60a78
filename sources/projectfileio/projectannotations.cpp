// The facade's forwarders of the annotation, mesh, tag and molecule operations.
#include "projectfileio/project.h"

#include "projectfileio/closedproject.h"

namespace ProjectIO {

// QV_FORWARD takes the call as written and runs it on m_impl, so the operation must exist under
// the same name in ProjectImplInterface. A handle emptied by Close or Finish gets a log line and 0
// instead. That 0 looks the same as an experiment with no points; ask IsEmpty when the difference
// matters.
int Project::GetNumberOfCounts(const std::string& experiment) { return QV_FORWARD(GetNumberOfCounts(experiment)); }

// Returning the macro's result from a void function is legal because the forwarded call is itself
// a void expression. A caller gets no sign that a closed handle deleted nothing, apart from the
// log.
void Project::DeleteCounts(const std::string& experiment) { return QV_FORWARD(DeleteCounts(experiment)); }

// The comma sits inside the call's own parentheses, so the preprocessor still sees one macro
// argument. A comma outside them, as in a template argument list, would split it. False is also
// the closed handle's answer, so alone it does not prove that writing the file failed.
bool Project::ExportCountJSON(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportCountJSON(experiment, path)); }

bool Project::ExportCountCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportCountCSV(experiment, path)); }

bool Project::ImportCountJSON(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportCountJSON(experiment, path)); }

bool Project::ImportCountCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportCountCSV(experiment, path)); }

// Takes no experiment, unlike the other count imports: the implementation decides where the points
// go. The nested vectors are passed on with their grouping intact, empty lists included.
bool Project::ImportCountLists(const std::vector<std::vector<glm::vec3>>& lists) { return QV_FORWARD(ImportCountLists(lists)); }

int Project::GetNumberOfOnionSeries(const std::string& experiment) { return QV_FORWARD(GetNumberOfOnionSeries(experiment)); }

// Copies of a Project share one implementation, so a deletion made through one handle is made for
// every copy of it.
void Project::DeleteOnionSeries(const std::string& experiment) { return QV_FORWARD(DeleteOnionSeries(experiment)); }

bool Project::ExportOnionSeriesCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportOnionSeriesCSV(experiment, path)); }

bool Project::ImportOnionSeriesCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportOnionSeriesCSV(experiment, path)); }

int Project::GetNumberOfTraces(const std::string& experiment) { return QV_FORWARD(GetNumberOfTraces(experiment)); }

void Project::DeleteTraces(const std::string& experiment) { return QV_FORWARD(DeleteTraces(experiment)); }

bool Project::ExportTraceJSON(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportTraceJSON(experiment, path)); }

bool Project::ExportTraceCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportTraceCSV(experiment, path)); }

bool Project::ImportTraceJSON(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportTraceJSON(experiment, path)); }

bool Project::ImportTraceCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportTraceCSV(experiment, path)); }

int Project::GetNumberOfMeasurements(const std::string& experiment) { return QV_FORWARD(GetNumberOfMeasurements(experiment)); }

void Project::DeleteMeasurements(const std::string& experiment) { return QV_FORWARD(DeleteMeasurements(experiment)); }

bool Project::ExportMeasurementJSON(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportMeasurementJSON(experiment, path)); }

bool Project::ExportMeasurementCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportMeasurementCSV(experiment, path)); }

bool Project::ImportMeasurementJSON(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportMeasurementJSON(experiment, path)); }

bool Project::ImportMeasurementCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportMeasurementCSV(experiment, path)); }

// DescribeUserWork does not go through this count: it looks in the database for skeleton records
// itself and reports them only as present, without a number.
int Project::GetNumberOfSkeletonNodes(const std::string& experiment) { return QV_FORWARD(GetNumberOfSkeletonNodes(experiment)); }

void Project::DeleteSkeletons(const std::string& experiment) { return QV_FORWARD(DeleteSkeletons(experiment)); }

bool Project::ExportSkeletonHOC(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportSkeletonHOC(experiment, path)); }

bool Project::ExportSkeletonSWC(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportSkeletonSWC(experiment, path)); }

bool Project::ExportSkeletonCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportSkeletonCSV(experiment, path)); }

bool Project::ExportAdjacencyListCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportAdjacencyListCSV(experiment, path)); }

// The paths go down as one list in a single call, so the one bool answers for the whole list and
// cannot say which file was at fault.
bool Project::ImportSkeletonSWC(const std::string& experiment, const std::vector<std::string>& paths) { return QV_FORWARD(ImportSkeletonSWC(experiment, paths)); }

// Here v does reach the implementation, unlike in ImportCountCSVFromVaa3D, which drops it and
// supplies the project's extent instead.
bool Project::ImportSkeletonSWCFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 v) { return QV_FORWARD(ImportSkeletonSWCFromVaa3D(experiment, path, v)); }

bool Project::ImportSkeletonHOC(const std::string& experiment, const std::vector<std::string>& paths) { return QV_FORWARD(ImportSkeletonHOC(experiment, paths)); }

// The graph is a non-const reference, so the implementation is free to change it; a caller that
// needs the original afterwards should keep a copy. No experiment is named here either.
bool Project::ImportSWCGraph(SWCP::Graph& graph) { return QV_FORWARD(ImportSWCGraph(graph)); }

// The paths travel as a single string that is not split or checked at this level, whereas
// ImportMeshOBJsSync takes one wide string per element.
bool Project::ImportMeshOBJs(const std::string& experiment, const std::string& paths) { return QV_FORWARD(ImportMeshOBJs(experiment, paths)); }

bool Project::ImportMeshOBJsSync(const std::string& experiment, const std::vector<std::wstring>& paths) { return QV_FORWARD(ImportMeshOBJsSync(experiment, paths)); }

bool Project::ExportMeshOBJs(const std::string& experiment, const std::string& meshNames, const std::string& paths) { return QV_FORWARD(ExportMeshOBJs(experiment, meshNames, paths)); }
// Names and paths are two separate vectors, and their lengths are not compared here before they
// are handed on.
bool Project::ExportMeshOBJsSync(const std::string& experiment, const std::vector<std::string>& meshNames, const std::vector<std::wstring>& paths) { return QV_FORWARD(ExportMeshOBJsSync(experiment, meshNames, paths)); }

// Names no particular transfer, because the request goes to the shared implementation. Any copy of
// the handle can therefore make it, but one that has been closed no longer reaches the
// implementation.
void Project::CancelMeshIO() { return QV_FORWARD(CancelMeshIO()); }

// A closed handle answers 0 on every call, so a loop that polls until the value rises needs
// IsEmpty as a second way out.
float Project::GetMeshIOPercentage() { return QV_FORWARD(GetMeshIOPercentage()); }

std::string Project::GetMeshIOName() { return QV_FORWARD(GetMeshIOName()); }

// A closed handle answers a pair of zeros; check the second number before dividing by it to get a
// fraction.
std::pair<int, int> Project::GetMeshIOItemizedProgress() { return QV_FORWARD(GetMeshIOItemizedProgress()); }

std::map<std::string, std::pair<int, int>> Project::GetMeshNamesAndSizes(const std::string& experiment) { return QV_FORWARD(GetMeshNamesAndSizes(experiment)); }

void Project::DeleteMeshByName(const std::string& experiment, const std::string& mesh) { return QV_FORWARD(DeleteMeshByName(experiment, mesh)); }

// Old name first, then new. Both are strings, so swapped arguments would still compile.
void Project::RenameMesh(const std::string& experiment, const std::string& oldName, const std::string& newName) { return QV_FORWARD(RenameMesh(experiment, oldName, newName)); }

void Project::DeleteAllMeshes(const std::string& experiment) { return QV_FORWARD(DeleteAllMeshes(experiment)); }

// The colour is one plain int, handed on without a range check; GetMeshColors gives colours back
// in the same type, keyed by string.
bool Project::SetMeshColor(const std::string& experiment, const std::string& mesh, int color) { return QV_FORWARD(SetMeshColor(experiment, mesh, color)); }

bool Project::RandomizeMeshColors(const std::string& experiment) { return QV_FORWARD(RandomizeMeshColors(experiment)); }

std::map<std::string, int> Project::GetMeshColors(const std::string& experiment) { return QV_FORWARD(GetMeshColors(experiment)); }

bool Project::SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& placement) { return QV_FORWARD(SetPDB(experiment, name, placement)); }

std::vector<std::string> Project::GetPDBs(const std::string& experiment) { return QV_FORWARD(GetPDBs(experiment)); }

bool Project::DeletePDB(const std::string& experiment, const std::string& name) { return QV_FORWARD(DeletePDB(experiment, name)); }

std::vector<std::string> Project::GetTags(const std::string& experiment) { return QV_FORWARD(GetTags(experiment)); }

bool Project::CreateTag(const std::string& experiment, const std::string& tag) { return QV_FORWARD(CreateTag(experiment, tag)); }

bool Project::DeleteTag(const std::string& experiment, const std::string& tag) { return QV_FORWARD(DeleteTag(experiment, tag)); }

// The tag comes before the mesh, and RemoveTagFromMesh keeps the same order. All three parameters
// are strings, so the compiler will not notice a mix-up.
bool Project::AddTagToMesh(const std::string& experiment, const std::string& tag, const std::string& mesh) { return QV_FORWARD(AddTagToMesh(experiment, tag, mesh)); }

bool Project::RemoveTagFromMesh(const std::string& experiment, const std::string& tag, const std::string& mesh) { return QV_FORWARD(RemoveTagFromMesh(experiment, tag, mesh)); }

std::vector<std::string> Project::GetMeshTags(const std::string& experiment, const std::string& mesh) { return QV_FORWARD(GetMeshTags(experiment, mesh)); }

void Project::SetTagOpacity(const std::string& experiment, const std::string& tag, float opacity) { return QV_FORWARD(SetTagOpacity(experiment, tag, opacity)); }

bool Project::ExportMeshReviewJSON(const std::string& experiment, const std::string& path) { return QV_FORWARD(ExportMeshReviewJSON(experiment, path)); }

bool Project::ImportMeshReviewJSON(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportMeshReviewJSON(experiment, path)); }

bool Project::CreateLabel(const std::string& experiment, const std::string& text) { return QV_FORWARD(CreateLabel(experiment, text)); }

// A label is addressed by its text, the same value CreateLabel was given; there is no separate id
// to keep.
bool Project::DeleteLabel(const std::string& experiment, const std::string& text) { return QV_FORWARD(DeleteLabel(experiment, text)); }

std::vector<std::string> Project::GetLabels(const std::string& experiment) { return QV_FORWARD(GetLabels(experiment)); }

int Project::GetNumberOfMVDPoints(const std::string& experiment) { return QV_FORWARD(GetNumberOfMVDPoints(experiment)); }

bool Project::ImportMultivariateDataCSV(const std::string& experiment, const std::string& path) { return QV_FORWARD(ImportMultivariateDataCSV(experiment, path)); }

void Project::DeleteMultivariateData(const std::string& experiment) { return QV_FORWARD(DeleteMultivariateData(experiment)); }

bool Project::ImportCountCSVFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 v) {
    (void)v;
    // The extent is computed inside the macro argument, not in a statement before it, because
    // m_impl is null in a closed handle and would be dereferenced before the macro could answer.
    // The scale of 1 per axis makes the extent come out in voxels: 1000 voxels of size 0.5 span
    // 500 units, but at size 1 they span 1000.
    return QV_FORWARD(ImportCountCSVFromVaa3D(experiment, path, m_impl->GetProjectDimensions(glm::vec3(1.0f))));
}

}  // namespace ProjectIO
