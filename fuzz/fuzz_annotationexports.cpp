// Annotation inputs a host passes through the exports: card JSON documents of any shape into
// CardRecord_FromJson (and the pose readers), SWC text of any bytes through the parser and,
// when it parses, written and read back to the same graph, and counting-point CSV files
// imported into a manager bound to a project, exported and imported again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <unistd.h>

#include "cards/cardrecord.h"
#include "voxels/swcgraph.h"
#include "fuzzhost.h"
#include "fuzzsupport.h"
#include "qvistorexports.h"

namespace {

namespace fs = std::filesystem;

// Properties that must hold go through here. A broken one prints its text and aborts, which the
// fuzzer records as a crash with the input that caused it. Input that is merely refused must not
// reach it.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_annotationexports: %s\n", what);
        std::abort();
    }
}

// Feeds one JSON value to the three card readers, then writes the record out and reads it into a
// second one. The comparison is between the two records and not with the input, so the readers may
// drop or replace what they cannot use.
void CardJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // Text that does not parse is wrapped as a JSON string instead of being thrown away, so the
    // readers also meet a value of the wrong type.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) value = Json::Value(text);
    void* card = CSharp_new_CardRecord();
    CSharp_CardRecord_FromJson(card, &value);
    CSharp_CardRecord_PoseFromJson(card, &value);
    CSharp_CardRecord_ScenePoseFromJson(card, &value);
    // The non-const operator[] works on objects only, hence the test. For a missing key it inserts
    // a null member, so the pose readers are given null when the card has no "pose" or
    // "scenePose".
    if (value.isObject()) {
        CSharp_CardRecord_PoseFromJson(card, &value["pose"]);
        CSharp_CardRecord_ScenePoseFromJson(card, &value["scenePose"]);
    }
    // What the record holds survives its own JSON form.
    auto* json = static_cast<Json::Value*>(CSharp_CardRecord_ToJson(card));
    void* again = CSharp_new_CardRecord();
    CSharp_CardRecord_FromJson(again, json);
    // The handles of the exports are plain CardRecord pointers, so the fields can be compared
    // directly. The poses are not part of the comparison.
    const CardRecord& a = *static_cast<CardRecord*>(card);
    const CardRecord& b = *static_cast<CardRecord*>(again);
    Check(a.m_title == b.m_title && a.m_description == b.m_description && a.m_projectName == b.m_projectName &&
              a.m_currentFrame == b.m_currentFrame,
          "a card's JSON form read back differs");
    // The value made by CardRecord_ToJson belongs to the caller.
    delete json;
    CSharp_delete_CardRecord(again);
    CSharp_delete_CardRecord(card);
}

// Parses the text and, if that succeeds, writes the graph to a file and parses it again with a
// second parser. Once the first parse has succeeded, a failure to write or to read back is an
// error, while text refused at the start is not.
void SwcText(const std::string& bytes, const fs::path& folder) {
    // The export takes a C string, so the text ends at the first NUL. Without one, find gives npos
    // and substr keeps everything.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    void* parser = CSharp_new_Parser();
    void* graph = CSharp_new_Graph();
    if (CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>(text.c_str()), graph)) {
        const std::string file = (folder / "graph.swc").string();
        void* generator = CSharp_new_Generator();
        Check(CSharp_Generator_WriteToFile(generator, const_cast<char*>(file.c_str()), graph), "a parsed graph was not written");
        void* again = CSharp_new_Graph();
        void* second = CSharp_new_Parser();
        Check(CSharp_Parser_ReadSWCFromFile(second, const_cast<char*>(file.c_str()), again), "a written graph does not parse");
        // Both references point into the graphs, so they must not be used after
        // CSharp_delete_Graph.
        const auto& v1 = *static_cast<std::vector<SWCP::Vertex>*>(CSharp_Graph_vertices_get(graph));
        const auto& v2 = *static_cast<std::vector<SWCP::Vertex>*>(CSharp_Graph_vertices_get(again));
        Check(v1.size() == v2.size(), "a written graph reads back with another vertex count");
        // Vertices are compared by position, so the writer has to keep their order. The size check
        // before the loop keeps v2[i] in range. Only id and type are compared, not coordinates.
        for (size_t i = 0; i < v1.size(); ++i) Check(v1[i].id == v2[i].id && v1[i].type == v2[i].type, "vertex changed");
        CSharp_delete_Parser(second);
        CSharp_delete_Graph(again);
        CSharp_delete_Generator(generator);
    }
    // The message is fetched whether or not the parse succeeded, and the returned string is the
    // host's to free.
    QvFuzz::FreeHostString(CSharp_Parser_GetErrorMessage(parser));
    CSharp_delete_Graph(graph);
    CSharp_delete_Parser(parser);
}

// What the CSV inputs share. The folder and the coordinate frame are made once per process, while
// the project and its manager are replaced together.
struct Target {
    fs::path folder;
    void* project = nullptr;
    void* counts = nullptr;
    void* frame = nullptr;
    int uses = 0;
};

// A manager bound to a new project every few hundred inputs, so the database stays small.
Target& Counts() {
    static Target target;
    // A new project starts at 0 uses and the count rises before the test, so it serves the input
    // that made it and 299 more. The next call counts 300 and rebuilds.
    if (target.project && ++target.uses < 300) return target;
    // The manager is bound to the project's database, so it goes before the project does.
    if (target.project) {
        CSharp_delete_CountingPointManager(target.counts);
        CSharp_delete_Project(target.project);
    } else {
        target.folder = fs::temp_directory_path() / ("qvfuzz_annotationexports_" + std::to_string(getpid()));
        // The lambda can name target without a capture because it is static. It is registered
        // after target was constructed and therefore runs before target is destroyed, while the
        // folder path is still valid.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(target.folder, ignored);
        });
        void* voxel = CSharp_new_vec3(1.0f, 1.0f, 2.0f);
        void* extent = CSharp_new_vec3(32.0f, 32.0f, 16.0f);
        target.frame = CSharp_new_CoordinateFrame__SWIG_1(voxel, extent);
        CSharp_delete_vec3(voxel);
        CSharp_delete_vec3(extent);
    }
    std::error_code error;
    // The directory of the previous project goes before a new one is created in the same place.
    // The error_code overloads keep a failed removal from throwing.
    fs::remove_all(target.folder / "project", error);
    fs::create_directories(target.folder, error);
    void* folder = CSharp_new_path((target.folder / "project").string().c_str());
    target.project = CSharp_CreateProject__SWIG_1(folder, "fuzzed");
    CSharp_delete_path(folder);
    target.counts = CSharp_new_CountingPointManager();
    void* db = CSharp_Project_GetDBAccessor(target.project);
    CSharp_CountingPointManager_InjectDB(target.counts, db);
    CSharp_delete_DBAccessor(db);
    target.uses = 0;
    return target;
}

// Points stay in the project from one input to the next, so the count covers earlier inputs too.
// The check is that export and re-import leave it alone: a total of 5 must still be 5, and an
// import that appended its points again would give 10.
void CountCsv(const std::string& bytes) {
    Target& t = Counts();
    const fs::path in = t.folder / "counts.csv", out = t.folder / "out.csv";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the import opens it.
    std::ofstream(in, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    void* inPath = CSharp_new_path(in.string().c_str());
    void* outPath = CSharp_new_path(out.string().c_str());
    if (CSharp_CountingPointManager_IngestCSV(t.counts, inPath, t.frame)) {
        // The stored points reach the manager when it is bound again; their export imports.
        void* db = CSharp_Project_GetDBAccessor(t.project);
        CSharp_CountingPointManager_InjectDB(t.counts, db);
        CSharp_delete_DBAccessor(db);
        const int count = CSharp_CountingPointManager_GetTotalCount(t.counts);
        Check(CSharp_CountingPointManager_DumpCSV(t.counts, outPath, t.frame), "imported points were not exported");
        Check(CSharp_CountingPointManager_IngestCSV(t.counts, outPath, t.frame), "exported points do not import");
        db = CSharp_Project_GetDBAccessor(t.project);
        CSharp_CountingPointManager_InjectDB(t.counts, db);
        CSharp_delete_DBAccessor(db);
        Check(CSharp_CountingPointManager_GetTotalCount(t.counts) == count, "the count changed on the way round");
    }
    CSharp_delete_path(inPath);
    CSharp_delete_path(outPath);
}

}  // namespace

// The first byte modulo 3 picks the target, and the rest is its input: a first byte of 7 gives 1,
// the SWC parser. Empty input has to return before data[0] is read and before size - 1 would wrap
// around.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::RegisterHostCallbacks();
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: CardJson(rest); break;
        case 1: SwcText(rest, fs::temp_directory_path()); break;
        default: CountCsv(rest); break;
    }
    return 0;
}
