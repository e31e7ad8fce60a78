// `qvistor annotations PROJECT import|export KIND FILE [FILE...] [--origin O] [--units U]`: the project
// store's annotation imports and exports, on the project's current experiment.
#include "apps/qvistor/annotationscommand.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/services/projects/annotationformats.h"
#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "kzframework/kzassert.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/project.h"
#include "projectfileio/projectio.h"

namespace QvApp {

namespace {

using ProjectIO::Project;
using Files = std::vector<std::string>;
using Operation = std::function<bool(Project&, const std::string& experiment, const Files& files)>;
using Count = int (Project::*)(const std::string&);

// The files an export of FILE wrote at or after `since`, in order; none when it wrote none.
using WrittenFiles = Files (*)(const std::string& file, std::filesystem::file_time_type since);

struct Kind {
    const char* name;
    Operation importFile;  // empty: export only
    Operation exportFile;  // empty: import only
    Count count;           // what an import reports; null: nothing
    const char* items;
    bool manyFiles = false;  // the import takes several files at once
    int (*countAll)(Project&, const std::string&) = nullptr;  // in place of count
    WrittenFiles written = nullptr;  // an export that writes files of other names than FILE
    // An export whose file holds only some of the kind: the count its FILE holds, and what
    // is left out.
    int (*countInFile)(const std::string& file) = nullptr;
    const char* leftOut = nullptr;
};

bool WrittenSince(const std::string& path, std::filesystem::file_time_type since) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    return !error && time >= since;
}

// Files numbered on from the first while each was written by this export.
Files NumberedWritten(const std::function<std::string(int)>& name, std::filesystem::file_time_type since) {
    Files files;
    for (int k = 0; k < 100000 && WrittenSince(name(k), since); ++k) files.push_back(name(k));
    return files;
}

std::string WithoutLastFour(const std::string& text) { return text.size() > 4 ? text.substr(0, text.size() - 4) : text; }

// SWC: a file a neuron, FILE's name without its last four characters and a five-digit number.
Files WrittenSWC(const std::string& file, std::filesystem::file_time_type since) {
    return NumberedWritten(
        [&](int k) {
            char number[16];
            std::snprintf(number, sizeof(number), "%05d", k);
            return WithoutLastFour(file) + number + ".swc";
        },
        since);
}

// Skeleton CSV: FILE for the first neuron, "FILE-STEM (k).csv" for the others.
Files WrittenSkeletonCSV(const std::string& file, std::filesystem::file_time_type since) {
    return NumberedWritten(
        [&](int k) { return k == 0 ? file : WithoutLastFour(file) + " (" + std::to_string(k) + ").csv"; }, since);
}

// Adjacency: two files beside FILE, named by its stem.
Files WrittenAdjacency(const std::string& file, std::filesystem::file_time_type since) {
    const std::filesystem::path path(file);
    const std::filesystem::path stem = path.parent_path() / path.stem();
    Files files;
    for (const char* ending : {"_adjacency.csv", "_positions.csv"})
        if (WrittenSince(stem.string() + ending, since)) files.push_back(stem.string() + ending);
    return files;
}

int CountMeshes(Project& p, const std::string& e) { return int(p.GetMeshNamesAndSizes(e).size()); }

// A measurements CSV file: a header line, then a line per length measurement.
int CountCsvRows(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) ++lines;
    return std::max(0, lines - 1);
}

// Writes each stored mesh as OBJ text; false when any file was not written. A name that
// would leave the folder is refused.
bool ExportMeshes(Project& p, const std::string& e, const std::string& target) {
    const auto meshes = p.GetMeshNamesAndSizes(e);
    if (meshes.empty()) {
        return StepFailed(Refusal("the project holds no mesh"));
    }
    std::error_code error;
    const bool folder = std::filesystem::is_directory(target, error);
    if (!folder && meshes.size() > 1) {
        return StepFailed(Refusal("the project holds %zu meshes: give a folder", meshes.size()));
    }
    std::vector<std::string> names;
    std::vector<std::wstring> paths;
    for (const auto& entry : meshes) {
        const std::string& name = entry.first;
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name.find_first_of("\r\n") != std::string::npos || name == "." ||
            name == "..") {
            return StepFailed(Refusal("the mesh name \"%s\" is no file name; it is not exported", name.c_str()));
        }
        names.push_back(name);
        // Bytes as they are, as the project's own path lists are turned into paths.
        const std::filesystem::path path = folder ? std::filesystem::path(target) / name : std::filesystem::path(target);
        paths.push_back(StringEncoding::BytesToWide(path.native()));
    }
    return p.ExportMeshOBJsSync(e, names, paths);
}

template <bool (Project::*Member)(const std::string&, const std::string&)>
Operation Call() {
    return [](Project& p, const std::string& e, const Files& f) { return (p.*Member)(e, f.front()); };
}

template <bool (Project::*Member)(const std::string&, const std::vector<std::string>&)>
Operation CallMany() {
    return [](Project& p, const std::string& e, const Files& f) { return (p.*Member)(e, f); };
}

const Kind k_kinds[] = {
    {"counts-csv", Call<&Project::ImportCountCSV>(), Call<&Project::ExportCountCSV>(), &Project::GetNumberOfCounts,
     "counting points"},
    {"counts-json", Call<&Project::ImportCountJSON>(), Call<&Project::ExportCountJSON>(), &Project::GetNumberOfCounts,
     "counting points"},
    {"counts-vaa3d",
     [](Project& p, const std::string& e, const Files& f) { return p.ImportCountCSVFromVaa3D(e, f.front(), glm::vec3(1.0f)); },
     {}, &Project::GetNumberOfCounts, "counting points"},
    // The CSV file holds the length measurements only; angles are said to be left out.
    {"measurements-csv", Call<&Project::ImportMeasurementCSV>(), Call<&Project::ExportMeasurementCSV>(),
     &Project::GetNumberOfMeasurements, "measurements", false, nullptr, nullptr, &CountCsvRows,
     "angle measurements: a measurements CSV file holds lengths only (measurements-json holds both)"},
    {"measurements-json", Call<&Project::ImportMeasurementJSON>(), Call<&Project::ExportMeasurementJSON>(),
     &Project::GetNumberOfMeasurements, "measurements"},
    {"traces-csv", Call<&Project::ImportTraceCSV>(), Call<&Project::ExportTraceCSV>(), &Project::GetNumberOfTraces,
     "trace points"},
    {"traces-json", Call<&Project::ImportTraceJSON>(), Call<&Project::ExportTraceJSON>(), &Project::GetNumberOfTraces,
     "trace points"},
    {"onion-csv", Call<&Project::ImportOnionSeriesCSV>(), Call<&Project::ExportOnionSeriesCSV>(),
     &Project::GetNumberOfOnionSeries, "onion series"},
    // Skeletons: SWC and HOC imports take several files; an SWC or CSV export writes one file
    // per neuron, the adjacency export FILE's stem with "_adjacency.csv" and "_positions.csv".
    {"swc", CallMany<&Project::ImportSkeletonSWC>(), Call<&Project::ExportSkeletonSWC>(),
     &Project::GetNumberOfSkeletonNodes, "skeleton nodes", true, nullptr, &WrittenSWC},
    {"swc-vaa3d",
     [](Project& p, const std::string& e, const Files& f) {
         // Vaa3D positions are centred on the volume's extent in voxels.
         return p.ImportSkeletonSWCFromVaa3D(e, f.front(), glm::vec3(p.GetProjectDimensionsInUnitVoxels()));
     },
     {}, &Project::GetNumberOfSkeletonNodes, "skeleton nodes"},
    {"hoc", CallMany<&Project::ImportSkeletonHOC>(), Call<&Project::ExportSkeletonHOC>(),
     &Project::GetNumberOfSkeletonNodes, "skeleton nodes", true},
    {"skeleton-csv", {}, Call<&Project::ExportSkeletonCSV>(), &Project::GetNumberOfSkeletonNodes, "skeleton nodes",
     false, nullptr, &WrittenSkeletonCSV},
    {"adjacency", {}, Call<&Project::ExportAdjacencyListCSV>(), &Project::GetNumberOfSkeletonNodes, "skeleton nodes",
     false, nullptr, &WrittenAdjacency},
    {"multivariate-csv", Call<&Project::ImportMultivariateDataCSV>(), {}, &Project::GetNumberOfMVDPoints,
     "data points"},
    // The short name of the same import: a table shown as the project's scatter plot.
    {"mvd", Call<&Project::ImportMultivariateDataCSV>(), {}, &Project::GetNumberOfMVDPoints, "data rows"},
    // Meshes: the import takes .obj, .glb, .fbx, .ng, .stp and .step files; the export writes
    // every stored mesh as OBJ text into FILE, a folder (or, for a project of one mesh, a file).
    {"mesh",
     [](Project& p, const std::string& e, const Files& f) {
         std::vector<std::wstring> paths;
         // Bytes as they are: a name that is not text in the locale is still a file.
         for (const std::string& file : f) paths.push_back(StringEncoding::BytesToWide(file));
         return p.ImportMeshOBJsSync(e, paths);
     },
     [](Project& p, const std::string& e, const Files& f) { return ExportMeshes(p, e, f.front()); }, nullptr, "meshes",
     true, &CountMeshes},
    // The mesh-review record as its JSON document (grades, review times and markers by mesh name).
    {"mesh-review", Call<&Project::ImportMeshReviewJSON>(), Call<&Project::ExportMeshReviewJSON>(), nullptr,
     "mesh reviews"},
};

const char* const k_usage =
    "usage: qvistor annotations PROJECT import|export KIND FILE [FILE...] [--origin center|bottom-left] "
    "[--units physical|voxels]\n";

// Other names of the same kinds.
const std::pair<const char*, const char*> k_aliases[] = {
    {"onion", "onion-csv"}, {"trace-csv", "traces-csv"}, {"trace-json", "traces-json"}};

const Kind* FindKind(const std::string& name) {
    std::string wanted = name;
    for (const auto& [alias, kind] : k_aliases)
        if (wanted == alias) wanted = kind;
    for (const Kind& kind : k_kinds)
        if (wanted == kind.name) return &kind;
    return nullptr;
}

std::string KindNames(bool import) {
    std::string names;
    for (const Kind& kind : k_kinds) {
        if (!(import ? bool(kind.importFile) : bool(kind.exportFile))) continue;
        names += names.empty() ? "" : ", ";
        names += kind.name;
    }
    return names;
}

struct Options {
    ProjectIO::CoordinateFrame::Origin origin = ProjectIO::CoordinateFrame::Center;
    ProjectIO::CoordinateFrame::Units units = ProjectIO::CoordinateFrame::PhysicalUnits;
};

KZ::Status ParseOptions(int argc, char** argv, int first, Options& options) {
    for (int i = first; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Refusal("%s needs a value", option.c_str());
        const std::string value = argv[i + 1];
        if (option == "--origin" && (value == "center" || value == "bottom-left")) {
            options.origin = value == "center" ? ProjectIO::CoordinateFrame::Center : ProjectIO::CoordinateFrame::BottomLeft;
        } else if (option == "--units" && (value == "physical" || value == "voxels")) {
            options.units = value == "physical" ? ProjectIO::CoordinateFrame::PhysicalUnits : ProjectIO::CoordinateFrame::Voxels;
        } else {
            return Refusal("unknown option or value: %s %s", option.c_str(), value.c_str());
        }
    }
    return KZ::Status::Ok();
}

}  // namespace

int Annotations(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "%s", k_usage);
        return 2;
    }
    const std::string projectPath = argv[1], direction = argv[2], kindName = argv[3];
    if (direction != "import" && direction != "export")
        return UsageFailed(Refusal("the second argument is \"import\" or \"export\", not \"%s\"", direction.c_str()),
                           k_usage);
    const bool import = direction == "import";
    const Kind* kind = FindKind(kindName);
    if (!kind || !(import ? bool(kind->importFile) : bool(kind->exportFile))) {
        return CommandFailed(Refusal("no %s of \"%s\"; the kinds are: %s", direction.c_str(), kindName.c_str(),
                                     KindNames(import).c_str()),
                             2);
    }
    int next = 4;
    Files files;
    while (next < argc && std::strncmp(argv[next], "--", 2) != 0) files.push_back(argv[next++]);
    if (files.empty() || (files.size() > 1 && !(import && kind->manyFiles))) {
        return UsageFailed(Refusal("%s %s takes %s", direction.c_str(), kindName.c_str(),
                                   import && kind->manyFiles ? "one or more files" : "one file"),
                           k_usage);
    }
    std::string file;  // what the messages name
    for (const std::string& each : files) file += (file.empty() ? "" : ", ") + each;
    Options options;
    if (const KZ::Status parsed = ParseOptions(argc, argv, next, options); !parsed.IsOk())
        return UsageFailed(parsed, k_usage);
    if (import) {
        for (const std::string& each : files) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(each, error)) {
                return CommandFailed(Refusal("%s is not a readable file", each.c_str()));
            }
        }
    }

    LoggingFunc = ErrorsToStderr;
    Project project;
    const ProjectIO::OpenMode mode = import ? ProjectIO::OpenMode::ReadWrite : ProjectIO::OpenMode::ReadOnly;
    // The engine's formats, as the running program hands them to the projects it opens.
    const auto formats = std::make_shared<const ProjectIO::AnnotationFormats>(EngineAnnotationFormats());
    if (const KZ::Status opened = ProjectIO::OpenProject(projectPath, mode, project, formats); !opened.IsOk()) {
        return CommandFailed(opened);
    }
    // The file's coordinates: its origin and units over the project's voxel size and extent.
    ProjectIO::CoordinateFrame frame(project.GetVoxelSize(), glm::vec3(project.GetProjectDimensionsInUnitVoxels()));
    frame.SetOrigin(options.origin);
    frame.SetUnits(options.units);
    project.SetCoordinateFrame(frame);

    const std::string experiment = project.GetCurrentExperiment();
    const Operation& operation = import ? kind->importFile : kind->exportFile;
    // Coarse file times can lag the clock: a second's margin.
    const auto started = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
    if (!operation(project, experiment, files)) {
        return CommandFailed(Refusal("the %s of %s failed; the project's %s are as they were", direction.c_str(),
                                     file.c_str(), kind->items));
    }
    // An export that writes files of its own names reports those; one that wrote none (a
    // skeleton export of a project without a skeleton) did not export.
    if (!import && kind->written) {
        const Files written = kind->written(files.front(), started);
        if (written.empty()) {
            return CommandFailed(Refusal("the project holds no %s: no file was written", kind->items));
        }
        file.clear();
        for (const std::string& each : written) file += (file.empty() ? "" : ", ") + each;
    }
    const int held = kind->countAll ? kind->countAll(project, experiment)
                     : kind->count ? (project.*(kind->count))(experiment) : 0;
    // What an export reports is what its file holds.
    const int count = !import && kind->countInFile ? kind->countInFile(file) : held;
    // What was imported is in the project once its files are finished.
    if (import)
        if (const KZ::Status finished = project.FinishFiles(); !finished.IsOk()) return CommandFailed(finished);
    // Kinds without a count (the mesh-review record) report only what moved.
    const std::string what =
        kind->countAll || kind->count ? std::to_string(count) + " " + kind->items : std::string(kind->items);
    if (import)
        printf("Imported %s from %s\n", what.c_str(), file.c_str());
    else
        printf("Exported %s to %s\n", what.c_str(), file.c_str());
    if (!import && kind->leftOut && held > count) printf("Not exported: %d %s\n", held - count, kind->leftOut);
    return 0;
}

}  // namespace QvApp
