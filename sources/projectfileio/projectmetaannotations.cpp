// The annotation-record operations of a project: counting, deleting, importing and
// exporting each family of one experiment without opening the project in the scene.
#include <filesystem>
#include <map>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/annotationservices.h"
#include "projectfileio/projectmeta.h"

namespace ProjectIO {

namespace {

constexpr const char* k_countingPointsPrefix = "countingPoints::";
constexpr const char* k_countUniqueIDKey = "countUniqueID";
// ImportCountLists writes this key and the next two: the number of points, the points per series,
// and the id that follows the last point.
constexpr const char* k_importedCountKey = "m_count";
constexpr const char* k_importedCountMapKey = "m_countmap";
constexpr const char* k_importedUniqueIDKey = "m_uniqueID";
constexpr const char* k_onionSeriesPrefix = "multiTracking::";
constexpr const char* k_tracesPrefix = "tracking::";
constexpr const char* k_distancePrefix = "distanceMeasurements::";
constexpr const char* k_labelPositionPrefix = "measurementsLabelPos::";
constexpr const char* k_anglePrefix = "angleMeasurements::";
// This counter and the next are records of their own. GetNumberOfMeasurements trusts them and does
// not look at the measurements, so code that adds or removes measurements has to keep them in
// step.
constexpr const char* k_measurementCountKey = "numberOfMeasurements";
constexpr const char* k_angleCountKey = "numberOfAngles";
constexpr const char* k_vertexPrefix = "swcVertices::";
constexpr const char* k_edgePrefix = "edge::";
constexpr const char* k_sectionPrefix = "sectionMapping::";
// A label "soma" lies under "labels:: soma". This shorter prefix, without the blank, still matches
// it, so GetLabels reads with this one while CreateLabel and DeleteLabel build whole keys with the
// next.
constexpr const char* k_labelPrefix = "labels::";
constexpr const char* k_labelKeyPrefix = "labels:: ";  // one blank before the text
constexpr const char* k_mvdPrefix = "multivariateData::";
constexpr const char* k_mvdNameKey = "mvdName";
constexpr const char* k_mvdCountKey = "mvdCount";
// The counting tool has seven colours; later series have nowhere to go.
constexpr size_t k_maxCountSeries = 7;

// Wide text that keeps the path's bytes, whatever the locale (the managers turn it back).
std::wstring WidePath(const std::string& path) { return StringEncoding::BytesToWide(path); }
// On POSIX systems native() is the narrow string of the path's own bytes, so the overload above
// gets them without a locale conversion in between.
std::wstring WidePath(const std::filesystem::path& path) { return WidePath(path.native()); }

// Starts a request with the two things file operations share. Callers add vector, projectName,
// narrowPaths or graph where their format needs one.
AnnotationFileRequest FileRequest(std::vector<std::wstring> paths, const CoordinateFrame& frame) {
    AnnotationFileRequest request;
    request.paths = std::move(paths);
    request.frame = frame;
    return request;
}

}  // namespace

// ---- counting points ---------------------------------------------------------------------

int ProjectMeta::GetNumberOfCounts(const std::string& experiment) {
    // The selection has to come before ExperimentKey below, which is given no experiment name and
    // can only build the key for the one the accessor holds as current. The other methods that
    // read a list of records keep the same order.
    if (!SelectExperiment(experiment)) return 0;
    std::vector<ColorPointRecord> points;
    ReadColorPointsFromDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_countingPointsPrefix), points);
    // Counts the records that were read, not a stored counter, so the cost grows with the number
    // of points.
    return static_cast<int>(points.size());
}

void ProjectMeta::DeleteCounts(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return;
    // DeletePrefix takes the bare prefix, whereas the functions that read lists of records take a
    // key made by ExperimentKey. The two forms are not interchangeable.
    m_dbAccessor.DeletePrefix(k_countingPointsPrefix);
    // The id counter does not begin with the deleted prefix, so it has to be reset separately.
    WriteIntToDB(m_dbAccessor, k_countUniqueIDKey, 0);
}

// One manager file operation on a copy of the accessor, after selecting the experiment.
template <typename Family>
static bool RunOnExperiment(bool selected, const AnnotationFormats& formats, Family AnnotationFormats::*family,
                            AnnotationFileOperation Family::*operation, const char* name, const DBAccessor& db,
                            const AnnotationFileRequest& request) {
    // Callers pass SelectExperiment's answer as an argument, and C++ leaves the order in which
    // arguments are evaluated open. This works because db is a reference that is used only after
    // the selection, and because no other argument depends on the current experiment. An argument
    // that does depend on it needs a selection in a statement of its own before the call.
    if (!selected) return false;
    // The two member pointers pick the operation in two steps: family names a group in the table,
    // such as countingPoints, and operation names an entry in that group, such as dumpCSV. The
    // template thus serves each group without a switch.
    return RunAnnotationFormat(formats, family, operation, name, db, request);
}

bool ProjectMeta::ExportCountJSON(const std::string& experiment, const std::string& path) {
    // GetAnnotationFormats returns a shared_ptr by value, and this temporary lives until the whole
    // statement ends. The table therefore outlasts the operation even if another one is set
    // meanwhile. Binding a reference to *GetAnnotationFormats() in an earlier statement would lose
    // that hold.
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::countingPoints, &CountingPointFormats::dumpJSON, "CountingPointManager::DumpJSON", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ExportCountCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::countingPoints, &CountingPointFormats::dumpCSV, "CountingPointManager::DumpCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ImportCountJSON(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::countingPoints, &CountingPointFormats::ingestJSON, "CountingPointManager::IngestJSON", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ImportCountCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::countingPoints, &CountingPointFormats::ingestCSV, "CountingPointManager::IngestCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ImportCountCSVFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 scale) {
    AnnotationFileRequest request = FileRequest({WidePath(path)}, m_coordinateFrame);
    // The scale reaches the reader only through this general vector field; the points are not
    // scaled here.
    request.vector = scale;
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::countingPoints, &CountingPointFormats::ingestCSVFromVaa3D, "CountingPointManager::IngestCSVFromVaa3D",
                           m_dbAccessor, request);
}

// Takes no experiment and writes to the current one, so the caller selects it first, as
// OpenImarisProject does with SetExperiment. The index of a list is its series number. An empty
// outer vector answers false and writes nothing.
bool ProjectMeta::ImportCountLists(const std::vector<std::vector<glm::vec3>>& lists) {
    if (lists.empty()) return false;
    // Built and tested before anything is staged, so an experiment whose keys do not fit ends the
    // import early. The key stays the same for all points and is reused in the loop.
    const std::string uniqueIDKey = ExperimentKey(m_dbAccessor, k_importedUniqueIDKey);
    if (uniqueIDKey.empty()) return false;  // the experiment's keys do not fit (logged)
    Print(LogInfo, "loading: countingPoints");
    // Every point and the counts in one write.
    DBAccessor db = m_dbAccessor.Staged();
    // n is the id of the next point and m the number of points so far. Two points in list 0, none
    // in list 1 and one in list 2 get the ids 0, 1 and 2; at the end m is 3 and countMap holds {0:
    // 2, 2: 1}. Ids start at 0 in each call, so a second import writes to the same keys again.
    int32_t n = 0;
    int32_t m = 0;
    std::map<int32_t, int32_t> countMap;
    for (size_t i = 0; i < lists.size(); ++i) {
        // An empty list is skipped but keeps its index, so later lists hold on to their series
        // numbers. As this test comes before the limit, empty lists past the seventh raise no
        // message.
        if (lists[i].empty()) continue;
        if (i >= k_maxCountSeries) {
            NotificationMessage("Currently Qvistor does not support more than 7 series of counting points.");
            // Leaves the loop but not the method: the series taken so far are still committed, and
            // the answer can be true although later lists were dropped.
            break;
        }
        const int32_t series = static_cast<int32_t>(i);
        for (const glm::vec3& p : lists[i]) {
            // The result depends on m_coordinateFrame, so the frame must be set before the import.
            // OpenImarisProject sets one with a bottom-left origin and physical units first; the
            // stored position is then in voxels from the centre.
            const glm::vec3 position = m_coordinateFrame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels);
            ++countMap[series];
            m = n + 1;
            // Staged again for every point, so the value left at the end is one past the highest
            // id, 3 in the example above. When all lists are empty this key is not written, while
            // the count below is written as 0.
            db.WriteRaw(uniqueIDKey, m);
            WriteColorPointToDB(db, ExperimentKey(db, k_countingPointsPrefix + std::to_string(n)),
                                ColorPointRecord{position, series, n});
            n = m;
        }
    }
    WriteIntToDB(db, k_importedCountKey, m);
    db.WriteExperimentValue(k_importedCountMapKey, countMap);
    // The records are only staged up to this point, so the answer of the commit decides whether
    // the import succeeded.
    return db.CommitStaged();
}

// ---- onion series ----------------------------------------------------------------------------

int ProjectMeta::GetNumberOfOnionSeries(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return 0;
    std::vector<std::pair<std::string, OnionSeriesRecord>> series;
    ReadOnionPointSeriesFromDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_onionSeriesPrefix), series);
    // This is the number of series, not of the points in them; GetNumberOfTraces, by contrast,
    // adds up points.
    return static_cast<int>(series.size());
}

void ProjectMeta::DeleteOnionSeries(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return;
    m_dbAccessor.DeletePrefix(k_onionSeriesPrefix);
}

bool ProjectMeta::ExportOnionSeriesCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::onionSeries, &OnionSeriesFormats::dumpCSV, "OnionTrackingManager::DumpCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ImportOnionSeriesCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::onionSeries, &OnionSeriesFormats::ingestCSV, "OnionTrackingManager::IngestCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

// ---- point traces --------------------------------------------------------------------------------

int ProjectMeta::GetNumberOfTraces(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return 0;
    std::vector<std::pair<std::string, TraceRecord>> traces;
    ReadTracesFromDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_tracesPrefix), traces);
    size_t points = 0;
    // Traces with 4 and 6 points give 10, and a trace without points adds nothing.
    for (const auto& trace : traces) points += trace.second.points.size();
    return static_cast<int>(points);
}

void ProjectMeta::DeleteTraces(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return;
    m_dbAccessor.DeletePrefix(k_tracesPrefix);
}

bool ProjectMeta::ExportTraceJSON(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::pointTraces, &PointTraceFormats::dumpJSON, "PointTraceManager::DumpJSON", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ExportTraceCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::pointTraces, &PointTraceFormats::dumpCSV, "PointTraceManager::DumpCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ImportTraceJSON(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::pointTraces, &PointTraceFormats::ingestJSON, "PointTraceManager::IngestJSON", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ImportTraceCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::pointTraces, &PointTraceFormats::ingestCSV, "PointTraceManager::IngestCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

// ---- measurements --------------------------------------------------------------------------------

int ProjectMeta::GetNumberOfMeasurements(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return 0;
    // Adds two stored counters and reads no measurement: numberOfAngles 2 and numberOfMeasurements
    // 3 give 5. A counter that was never written counts as 0.
    return ReadIntFromDB(m_dbAccessor, k_angleCountKey, 0) + ReadIntFromDB(m_dbAccessor, k_measurementCountKey, 0);
}

void ProjectMeta::DeleteMeasurements(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return;
    m_dbAccessor.DeletePrefix(k_distancePrefix);
    // Label positions lie under a prefix of their own, so deleting the distances does not reach
    // them.
    m_dbAccessor.DeletePrefix(k_labelPositionPrefix);
    m_dbAccessor.DeletePrefix(k_anglePrefix);
    // Neither counter's key begins with a prefix deleted above. Without these two writes
    // GetNumberOfMeasurements would go on reporting the old sum.
    WriteIntToDB(m_dbAccessor, k_measurementCountKey, 0);
    WriteIntToDB(m_dbAccessor, k_angleCountKey, 0);
}

bool ProjectMeta::ExportMeasurementJSON(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::measurements, &MeasurementFormats::dumpJSON, "MeasuringToolManager::DumpJSON", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ExportMeasurementCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::measurements, &MeasurementFormats::dumpCSV, "MeasuringToolManager::DumpCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ImportMeasurementJSON(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::measurements, &MeasurementFormats::ingestJSON, "MeasuringToolManager::IngestJSON", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ImportMeasurementCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::measurements, &MeasurementFormats::ingestCSV, "MeasuringToolManager::IngestCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

// ---- skeletons -----------------------------------------------------------------------------------

int ProjectMeta::GetNumberOfSkeletonNodes(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return 0;
    std::vector<std::pair<std::string, SwcVertexRecord>> vertices;
    ReadSWCVerticesFromDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_vertexPrefix), vertices);
    // Covers the vertices of all skeletons in the experiment together; edges and sections are not
    // counted.
    return static_cast<int>(vertices.size());
}

void ProjectMeta::DeleteSkeletons(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return;
    // Vertices, edges and section mappings are three families of records that make up the
    // skeletons, so they are deleted together. GetNumberOfSkeletonNodes looks at vertices alone
    // and would answer 0 even if the other two were left behind.
    m_dbAccessor.DeletePrefix(k_vertexPrefix);
    m_dbAccessor.DeletePrefix(k_edgePrefix);
    m_dbAccessor.DeletePrefix(k_sectionPrefix);
}

bool ProjectMeta::ExportSkeletonHOC(const std::string& experiment, const std::string& path) {
    // Selected in a statement of its own, so that an unknown experiment returns before the request
    // is built and the project name is asked for.
    if (!SelectExperiment(experiment)) return false;
    AnnotationFileRequest request = FileRequest({WidePath(path)}, m_coordinateFrame);
    // The name comes from the concrete project class, as GetProjectName is pure virtual in this
    // one. The HOC and SWC operations are given it, the CSV export is not.
    request.projectName = GetProjectName();
    return RunAnnotationFormat(*GetAnnotationFormats(), &AnnotationFormats::skeletons, &SkeletonFormats::dumpHOC, "SWCManager::DumpHOC", m_dbAccessor, request);
}

bool ProjectMeta::ExportSkeletonSWC(const std::string& experiment, const std::string& path) {
    if (!SelectExperiment(experiment)) return false;
    AnnotationFileRequest request = FileRequest({WidePath(path)}, m_coordinateFrame);
    request.projectName = GetProjectName();
    return RunAnnotationFormat(*GetAnnotationFormats(), &AnnotationFormats::skeletons, &SkeletonFormats::dumpSWC, "SWCManager::DumpSWC", m_dbAccessor, request);
}

bool ProjectMeta::ExportSkeletonCSV(const std::string& experiment, const std::string& path) {
    return RunOnExperiment(SelectExperiment(experiment), *GetAnnotationFormats(), &AnnotationFormats::skeletons, &SkeletonFormats::dumpCSV, "SWCManager::DumpCSV", m_dbAccessor,
                           FileRequest({WidePath(path)}, m_coordinateFrame));
}

bool ProjectMeta::ExportAdjacencyListCSV(const std::string& experiment, const std::string& path) {
    if (!SelectExperiment(experiment)) return false;
    const std::filesystem::path given(path);
    const std::filesystem::path folder = given.parent_path();
    // The given path only supplies a folder and a stem: "/data/cells.csv" leads to
    // "/data/cells_adjacency.csv" and "/data/cells_positions.csv". stem() drops just the last
    // extension, so "cells.v2.csv" keeps "cells.v2". A bare file name has an empty parent path,
    // and the two names then stay relative to the working directory.
    const std::string stem = given.stem().string();
    // The operation gets the two files as a plain list, so their order matters: adjacency first,
    // positions second.
    AnnotationFileRequest request = FileRequest(
        {WidePath(folder / (stem + "_adjacency.csv")), WidePath(folder / (stem + "_positions.csv"))}, m_coordinateFrame);
    // Both files are written, the second also when the first fails.
    return RunAnnotationFormat(*GetAnnotationFormats(), &AnnotationFormats::skeletons, &SkeletonFormats::dumpAdjacencyAndPositions, "SWCManager::DumpAdjacencyAndPositions", m_dbAccessor, request);
}

bool ProjectMeta::ImportSkeletonSWC(const std::string& experiment, const std::vector<std::string>& paths) {
    if (!SelectExperiment(experiment)) return false;
    AnnotationFileRequest request = FileRequest({}, m_coordinateFrame);
    // All files go into one request and are read by a single operation. An empty list is not
    // caught here; the operation then runs with no paths.
    for (const std::string& path : paths) request.paths.push_back(WidePath(path));
    request.projectName = GetProjectName();
    return RunAnnotationFormat(*GetAnnotationFormats(), &AnnotationFormats::skeletons, &SkeletonFormats::ingestSWCs, "SWCManager::IngestSWCs", m_dbAccessor, request);
}

bool ProjectMeta::ImportSkeletonSWCFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 v) {
    if (!SelectExperiment(experiment)) return false;
    AnnotationFileRequest request = FileRequest({WidePath(path)}, m_coordinateFrame);
    // Handed on untouched in the same field that carries the scale of the counting points import.
    request.vector = v;
    request.projectName = GetProjectName();
    return RunAnnotationFormat(*GetAnnotationFormats(), &AnnotationFormats::skeletons, &SkeletonFormats::ingestSWCFromVaa3D, "SWCManager::IngestSWCFromVaa3D", m_dbAccessor, request);
}

bool ProjectMeta::ImportSkeletonHOC(const std::string& experiment, const std::vector<std::string>& paths) {
    if (!SelectExperiment(experiment)) return false;
    AnnotationFileRequest request = FileRequest({}, m_coordinateFrame);
    // The HOC reader takes the paths as the narrow strings they came in, in a field of their own;
    // request.paths stays empty.
    request.narrowPaths = paths;
    request.projectName = GetProjectName();
    return RunAnnotationFormat(*GetAnnotationFormats(), &AnnotationFormats::skeletons, &SkeletonFormats::ingestHOCs, "SWCManager::IngestHOCs", m_dbAccessor, request);
}

// Like ImportCountLists, this selects nothing and works on the current experiment and the frame
// set before.
bool ProjectMeta::ImportSWCGraph(SWCP::Graph& graph) {
    AnnotationFileRequest request = FileRequest({}, m_coordinateFrame);
    // The request holds a pointer to the caller's graph, which is not const, so the operation can
    // change it and the graph has to stay alive until the call returns.
    request.graph = &graph;
    return RunAnnotationFormat(*GetAnnotationFormats(), &AnnotationFormats::skeletons, &SkeletonFormats::ingestSWCGraph, "SWCManager::IngestSWCGraph", m_dbAccessor, request);
}

// ---- labels ----------------------------------------------------------------------------------------

bool ProjectMeta::CreateLabel(const std::string& experiment, const std::string& text) {
    if (!SelectExperiment(experiment)) return false;
    // False when the label's key is past the database's limit (never cut to fit).
    return m_dbAccessor.WriteExperimentValue(k_labelKeyPrefix + text, text);
}

bool ProjectMeta::DeleteLabel(const std::string& experiment, const std::string& text) {
    if (!SelectExperiment(experiment)) return false;
    // The key is rebuilt from the text, so the text has to match the stored label exactly,
    // including case and blanks.
    return m_dbAccessor.Delete(k_labelKeyPrefix + text);
}

std::vector<std::string> ProjectMeta::GetLabels(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    std::vector<std::pair<std::string, std::string>> records;
    ReadStringsFromDB(m_dbAccessor, ExperimentKey(m_dbAccessor, k_labelPrefix), records);
    std::vector<std::string> labels;
    for (auto& record : records) labels.push_back(std::move(record.second));
    return labels;
}

// ---- multivariate data ----------------------------------------------------------------------------

int ProjectMeta::GetNumberOfMVDPoints(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return 0;
    // Reads the stored counter, not the table, and answers 0 when there is none.
    return ReadIntFromDB(m_dbAccessor, k_mvdCountKey, 0);
}

bool ProjectMeta::ImportMultivariateDataCSV(const std::string& experiment, const std::string& path) {
    if (!SelectExperiment(experiment)) return false;
    // The name of the table the project shows changes only with a table stored under it: a
    // refused file leaves the earlier table shown.
    // Table and name are stored in one write.
    DBAccessor staged = m_dbAccessor.Staged();
    // The loader gets the staged accessor, not m_dbAccessor, so the table it writes waits for the
    // same commit as the name. When it fails, the method returns without committing.
    if (!RunAnnotationFormat(*GetAnnotationFormats(), &AnnotationFormats::multivariateData, &MultivariateDataFormats::ingestCSV, "MVD::Loader::IngestFromCSV", staged, FileRequest({WidePath(path)}, m_coordinateFrame)))
        return false;
    // The table is named after the file without its folder and last extension, "cells" for
    // "/data/cells.csv". The commit comes last in the condition, so a name that cannot be stored
    // keeps the table from being committed too.
    return staged.WriteExperimentValue(k_mvdNameKey, std::filesystem::path(path).stem().string()) && staged.CommitStaged();
}

void ProjectMeta::DeleteMultivariateData(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return;
    m_dbAccessor.DeletePrefix(k_mvdPrefix);
    // The name and the count do not begin with the table's prefix and are deleted by key. With the
    // count gone, GetNumberOfMVDPoints falls back to 0.
    m_dbAccessor.Delete(k_mvdNameKey);
    m_dbAccessor.Delete(k_mvdCountKey);
}

}  // namespace ProjectIO
