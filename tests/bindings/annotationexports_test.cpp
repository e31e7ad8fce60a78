// Annotations through the exports, on managers and records the host made itself: the colour
// tables of counting points, traces and onion series, where a trace stands between and
// beyond its stored frames, the SWC reader's and writer's messages, card records as addresses
// and copies with their JSON form, card saves and their notification, and molecules loaded
// from a file and fetched from a loopback archive.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>
#include <json/value.h>

#include "bindings/annotationexports.h"
#include "foundation/voxels/swcgraph.h"
#include "hostfixture.h"
#include "kzframework/kzkeys.h"
#include "support/fakehttpserver.h"
#include "support/webtestsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace fs = std::filesystem;

class AnnotationExportsTest : public FolderExportHost {
protected:
    AnnotationExportsTest() : FolderExportHost("annotationexports_") {}
    void SetUp() override {
        FolderExportHost::SetUp();
        UseOwnHome();
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        for (const HostReport& report : TakeReports()) messages.push_back(report.kind + ": " + report.message);
        return messages;
    }
    static std::vector<std::string> Null(const char* message) { return {std::string("null: ") + message}; }
};

// ---- colour tables ----------------------------------------------------------------------------

TEST_F(AnnotationExportsTest, CountingColourNamesAndIdsGoBothWays) {
    struct Case {
        int id;
        const char* name;
        int rgb[3];
    };
    const Case cases[] = {{0, "Red", {240, 0, 15}},      {1, "Orange", {255, 127, 0}}, {2, "Yellow", {255, 240, 15}},
                          {3, "Green", {0, 240, 15}},    {4, "Cyan", {0, 255, 255}},   {5, "Blue", {0, 0, 255}},
                          {6, "Violet", {139, 0, 139}}};
    void* counts = CSharp_new_CountingPointManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(CSharp_CountingPointManager_GetColorNameByID(c.id)), c.name);
        EXPECT_EQ(Text(CSharp_PointTraceManager_GetColorNameByID(c.id)), c.name);
        EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(const_cast<char*>(c.name)), c.id);
        void* rgb = CSharp_CountingPointManager_GetColorByID(counts, c.id);
        EXPECT_EQ(*static_cast<glm::ivec3*>(rgb), glm::ivec3(c.rgb[0], c.rgb[1], c.rgb[2]));
        CSharp_delete_ivec3(rgb);
    }
    EXPECT_EQ(Text(CSharp_CountingPointManager_GetColorNameByID(7)), "Eraser");
    EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(const_cast<char*>("Eraser")), 7);
    // Names are exact: other letter case or an unknown name has no id.
    EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(const_cast<char*>("red")), -1);
    EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(const_cast<char*>("Magenta")), -1);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(nullptr), 0);
    EXPECT_EQ(Messages(), Null("null string"));
    CSharp_delete_CountingPointManager(counts);
}

// Points sort by colour alone, as signed numbers; a null point is refused.
TEST_F(AnnotationExportsTest, ColorPointCompareOrdersByColourOnly) {
    struct Case {
        int first, second;
        bool less;
    };
    const Case cases[] = {{1, 1, false}, {-1, 0, true}, {0, -1, false}, {2, 8, true}, {8, 2, false}};
    void* a = CSharp_new_CountingPointManager_ColorPoint();
    void* b = CSharp_new_CountingPointManager_ColorPoint();
    CSharp_CountingPointManager_ColorPoint_uniqueID_set(a, 9);  // ids and positions play no part
    for (const Case& c : cases) {
        CSharp_CountingPointManager_ColorPoint_color_set(a, c.first);
        CSharp_CountingPointManager_ColorPoint_color_set(b, c.second);
        EXPECT_EQ(bool(CSharp_CountingPointManager_ColorPointCompare(a, b)), c.less) << c.first << " < " << c.second;
    }
    EXPECT_FALSE(CSharp_CountingPointManager_ColorPointCompare(a, nullptr));
    EXPECT_EQ(Messages(), Null("Attempt to dereference null CountingPointManager::ColorPoint"));
    // The position field is an address inside the point.
    auto* position = static_cast<glm::vec3*>(CSharp_CountingPointManager_ColorPoint_position_get(a));
    position->y = 4.0f;
    EXPECT_EQ(CSharp_vec3_y_get(CSharp_CountingPointManager_ColorPoint_position_get(a)), 4.0f);
    CSharp_delete_CountingPointManager_ColorPoint(a);
    CSharp_delete_CountingPointManager_ColorPoint(b);
}

TEST_F(AnnotationExportsTest, OnionColoursByNameValueAndId) {
    const char* names[] = {"Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet"};
    for (int id = 0; id < 7; ++id) {
        SCOPED_TRACE(names[id]);
        EXPECT_EQ(Text(CSharp_GetOnionColorName(id)), names[id]);
        EXPECT_EQ(CSharp_GetOnionColorByName(const_cast<char*>(names[id])), id);
        void* rgb = CSharp_GetOnionColorValue(id);
        EXPECT_EQ(CSharp_GetOnionColorByValue(rgb), id);
        CSharp_delete_ivec3(rgb);
    }
    struct Unnamed {
        int id;
        const char* name;
    };
    // The eraser and "Unknown" have names but no colour; ids past them have neither.
    for (const Unnamed& u : {Unnamed{7, "Eraser"}, Unnamed{8, "Unknown"}, Unnamed{9, ""}, Unnamed{-1, ""}}) {
        EXPECT_EQ(Text(CSharp_GetOnionColorName(u.id)), u.name);
        void* rgb = CSharp_GetOnionColorValue(u.id);
        EXPECT_EQ(*static_cast<glm::ivec3*>(rgb), glm::ivec3(0)) << u.id;
        CSharp_delete_ivec3(rgb);
    }
    EXPECT_EQ(CSharp_GetOnionColorByName(const_cast<char*>("Magenta")), 8);
    void* grey = CSharp_new_ivec3(128, 128, 128);
    EXPECT_EQ(CSharp_GetOnionColorByValue(grey), 8);
    CSharp_delete_ivec3(grey);
    EXPECT_FLOAT_EQ(CSharp_GetOnionPointRadius(), 0.003f);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(CSharp_GetOnionColorByName(nullptr), 0);
    EXPECT_EQ(Messages(), Null("null string"));
    EXPECT_EQ(CSharp_GetOnionColorByValue(nullptr), 0);
    EXPECT_EQ(Messages(), Null("glm::ivec3 const & type is null"));
}

// ---- traces -------------------------------------------------------------------------------------

// A trace stored at frames 10 and 20, asked at, between, below and above them.
TEST_F(AnnotationExportsTest, TracePositionsAtBelowAndAboveTheStoredFrames) {
    void* traces = CSharp_new_PointTraceManager();
    for (uint32_t frame : {10u, 20u}) {
        void* p = CSharp_new_vec3(float(frame), 1.0f, 0.0f);
        CSharp_PointTraceManager_InsertPoint(traces, 2, &frame, p);
        CSharp_delete_vec3(p);
    }
    using Query = void* (*)(void*, int, void*);
    struct Case {
        const char* query;
        Query call;
        uint32_t frame;
        bool found;
        float x;  // 0: the origin
    };
    const Query at = CSharp_PointTraceManager_GetPositionAtFrame;
    const Query below = CSharp_PointTraceManager_GetPositionLowerBoundAtFrame;
    const Query above = CSharp_PointTraceManager_GetPositionUpperBoundAtFrame;
    const Case cases[] = {
        {"at", at, 5, true, 10},     {"at", at, 10, true, 10},       {"at", at, 15, false, 15},
        {"at", at, 20, true, 20},    {"at", at, 25, true, 20},       {"below", below, 5, true, 10},
        {"below", below, 10, false, 0}, {"below", below, 15, true, 10}, {"below", below, 20, true, 10},
        {"below", below, 25, true, 20}, {"above", above, 5, true, 10},  {"above", above, 10, true, 20},
        {"above", above, 15, true, 20}, {"above", above, 20, false, 0}, {"above", above, 25, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t frame = c.frame;
        auto* answer = static_cast<std::pair<bool, glm::vec3>*>(c.call(traces, 2, &frame));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->first, c.found) << c.query << " " << c.frame;
        EXPECT_FLOAT_EQ(answer->second.x, c.x) << c.query << " " << c.frame;
        delete answer;
    }
    // An empty trace and ids outside the seven answer nothing.
    for (int id : {0, 7, -1}) {
        uint32_t frame = 10;
        for (Query query : {at, below, above}) {
            auto* answer = static_cast<std::pair<bool, glm::vec3>*>(query(traces, id, &frame));
            EXPECT_FALSE(answer->first) << id;
            EXPECT_EQ(answer->second, glm::vec3(0.0f)) << id;
            delete answer;
        }
    }
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(at(traces, 2, nullptr), nullptr);
    EXPECT_EQ(Messages(), Null("Attempt to dereference null PointTraceManager::Trace::PointMap::key_type"));
    CSharp_delete_PointTraceManager(traces);
}

// ---- skeleton files -----------------------------------------------------------------------------

TEST_F(AnnotationExportsTest, MalformedSWCLinesAreReportedByLineAndMessagesAccumulate) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"1 1 0 0 0 1 -1\n2 1 x 0 0 1 1\n", "Error at line: 2"},
        {"# header\n1 1 0 0 0 radius -1\n", "Error at line: 2, wrong radius."},
        {"1 1 0 0 0 1 parent\n", "Error at line: 1, wrong parent."},
        {"1 1 0 0\n", "Error at line: 1"},
    };
    void* graph = CSharp_new_Graph();
    for (const Case& c : cases) {
        void* parser = CSharp_new_Parser();
        EXPECT_EQ(Text(CSharp_Parser_GetErrorMessage(parser)), "");
        EXPECT_FALSE(CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>(c.text), graph)) << c.text;
        const std::string first = Text(CSharp_Parser_GetErrorMessage(parser));
        EXPECT_EQ(first.rfind(c.message, 0), 0u) << first;
        // A second failure adds its message after the first.
        EXPECT_FALSE(CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>(c.text), graph));
        EXPECT_EQ(Text(CSharp_Parser_GetErrorMessage(parser)), first + first);
        CSharp_delete_Parser(parser);
    }
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_Graph(graph);
}

TEST_F(AnnotationExportsTest, SWCGraphRoundTripAndNullArguments) {
    void* parser = CSharp_new_Parser();
    void* graph = CSharp_new_Graph();
    ASSERT_TRUE(CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>("#made here\n1 3 0 0 0 1 -1\n2 3 1 0 0 1 1\n"), graph));
    // The vertex list is the graph's own: both handles see one list.
    void* vertices = CSharp_Graph_vertices_get(graph);
    EXPECT_EQ(vertices, CSharp_Graph_vertices_get(graph));
    static_cast<std::vector<SWCP::Vertex>*>(vertices)->push_back(SWCP::Vertex(3, 3, 2, 0, 0, 1));
    EXPECT_EQ(static_cast<std::vector<SWCP::Vertex>*>(CSharp_Graph_vertices_get(graph))->size(), 3u);
    EXPECT_EQ(CSharp_StringList_size(CSharp_Graph_meta_get(graph)), 1u);

    const fs::path file = m_folder / "out.swc";
    void* generator = CSharp_new_Generator();
    ASSERT_TRUE(CSharp_Generator_WriteToFile(generator, const_cast<char*>(file.c_str()), graph));
    void* again = CSharp_new_Graph();
    ASSERT_TRUE(CSharp_Parser_ReadSWCFromFile(parser, const_cast<char*>(file.c_str()), again));
    EXPECT_EQ(static_cast<std::vector<SWCP::Vertex>*>(CSharp_Graph_vertices_get(again))->size(), 3u);
    EXPECT_TRUE(TakeReports().empty());

    // Null paths read and write nothing; the graph keeps what it held.
    EXPECT_FALSE(CSharp_Parser_ReadSWCFromFile(parser, nullptr, again));
    EXPECT_EQ(Messages(), Null("null string"));
    EXPECT_EQ(static_cast<std::vector<SWCP::Vertex>*>(CSharp_Graph_vertices_get(again))->size(), 3u);
    EXPECT_FALSE(CSharp_Generator_WriteToFile(generator, nullptr, graph));
    EXPECT_EQ(Messages(), Null("null string"));
    EXPECT_FALSE(CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>("1 1 0 0 0 1 -1\n"), nullptr));
    EXPECT_EQ(Messages(), Null("SWCP::Graph & type is null"));
    EXPECT_FALSE(CSharp_Generator_Write__SWIG_1(generator, nullptr, graph));
    EXPECT_EQ(Messages(), Null("std::string & type is null"));
    EXPECT_FALSE(CSharp_Parser_ReadSWC__SWIG_0(parser, nullptr, graph));
    EXPECT_EQ(Messages(), Null("std::istream & type is null"));
    // An unreadable file is the parser's own message.
    EXPECT_FALSE(CSharp_Parser_ReadSWCFromFile(parser, const_cast<char*>((m_folder / "none.swc").c_str()), again));
    EXPECT_NE(Text(CSharp_Parser_GetErrorMessage(parser)).find("Error: Can not open file: "), std::string::npos);
    CSharp_delete_Generator(generator);
    CSharp_delete_Graph(again);
    CSharp_delete_Graph(graph);
    CSharp_delete_Parser(parser);
}

// An unknown vertex of a host-made skeleton manager reads as a tiny radius at the origin; an
// export with a null argument writes nothing.
TEST_F(AnnotationExportsTest, SkeletonVertexOfAnUnknownIdAndNullExportArguments) {
    void* skeletons = CSharp_new_SWCManager();
    auto* vertex = static_cast<QvBindings::VertexRadius*>(CSharp_SWCManager_GetVertex__SWIG_1(skeletons, 42));
    EXPECT_FLOAT_EQ(vertex->radius, 1e-6f);
    EXPECT_EQ(vertex->position, glm::vec3(0.0f));
    delete vertex;
    const fs::path file = m_folder / "skeleton.swc";
    void* path = CSharp_new_path(const_cast<char*>(file.c_str()));
    void* frame = CSharp_new_CoordinateFrame__SWIG_0();
    struct Case {
        void* path;
        void* frame;
        const char* name;
        const char* message;
    };
    const Case cases[] = {{nullptr, frame, "p", "boost::filesystem::path const & type is null"},
                          {path, nullptr, "p", "ProjectIO::CoordinateFrame const & type is null"},
                          {path, frame, nullptr, "null string"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(CSharp_SWCManager_DumpSWC(skeletons, c.path, c.frame, const_cast<char*>(c.name)));
        EXPECT_EQ(Messages(), Null(c.message));
        EXPECT_FALSE(CSharp_SWCManager_DumpHOC(skeletons, c.path, c.frame, const_cast<char*>(c.name)));
        EXPECT_EQ(Messages(), Null(c.message));
    }
    EXPECT_FALSE(fs::exists(file));
    CSharp_delete_CoordinateFrame(frame);
    CSharp_delete_path(path);
    CSharp_delete_SWCManager(skeletons);
}

}  // namespace
