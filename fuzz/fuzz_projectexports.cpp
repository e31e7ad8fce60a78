// The metadata exports of a project as a careless host drives them: experiment names, labels,
// tags and texts around the metadata key limit (1024 bytes with its terminator) and with any
// bytes in them, experiments copied onto and into each other, and counting-point CSV and JSON
// files of hostile content imported, exported and imported again. Through the project handle
// and through its implementation's metadata half alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <unistd.h>

#include "fuzzhost.h"
#include "fuzzsupport.h"
#include "projectfileio/project.h"
#include "qvistorexports.h"

namespace {

namespace fs = std::filesystem;

// Reads never fail: past the end, Byte() gives 0 and Bytes() gives an empty string. A step that
// runs out of input midway therefore still makes all its calls, with Text() returning "exp"
// because 0 % 6 selects the first case.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Bytes as they come, at most `most` of them.
    std::string Bytes(size_t most) {
        // m_at never passes m_size, so the subtraction can't wrap, and a request longer than the
        // rest is cut to what is left.
        const size_t n = std::min(most, m_size - m_at);
        std::string bytes(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return bytes;
    }
    // A text the engine receives from a host: C strings end at the first NUL.
    std::string Text() {
        // The first three cases return fixed names, so separate steps often meet on the same
        // experiment and can copy, delete or fill what an earlier step made.
        switch (Byte() % 6) {
            case 0: return "exp";
            case 1: return "exp2";
            case 2: return "default";
            // Around the key limit: the joined key lands just below, at or past it.
            case 3: return std::string(1000 + Byte() % 40, char('a' + Byte() % 26));
            // Stored keys join their parts with "::", as in default::voxelSize, so this name
            // carries the separator inside it. A NUL among the added bytes ends the text where the
            // caller passes c_str().
            case 4: return "::dirs::" + Bytes(Byte() % 8);
            default: {
                const std::string raw = Bytes(Byte() % 24);
                // Without a NUL, find gives npos and substr keeps the whole text.
                return raw.substr(0, raw.find('\0'));
            }
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Strings and lists returned by the exports belong to the caller, so each getter in Step is
// wrapped in the matching release call.
void Free(const char* text) { QvFuzz::FreeHostString(text); }
void FreeList(void* list) { CSharp_delete_StringList(list); }

// Only project is an owning handle. meta points into the implementation that project holds, so it
// is valid just as long as project is, and both are replaced together.
struct Target {
    fs::path folder;
    void* project = nullptr;
    void* meta = nullptr;
    int uses = 0;
};

// A new project every few hundred inputs, so the database stays small.
Target& Project() {
    static Target target;
    // The creating input leaves uses at 0 and the next 299 raise it to 299, so one project serves
    // 300 inputs. Experiments, tags and counts carry over between those inputs, and a result can
    // depend on the inputs that ran before.
    if (target.project && ++target.uses < 300) return target;
    // The old project is deleted before a new one is created, because both use the same folder
    // path.
    if (target.project) CSharp_delete_Project(target.project);
    // A static initialiser runs once, so the exit handler is registered once however many projects
    // are made. target was constructed earlier and is therefore destroyed after the handler has
    // run, which keeps its folder path valid there.
    static const bool s_cleanup = [] {
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(target.folder, ignored);
        });
        return true;
    }();
    (void)s_cleanup;
    // The process id gives parallel fuzzing processes separate folders, so none removes or
    // overwrites the files of another.
    target.folder = fs::temp_directory_path() / ("qvfuzz_projectexports_" + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(target.folder, error);
    void* folder = CSharp_new_path(target.folder.string().c_str());
    target.project = CSharp_CreateProject__SWIG_1(folder, "fuzzed");
    CSharp_delete_path(folder);
    // The exports take void*, which carries no type to adjust the pointer by, so the conversion to
    // the metadata base has to be done here, where the implementation's type is still known.
    target.meta = CSharp_ProjectImplInterface_SWIGUpcast(static_cast<ProjectIO::Project*>(target.project)->GetImpl().get());
    target.uses = 0;
    return target;
}

std::string WriteFile(const Target& t, const char* name, const std::string& bytes) {
    const std::string path = (t.folder / name).string();
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before an importer opens the path. A file of the same name from an earlier step is
    // truncated.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// Reads the handle choice, then a text, then the operation. The text is mostly an experiment name,
// but the citation and block hash cases use it as the value to store.
void Step(Input& in, Target& t) {
    // The choice holds for the whole step. Each conditional below picks a function from it, so the
    // two exports of a pair must have the same signature and h must be the handle that matches.
    const bool meta = in.Byte() & 1;
    void* h = meta ? t.meta : t.project;
    const std::string a = in.Text();
    switch (in.Byte() % 18) {
        case 0: (meta ? CSharp_ProjectMeta_AddExperiment : CSharp_Project_AddExperiment)(h, a.c_str()); break;
        case 1: (meta ? CSharp_ProjectMeta_SetExperiment : CSharp_Project_SetExperiment)(h, a.c_str()); break;
        case 2: (meta ? CSharp_ProjectMeta_DeleteExperiment : CSharp_Project_DeleteExperiment)(h, a.c_str()); break;
        case 3: {
            // Read in its own statement, so its place in the input is fixed before the next text
            // is taken. The delete below draws a new text and may name another label or one that
            // doesn't exist.
            const std::string label = in.Text();
            (meta ? CSharp_ProjectMeta_CreateLabel : CSharp_Project_CreateLabel)(h, a.c_str(), label.c_str());
            (meta ? CSharp_ProjectMeta_DeleteLabel : CSharp_Project_DeleteLabel)(h, a.c_str(), in.Text().c_str());
            break;
        }
        case 4: FreeList((meta ? CSharp_ProjectMeta_GetLabels : CSharp_Project_GetLabels)(h, a.c_str())); break;
        case 5: {
            const std::string tag = in.Text();
            (meta ? CSharp_ProjectMeta_CreateTag : CSharp_Project_CreateTag)(h, a.c_str(), tag.c_str());
            (meta ? CSharp_ProjectMeta_AddTagToMesh : CSharp_Project_AddTagToMesh)(h, a.c_str(), tag.c_str(), in.Text().c_str());
            FreeList((meta ? CSharp_ProjectMeta_GetTags : CSharp_Project_GetTags)(h, a.c_str()));
            // An even byte leaves the tag and its mesh in the project for later steps and inputs.
            if (in.Byte() & 1) (meta ? CSharp_ProjectMeta_DeleteTag : CSharp_Project_DeleteTag)(h, a.c_str(), tag.c_str());
            break;
        }
        case 6: {
            const std::string server = in.Text(), uuid = in.Text();
            (meta ? CSharp_ProjectMeta_SetDVIDFields : CSharp_Project_SetDVIDFields)(h, a.c_str(), server.c_str(), uuid.c_str(),
                                                                                     in.Text().c_str());
            Free((meta ? CSharp_ProjectMeta_GetDVIDServer : CSharp_Project_GetDVIDServer)(h, a.c_str()));
            Free((meta ? CSharp_ProjectMeta_GetDVIDDataTypeName : CSharp_Project_GetDVIDDataTypeName)(h, a.c_str()));
            break;
        }
        case 7:
            (meta ? CSharp_ProjectMeta_SetCitation : CSharp_Project_SetCitation)(h, a.c_str());
            Free((meta ? CSharp_ProjectMeta_GetCitation : CSharp_Project_GetCitation)(h));
            Free((meta ? CSharp_ProjectMeta_GetCurrentExperiment : CSharp_Project_GetCurrentExperiment)(h));
            break;
        case 8: (meta ? CSharp_ProjectMeta_CopyExperiment : CSharp_Project_CopyExperiment)(h, a.c_str(), in.Text().c_str()); break;
        case 9: {
            const std::string source = in.Text();
            (meta ? CSharp_ProjectMeta_CopyAnnotations : CSharp_Project_CopyAnnotations)(h, a.c_str(), source.c_str(),
                                                                                         in.Text().c_str());
            break;
        }
        case 10: {
            // The content is at most 255 * 4 = 1020 bytes, and shorter when the input ends first.
            const std::string path = WriteFile(t, "counts.csv", in.Bytes(in.Byte() * 4u));
            (meta ? CSharp_ProjectMeta_ImportCountCSV : CSharp_Project_ImportCountCSV)(h, a.c_str(), path.c_str());
            break;
        }
        case 11: {
            const std::string path = WriteFile(t, "counts.json", in.Bytes(in.Byte() * 4u));
            (meta ? CSharp_ProjectMeta_ImportCountJSON : CSharp_Project_ImportCountJSON)(h, a.c_str(), path.c_str());
            break;
        }
        case 12: {
            // What was exported imports again.
            const std::string csv = (t.folder / "out.csv").string(), json = (t.folder / "out.json").string();
            // The import runs only if the export reports success; otherwise it could read an
            // out.csv left by an earlier step, as the folder is shared. The JSON round trip
            // follows and so exports the counts as the CSV import left them.
            if ((meta ? CSharp_ProjectMeta_ExportCountCSV : CSharp_Project_ExportCountCSV)(h, a.c_str(), csv.c_str()))
                (meta ? CSharp_ProjectMeta_ImportCountCSV : CSharp_Project_ImportCountCSV)(h, a.c_str(), csv.c_str());
            if ((meta ? CSharp_ProjectMeta_ExportCountJSON : CSharp_Project_ExportCountJSON)(h, a.c_str(), json.c_str()))
                (meta ? CSharp_ProjectMeta_ImportCountJSON : CSharp_Project_ImportCountJSON)(h, a.c_str(), json.c_str());
            (meta ? CSharp_ProjectMeta_GetNumberOfCounts : CSharp_Project_GetNumberOfCounts)(h, a.c_str());
            break;
        }
        case 13: (meta ? CSharp_ProjectMeta_DeleteCounts : CSharp_Project_DeleteCounts)(h, a.c_str()); break;
        case 14: CSharp_delete_Vec4List((meta ? CSharp_ProjectMeta_GetCutplanes : CSharp_Project_GetCutplanes)(h, a.c_str())); break;
        case 15:
            // Set through the metadata half and read through the project handle whatever the
            // choice above, so the two views of one project are used together.
            CSharp_ProjectMeta_SetBlockHash(t.meta, a.c_str());
            Free(CSharp_Project_GetBlockHash(t.project));
            CSharp_ProjectMeta_GetNumberOfReviewedMeshes(t.meta, in.Text().c_str());
            break;
        case 16: {
            // Both importers read the same file, so content shaped for one is also given to the
            // other.
            const std::string path = WriteFile(t, "traces.csv", in.Bytes(in.Byte() * 4u));
            (meta ? CSharp_ProjectMeta_ImportTraceCSV : CSharp_Project_ImportTraceCSV)(h, a.c_str(), path.c_str());
            (meta ? CSharp_ProjectMeta_ImportMeasurementCSV : CSharp_Project_ImportMeasurementCSV)(h, a.c_str(), path.c_str());
            break;
        }
        case 17: {
            // Count lists of any length and values, eight lists at most.
            std::vector<std::vector<glm::vec3>> lists(in.Byte() % 9);
            for (auto& list : lists) {
                list.resize(in.Byte() % 5);
                // z reaches about 1.28e32, which is still a finite float, but its square overflows
                // to infinity. This reaches length and distance arithmetic that small coordinates
                // would not strain.
                for (auto& p : list) p = glm::vec3(int8_t(in.Byte()), int8_t(in.Byte()), int8_t(in.Byte()) * 1e30f);
            }
            (meta ? CSharp_ProjectMeta_ImportCountLists : CSharp_Project_ImportCountLists)(h, &lists);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::RegisterHostCallbacks();
    Target& target = Project();
    Input in(data, size);
    // The target outlives the loop, and every step consumes at least one byte, so short inputs end
    // by themselves and long ones stop after 64 steps.
    for (int steps = 0; in.More() && steps < 64; ++steps) Step(in, target);
    return 0;
}
