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
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec4.hpp>
#include <glm/vec3.hpp>
#include <json/value.h>

#include "bindings/annotationexports.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "interactiveobject/objectscene.h"
#include "projects/voxelproject/voxelproject.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "voxels/swcgraph.h"
#include "hostfixture.h"
#include "kzframework/kzkeys.h"
#include "support/fakehttpserver.h"
#include "support/webtestsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace fs = std::filesystem;

// Tests hold managers and records as raw handles, the way a host does: what a CSharp_new_ call
// hands out is ended by the matching CSharp_delete_ call, and a value handed out as a copy is
// freed by the test that asked for it. Taking the reports empties them, so a check made after a
// refused call sees that call's line and nothing older.
class AnnotationExportsTest : public FolderExportHost {
protected:
    AnnotationExportsTest() : FolderExportHost("annotationexports_") {}
    void SetUp() override {
        FolderExportHost::SetUp();
        UseOwnHome();
    }
    // Builds the whole expected report list, not one entry of it: Null("null string") is a list
    // holding just "null: null string". Comparing lists means a second report from the same call
    // fails the test as well.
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
    // Counting points and traces answer through separate exports that must agree. For id 1 both
    // name lookups give "Orange", the name leads back to 1 through the trace export, and the
    // counting manager gives 255, 127, 0. A change made to one table alone fails here under the
    // colour's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(CSharp_CountingPointManager_GetColorNameByID(c.id)), c.name);
        EXPECT_EQ(Text(CSharp_PointTraceManager_GetColorNameByID(c.id)), c.name);
        EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(const_cast<char*>(c.name)), c.id);
        // The answer is a fresh vector that belongs to the caller, so every pass deletes its own.
        void* rgb = CSharp_CountingPointManager_GetColorByID(counts, c.id);
        EXPECT_EQ(*static_cast<glm::ivec3*>(rgb), glm::ivec3(c.rgb[0], c.rgb[1], c.rgb[2]));
        CSharp_delete_ivec3(rgb);
    }
    // Id 7 has a name in both directions although it is outside the seven colours of the table
    // above, so a valid name does not prove that points can be counted in that id.
    EXPECT_EQ(Text(CSharp_CountingPointManager_GetColorNameByID(7)), "Eraser");
    EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(const_cast<char*>("Eraser")), 7);
    // Names are exact: other letter case or an unknown name has no id.
    EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(const_cast<char*>("red")), -1);
    EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(const_cast<char*>("Magenta")), -1);
    EXPECT_TRUE(TakeReports().empty());
    // The zero answered for a null name is also the id of Red, unlike the -1 of an unknown name.
    // The report is what tells the two apart, which is why the earlier lookups are first shown to
    // have left none.
    EXPECT_EQ(CSharp_PointTraceManager_GetIDNameByColor(nullptr), 0);
    EXPECT_EQ(TakeReportLines(), Null("null string"));
    CSharp_delete_CountingPointManager(counts);
}

// Colours from the host are the seven counting colours the CSV import accepts: any other id
// (the eraser's, negative, the largest) is refused with its reason and neither places nor
// commits a point in it; a point erased through a copy naming another colour is counted down
// in its own.
TEST_F(AnnotationExportsTest, OnlyTheSevenCountingColoursAreCounted) {
    void* counts = CSharp_new_CountingPointManager();
    const auto& manager = *static_cast<CountingPointManager*>(counts);
    void* p = CSharp_new_vec3(1, 2, 3);
    // A valid automatic colour has to be set before the loop: each refused change below must leave
    // this 3 in place, and the committed points are looked for under it.
    CSharp_CountingPointManager_SetAutoCountColor(counts, 3);
    // The values lie on both sides of the valid range 0 to 6: 7 and 8 directly above it, -5 below
    // it, and the two ends of the integer range.
    const int bad[] = {-5, 7, 8, INT32_MAX, INT32_MIN};
    for (const int colour : bad) {
        SCOPED_TRACE(colour);
        // The log is emptied on each pass so that both searches below can only match messages
        // written for this colour.
        s_log.clear();
        CSharp_CountingPointManager_InsertPoint(counts, p, colour);
        CSharp_CountingPointManager_SetAutoCountColor(counts, colour);
        // A temporary point is given no colour here. It takes the automatic colour when it is
        // committed, so the colour it lands in shows whether the refused change before it had any
        // effect.
        CSharp_CountingPointManager_AddTempPoint(counts, p);
        CSharp_CountingPointManager_ClearTempPoints(counts, true);  // commits in the colour set before
        const std::string reason = "Counting colour " + std::to_string(colour) + " is none of the seven counting colours";
        EXPECT_NE(s_log.find(reason + " (0 to 6); no point was placed"), std::string::npos) << s_log;
        EXPECT_NE(s_log.find(reason + " (0 to 6); the automatic colour stays"), std::string::npos) << s_log;
    }
    // Each pass commits one temporary point and has one insertion refused, so five bad colours
    // give 5 points. A total of 10 would mean that the refused insertions were placed after all.
    const int committed = static_cast<int>(std::size(bad));
    EXPECT_EQ(CSharp_CountingPointManager_GetTotalCount(counts), committed);
    // The whole map is compared, so besides the 5 points under colour 3 it also proves that no
    // entry was made for a refused id such as -5 or 7.
    const std::map<int, int> expected{{0, 0}, {1, 0}, {2, 0}, {3, committed}, {4, 0}, {5, 0}, {6, 0}};
    EXPECT_EQ(manager.GetCountMap(), expected);

    // The copy carries the identity of a stored point but claims colour 5. Erasing must find the
    // point by its uniqueID and count down the colour it was stored with: colour 3 goes from 5 to
    // 4, while colour 5 stays at 0 and does not drop to -1.
    void* copy = CSharp_new_CountingPointManager_ColorPoint();
    CSharp_CountingPointManager_ColorPoint_uniqueID_set(copy, manager.GetPoints().front().uniqueID);
    CSharp_CountingPointManager_ColorPoint_color_set(copy, 5);
    CSharp_CountingPointManager_ErasePoint(counts, copy);
    EXPECT_EQ(manager.GetCountMap().at(3), committed - 1);
    EXPECT_EQ(manager.GetCountMap().at(5), 0);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_CountingPointManager_ColorPoint(copy);
    CSharp_delete_vec3(p);
    CSharp_delete_CountingPointManager(counts);
}

// Points sort by colour alone, as signed numbers; a null point is refused.
TEST_F(AnnotationExportsTest, ColorPointCompareOrdersByColourOnly) {
    struct Case {
        int first, second;
        bool less;
    };
    // Equal colours must answer false in order to be a strict ordering, as sorting needs. The
    // pairs with -1 and 0 show the signed comparison: read as unsigned, -1 would be the largest
    // number and both answers would turn round. Colour 8 shows that ids outside the seven are
    // still ordered.
    const Case cases[] = {{1, 1, false}, {-1, 0, true}, {0, -1, false}, {2, 8, true}, {8, 2, false}};
    void* a = CSharp_new_CountingPointManager_ColorPoint();
    void* b = CSharp_new_CountingPointManager_ColorPoint();
    CSharp_CountingPointManager_ColorPoint_uniqueID_set(a, 9);  // ids and positions play no part
    for (const Case& c : cases) {
        CSharp_CountingPointManager_ColorPoint_color_set(a, c.first);
        CSharp_CountingPointManager_ColorPoint_color_set(b, c.second);
        EXPECT_EQ(bool(CSharp_CountingPointManager_ColorPointCompare(a, b)), c.less) << c.first << " < " << c.second;
    }
    // False is also the honest answer for two equal colours, so the refusal is proved by the
    // report and not by the returned value.
    EXPECT_FALSE(CSharp_CountingPointManager_ColorPointCompare(a, nullptr));
    EXPECT_EQ(TakeReportLines(), Null("Attempt to dereference null CountingPointManager::ColorPoint"));
    // The position field is an address inside the point.
    auto* position = static_cast<glm::vec3*>(CSharp_CountingPointManager_ColorPoint_position_get(a));
    // The write goes through the address from the first call and is read back through a second
    // one. As the address lies inside the point, it must not be deleted, and it ends with the
    // point.
    position->y = 4.0f;
    EXPECT_EQ(CSharp_vec3_y_get(CSharp_CountingPointManager_ColorPoint_position_get(a)), 4.0f);
    CSharp_delete_CountingPointManager_ColorPoint(a);
    CSharp_delete_CountingPointManager_ColorPoint(b);
}

TEST_F(AnnotationExportsTest, OnionColoursByNameValueAndId) {
    const char* names[] = {"Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet"};
    // Each id makes two round trips, through its name and through its colour value. Two ids
    // sharing one colour would break the second trip, since the lookup by value can answer only
    // one of them.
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
        // An id without a colour still gets a vector, filled with zeros, which the caller must
        // delete like any other. Black therefore stands for "no colour" and cannot be told from it
        // by value.
        void* rgb = CSharp_GetOnionColorValue(u.id);
        EXPECT_EQ(*static_cast<glm::ivec3*>(rgb), glm::ivec3(0)) << u.id;
        CSharp_delete_ivec3(rgb);
    }
    // Unlike the trace lookup, which answers -1 for a name it does not know, the onion lookups by
    // name and by value answer 8, the id whose own name is "Unknown".
    EXPECT_EQ(CSharp_GetOnionColorByName(const_cast<char*>("Magenta")), 8);
    void* grey = CSharp_new_ivec3(128, 128, 128);
    EXPECT_EQ(CSharp_GetOnionColorByValue(grey), 8);
    CSharp_delete_ivec3(grey);
    EXPECT_FLOAT_EQ(CSharp_GetOnionPointRadius(), 0.003f);
    EXPECT_TRUE(TakeReports().empty());
    // Null is not treated as an unknown name: it answers 0, which is Red's id, and leaves a
    // report. A caller that looks at the number alone would take it for a colour.
    EXPECT_EQ(CSharp_GetOnionColorByName(nullptr), 0);
    EXPECT_EQ(TakeReportLines(), Null("null string"));
    EXPECT_EQ(CSharp_GetOnionColorByValue(nullptr), 0);
    EXPECT_EQ(TakeReportLines(), Null("glm::ivec3 const & type is null"));
}

// ---- traces -------------------------------------------------------------------------------------

// A trace stored at frames 10 and 20, asked at, between, below and above them.
TEST_F(AnnotationExportsTest, TracePositionsAtBelowAndAboveTheStoredFrames) {
    void* traces = CSharp_new_PointTraceManager();
    // Each point's x equals its frame, so the x of an answer shows which stored frame it came
    // from, or where between the two it lies. The vector is deleted straight after the call and
    // the queries still find the point, so the trace holds a copy of its own.
    for (uint32_t frame : {10u, 20u}) {
        void* p = CSharp_new_vec3(float(frame), 1.0f, 0.0f);
        CSharp_PointTraceManager_InsertPoint(traces, 2, &frame, p);
        CSharp_delete_vec3(p);
    }
    using Query = void* (*)(void*, int, void*);
    // The three queries share one signature, so a row can carry the call itself, and one loop
    // checks the flag and the position of them all.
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
    // At frame 15, halfway between the two, "at" gives x = 15 but answers false because the
    // position is interpolated and not stored. Outside the stored range it gives the nearest end
    // with true. "Below" and "above" are strict: at a stored frame they pass over that frame, so
    // "below" at 10 and "above" at 20 find nothing. "Below" at 5 still answers the first point,
    // whereas "above" at 25 answers nothing.
    const Case cases[] = {
        {"at", at, 5, true, 10},     {"at", at, 10, true, 10},       {"at", at, 15, false, 15},
        {"at", at, 20, true, 20},    {"at", at, 25, true, 20},       {"below", below, 5, true, 10},
        {"below", below, 10, false, 0}, {"below", below, 15, true, 10}, {"below", below, 20, true, 10},
        {"below", below, 25, true, 20}, {"above", above, 5, true, 10},  {"above", above, 10, true, 20},
        {"above", above, 15, true, 20}, {"above", above, 20, false, 0}, {"above", above, 25, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t frame = c.frame;
        // The frame is passed by address because the export takes a pointer to the key. The answer
        // is a pair on the heap that the test owns and deletes at the end of each pass.
        auto* answer = static_cast<std::pair<bool, glm::vec3>*>(c.call(traces, 2, &frame));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->first, c.found) << c.query << " " << c.frame;
        EXPECT_FLOAT_EQ(answer->second.x, c.x) << c.query << " " << c.frame;
        delete answer;
    }
    // An empty trace and ids outside the seven answer nothing.
    for (int id : {0, 7, -1}) {
        // Trace 0 exists but holds no points, while 7 and -1 lie just outside the seven. Both
        // cases answer a real pair holding false and the origin, so the pair can be read without a
        // null check and has to be deleted.
        uint32_t frame = 10;
        for (Query query : {at, below, above}) {
            auto* answer = static_cast<std::pair<bool, glm::vec3>*>(query(traces, id, &frame));
            EXPECT_FALSE(answer->first) << id;
            EXPECT_EQ(answer->second, glm::vec3(0.0f)) << id;
            delete answer;
        }
    }
    EXPECT_TRUE(TakeReports().empty());
    // A null frame is the case that gives no pair at all. Answers to a refused call must be tested
    // for null before their flag is read.
    EXPECT_EQ(at(traces, 2, nullptr), nullptr);
    EXPECT_EQ(TakeReportLines(), Null("Attempt to dereference null PointTraceManager::Trace::PointMap::key_type"));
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
        // Messages pile up inside a parser, so each row needs a new one to start from an empty
        // text. The graph is shared by all rows, as its contents are not looked at here.
        void* parser = CSharp_new_Parser();
        EXPECT_EQ(Text(CSharp_Parser_GetErrorMessage(parser)), "");
        EXPECT_FALSE(CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>(c.text), graph)) << c.text;
        const std::string first = Text(CSharp_Parser_GetErrorMessage(parser));
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the expected text. Whatever follows it is left open.
        EXPECT_EQ(first.rfind(c.message, 0), 0u) << first;
        // A second failure adds its message after the first.
        EXPECT_FALSE(CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>(c.text), graph));
        // Both halves being equal also shows that line counting starts again at 1 on each read. A
        // count carried over from the first read would give the second message a higher number.
        EXPECT_EQ(Text(CSharp_Parser_GetErrorMessage(parser)), first + first);
        CSharp_delete_Parser(parser);
    }
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_Graph(graph);
}

TEST_F(AnnotationExportsTest, SWCGraphRoundTripAndNullArguments) {
    void* parser = CSharp_new_Parser();
    void* graph = CSharp_new_Graph();
    // The text holds two vertices, the second with the first as its parent, and one comment line.
    // The comment is kept as the graph's single meta entry, which is checked below.
    ASSERT_TRUE(CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>("#made here\n1 3 0 0 0 1 -1\n2 3 1 0 0 1 1\n"), graph));
    // The vertex list is the graph's own: both handles see one list.
    void* vertices = CSharp_Graph_vertices_get(graph);
    EXPECT_EQ(vertices, CSharp_Graph_vertices_get(graph));
    // The third vertex is added from outside through the address, behind the two that were parsed.
    // Finding 3 on the next call, and again after the graph is written to a file and read back,
    // shows that the writer uses this same list.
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
    EXPECT_EQ(TakeReportLines(), Null("null string"));
    EXPECT_EQ(static_cast<std::vector<SWCP::Vertex>*>(CSharp_Graph_vertices_get(again))->size(), 3u);
    EXPECT_FALSE(CSharp_Generator_WriteToFile(generator, nullptr, graph));
    EXPECT_EQ(TakeReportLines(), Null("null string"));
    // The text is valid, so the missing graph is the one reason left for the call to fail.
    EXPECT_FALSE(CSharp_Parser_ReadSWC__SWIG_1(parser, const_cast<char*>("1 1 0 0 0 1 -1\n"), nullptr));
    EXPECT_EQ(TakeReportLines(), Null("SWCP::Graph & type is null"));
    EXPECT_FALSE(CSharp_Generator_Write__SWIG_1(generator, nullptr, graph));
    EXPECT_EQ(TakeReportLines(), Null("std::string & type is null"));
    EXPECT_FALSE(CSharp_Parser_ReadSWC__SWIG_0(parser, nullptr, graph));
    EXPECT_EQ(TakeReportLines(), Null("std::istream & type is null"));
    // An unreadable file is the parser's own message.
    EXPECT_FALSE(CSharp_Parser_ReadSWCFromFile(parser, const_cast<char*>((m_folder / "none.swc").c_str()), again));
    // The parser has been used for several reads by now and its messages add up, so the text is
    // searched for the expected part and not compared as a whole.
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
    // The manager is new and empty, so id 42 cannot exist in it. The answer is still a real record
    // that the caller must delete. A radius of 0.000001 therefore marks a missing vertex, not a
    // null pointer.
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
    // Each row leaves out exactly one argument, so the report must name that one. Both exporters
    // are run on every row and must refuse with the same words.
    const Case cases[] = {{nullptr, frame, "p", "boost::filesystem::path const & type is null"},
                          {path, nullptr, "p", "ProjectIO::CoordinateFrame const & type is null"},
                          {path, frame, nullptr, "null string"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(CSharp_SWCManager_DumpSWC(skeletons, c.path, c.frame, const_cast<char*>(c.name)));
        EXPECT_EQ(TakeReportLines(), Null(c.message));
        EXPECT_FALSE(CSharp_SWCManager_DumpHOC(skeletons, c.path, c.frame, const_cast<char*>(c.name)));
        EXPECT_EQ(TakeReportLines(), Null(c.message));
    }
    // Two of the three rows hand over a valid path, so a file left here would mean that an
    // exporter opened its output before it had looked at all its arguments.
    EXPECT_FALSE(fs::exists(file));
    CSharp_delete_CoordinateFrame(frame);
    CSharp_delete_path(path);
    CSharp_delete_SWCManager(skeletons);
}


// ---- records and null arguments ------------------------------------------------------------------

// Every export refuses a null argument with the host's message, calls nothing and answers
// zero: the manager is unchanged afterwards.
TEST_F(AnnotationExportsTest, NullArgumentsAreRefusedWithTheirMessages) {
    void* counts = CSharp_new_CountingPointManager();
    void* decorations = CSharp_new_DecoratorToolManager();
    void* traces = CSharp_new_PointTraceManager();
    void* onions = CSharp_new_OnionTrackingManager();
    void* core = CSharp_new_Core__SWIG_0();
    // The manager is handed this Core, so the Core must outlive it. The clean-up at the end
    // deletes everything in the reverse order of its making, which ends the manager first.
    void* roi = CSharp_new_ROIManager(core, false);
    void* skeletons = CSharp_new_SWCManager();
    void* p = CSharp_new_vec3(1, 2, 3);
    // Plain arrays of four stand in for the vectors: the exports take untyped pointers and read
    // four numbers of the right type from them.
    float v4[4] = {1, 2, 3, 1};
    int c4[4] = {255, 0, 0, 255};
    void* frame = CSharp_new_CoordinateFrame__SWIG_0();
    void* path = CSharp_new_path(const_cast<char*>((m_folder / "x.csv").c_str()));
    ROIManager::aabbf box{glm::vec3(0.0f), glm::vec3(1.0f)};
    glm::mat4 identity(1.0f);
    // The pointer object is empty but its address is not null. The exports refuse a missing
    // address, so passing this one counts as a given argument and leaves the box or the matrix as
    // the one to be reported.
    ROIManager::dvrPtr renderer;
    struct Case {
        const char* name;
        std::function<bool()> call;  // true when the answer is the zero value
        const char* message;
    };
    // The wording depends on how the wrapped function takes its argument, as usual with SWIG: one
    // taken by value reports "Attempt to dereference null", one taken by reference reports "type
    // is null". The lambdas that return nothing useful answer true, so for them the report is the
    // whole check. Where several arguments are null, as for ThresholdMask or IngestSWCs, one
    // report is still expected, naming the first that is refused.
    const Case cases[] = {
        {"GetNearestPoint", [&] { return !CSharp_CountingPointManager_GetNearestPoint(counts, nullptr); }, "Attempt to dereference null glm::vec3"},
        {"GetNearestProofPoint", [&] { return !CSharp_CountingPointManager_GetNearestProofPoint(counts, nullptr); }, "glm::vec3 & type is null"},
        {"InsertPoint", [&] { CSharp_CountingPointManager_InsertPoint(counts, nullptr, 1); return true; }, "Attempt to dereference null glm::vec3"},
        {"ErasePoint", [&] { CSharp_CountingPointManager_ErasePoint(counts, nullptr); return true; }, "Attempt to dereference null CountingPointManager::ColorPoint"},
        {"SetShowCount", [&] { CSharp_CountingPointManager_SetShowCount__SWIG_0(counts, 0, nullptr); return true; }, "Attempt to dereference null std::pair< bool,bool >"},
        {"InsertTempPoints", [&] { CSharp_CountingPointManager_InsertTempPoints(counts, nullptr, nullptr); return true; }, "std::vector< glm::vec3 > const & type is null"},
        {"DumpCSV path", [&] { return !CSharp_CountingPointManager_DumpCSV(counts, nullptr, frame); }, "boost::filesystem::path const & type is null"},
        {"DumpCSV frame", [&] { return !CSharp_CountingPointManager_DumpCSV(counts, path, nullptr); }, "ProjectIO::CoordinateFrame const & type is null"},
        {"IngestCSVFromVaa3D", [&] { return !CSharp_CountingPointManager_IngestCSVFromVaa3D(counts, path, nullptr); }, "Attempt to dereference null glm::vec3 const"},
        {"InjectDB", [&] { CSharp_CountingPointManager_InjectDB(counts, nullptr); return true; }, "Attempt to dereference null ProjectIO::DBAccessor"},
        {"PushArrow point", [&] { CSharp_DecoratorToolManager_PushArrow(decorations, nullptr, v4, 0.1f, c4); return true; }, "Attempt to dereference null glm::vec4"},
        {"PushArrow colour", [&] { CSharp_DecoratorToolManager_PushArrow(decorations, v4, v4, 0.1f, nullptr); return true; }, "Attempt to dereference null glm::ivec4"},
        {"PushBox colour", [&] { CSharp_DecoratorToolManager_PushBox(decorations, v4, v4, 0.1f, nullptr); return true; }, "Attempt to dereference null glm::ivec4"},
        {"SelectArrow", [&] { CSharp_DecoratorToolManager_SelectArrow(decorations, nullptr); return true; }, "Attempt to dereference null glm::vec4"},
        {"InsertPoint trace", [&] { uint32_t f = 1; CSharp_PointTraceManager_InsertPoint(traces, 0, &f, nullptr); return true; }, "Attempt to dereference null glm::vec3"},
        {"ErasePoint trace", [&] { CSharp_PointTraceManager_ErasePoint(traces, 0, nullptr); return true; }, "Attempt to dereference null PointTraceManager::Trace::PointMap::key_type"},
        {"CreatePointSeries", [&] { CSharp_OnionTrackingManager_CreatePointSeries(onions, 0, p, nullptr); return true; }, "Attempt to dereference null glm::ivec3"},
        {"DeleteSeries", [&] { CSharp_OnionTrackingManager_DeleteSeries(onions, nullptr); return true; }, "Attempt to dereference null InteractiveObjectPtr"},
        {"SetRoiBB", [&] { CSharp_ROIManager_SetRoiBB__SWIG_1(roi, p, nullptr); return true; }, "glm::vec3 const & type is null"},
        {"PushUndoIdPair", [&] { CSharp_ROIManager_PushUndoIdPair(roi, nullptr); return true; }, "glm::uvec2 const & type is null"},
        {"DragCorner", [&] { CSharp_ROIManager_DragCorner(roi, nullptr); return true; }, "Attempt to dereference null glm::vec3"},
        {"ThresholdMask", [&] { return !CSharp_ROIManager_ThresholdMask(nullptr, nullptr, nullptr); }, "Attempt to dereference null Raster"},
        {"MeshToMask box", [&] { CSharp_ROIManager_MeshToMask(roi, nullptr, &box, &identity, &renderer, nullptr); return true; }, "Attempt to dereference null ROIManager::aabbf"},
        {"MeshToMask matrix", [&] { CSharp_ROIManager_MeshToMask(roi, &box, &box, nullptr, &renderer, nullptr); return true; }, "Attempt to dereference null glm::mat4"},
        {"MeshToMask renderer", [&] { CSharp_ROIManager_MeshToMask(roi, &box, &box, &identity, nullptr, nullptr); return true; }, "Attempt to dereference null ROIManager::dvrPtr"},
        {"InsertPoint skeleton", [&] { return CSharp_SWCManager_InsertPoint(skeletons, nullptr, 1.0f, 3) == 0; }, "Attempt to dereference null glm::vec3"},
        {"ComputeShortestPath", [&] { return !CSharp_SWCManager_ComputeShortestPath(skeletons, nullptr, 0); }, "std::vector< int64_t > const & type is null"},
        {"Dfs", [&] { CSharp_SWCManager_Dfs(skeletons, nullptr, nullptr, 0); return true; }, "Attempt to dereference null SWCP::Vertex"},
        {"GetHelperNodeIndex", [&] { return CSharp_SWCManager_GetHelperNodeIndex(skeletons, nullptr) == 0; }, "Attempt to dereference null point_t"},
        {"SetTransform", [&] { CSharp_SWCManager_SetTransform(skeletons, nullptr); return true; }, "Attempt to dereference null glm::mat4 const"},
        {"RotationBetweenVectors", [&] { return !CSharp_SWCManager_RotationBetweenVectors(skeletons, p, nullptr); }, "Attempt to dereference null glm::vec3"},
        {"IngestSWCs", [&] { return !CSharp_SWCManager_IngestSWCs(skeletons, nullptr, nullptr, nullptr); }, "std::vector< boost::filesystem::path > const & type is null"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.call()) << c.name;
        // The reports are taken inside the loop so that a missing or extra line is blamed on the
        // row that caused it and does not spill into the next.
        EXPECT_EQ(TakeReportLines(), Null(c.message)) << c.name;
    }
    // Nothing was added by the refused calls.
    EXPECT_EQ(CSharp_CountingPointManager_GetTotalCount(counts), 0);
    // The container handed out is a copy that the test must delete, whereas the trace array read a
    // few lines below belongs to its manager and is not deleted.
    void* arrows = CSharp_DecoratorToolManager_GetArrowContainer(decorations);
    void* boxes = CSharp_DecoratorToolManager_GetBoxContainer(decorations);
    EXPECT_EQ(CSharp_ArrowList_size(arrows), 0u);
    EXPECT_EQ(CSharp_BoxList_size(boxes), 0u);
    CSharp_delete_ArrowList(arrows);
    CSharp_delete_BoxList(boxes);
    // Trace 0 is the one that the refused insertion above was aimed at, so a point slipping
    // through would show here.
    EXPECT_EQ(static_cast<QvBindings::TraceArray*>(CSharp_PointTraceManager_GetTraces(traces))->at(0).points.size(), 0u);
    EXPECT_FALSE(CSharp_ROIManager_GetHasRunningTasks(roi));
    CSharp_delete_path(path);
    CSharp_delete_CoordinateFrame(frame);
    CSharp_delete_vec3(p);
    CSharp_delete_SWCManager(skeletons);
    CSharp_delete_ROIManager(roi);
    CSharp_delete_Core(core);
    CSharp_delete_OnionTrackingManager(onions);
    CSharp_delete_PointTraceManager(traces);
    CSharp_delete_DecoratorToolManager(decorations);
    CSharp_delete_CountingPointManager(counts);
}

// ---- the Core a host hands its own managers ---------------------------------------------------

// A manager the host made follows the session of the Core it is given: writes are guarded
// by the demonstration mode, onion handles stand in a scene the host can share. A project's
// manager keeps its project's services. The Core may end first: the managers then work on
// without a session.
TEST_F(AnnotationExportsTest, InjectCoreGivesAHostMadeManagerTheSessionsServices) {
    // Declared before any manager is made and therefore destroyed last: the managers are given its
    // address, and it must still be there while they live.
    ProjectIO::DBAccessor db;
    db.SetPath((m_folder / "db").wstring());
    ASSERT_TRUE(db.Open({true, true}) && db.AddDirectory("default"));
    // Counts what was really written: a new manager without a Core loads the project's points and
    // holds nothing else. The count of the manager under test would not do, since it also includes
    // points that live in memory alone.
    const auto stored = [&db] {
        void* reader = CSharp_new_CountingPointManager();
        CSharp_CountingPointManager_InjectDB(reader, &db);
        const int count = CSharp_CountingPointManager_GetTotalCount(reader);
        CSharp_delete_CountingPointManager(reader);
        return count;
    };
    ConfigManager::SetBoolVariable("demoMode", true);
    void* core = CSharp_new_Core__SWIG_0();
    void* counts = CSharp_new_CountingPointManager();
    // The Core is given before the database, so the manager already follows the demonstration mode
    // when it gets something it could write to.
    CSharp_CountingPointManager_InjectCore(counts, core);
    CSharp_CountingPointManager_InjectDB(counts, &db);
    void* p = CSharp_new_vec3(1, 2, 3);
    CSharp_CountingPointManager_InsertPoint(counts, p, 0);
    EXPECT_EQ(CSharp_CountingPointManager_GetTotalCount(counts), 1);
    EXPECT_EQ(stored(), 0) << "a demonstration wrote to the project";
    // Without its Core the manager writes unguarded again: the new point alone is stored.
    CSharp_CountingPointManager_InjectCore(counts, nullptr);
    CSharp_CountingPointManager_InsertPoint(counts, p, 1);
    // Two points are in memory and one is stored. The point placed during the demonstration is not
    // written later, when the guard is gone.
    EXPECT_EQ(CSharp_CountingPointManager_GetTotalCount(counts), 2);
    EXPECT_EQ(stored(), 1);

    void* onions = CSharp_new_OnionTrackingManager();
    // What comes back is a small holder on the heap around a shared pointer. The holder itself is
    // not null even when there is no scene, so the test looks inside it, and deleting it gives up
    // the host's share, not the scene of others.
    auto* none = static_cast<ObjectScenePtr*>(CSharp_OnionTrackingManager_GetObjectScene(onions));
    EXPECT_EQ(*none, nullptr);
    delete none;
    CSharp_OnionTrackingManager_InjectCore(onions, core);
    auto* scene = static_cast<ObjectScenePtr*>(CSharp_OnionTrackingManager_GetObjectScene(onions));
    ASSERT_NE(*scene, nullptr);
    void* red = CSharp_GetOnionColorValue(0);
    // The series is made after the Core was injected, when the manager has a scene for its handle.
    // The search right after it looks at the same position within 0.01, so only a handle standing
    // there can be found.
    CSharp_OnionTrackingManager_CreatePointSeries(onions, 0, p, red);
    EXPECT_NE((*scene)->GetClosestObject(glm::vec3(1, 2, 3), 0.01f), nullptr);

    // The project's manager stays with its project's scene.
    {
        // The project uses the session that belongs to the Core, so it lives in a block of its own
        // and has ended before the Core is deleted below.
        VoxelProject project(static_cast<Core*>(core)->GetProjectSession(), false);
        CSharp_OnionTrackingManager_InjectCore(project.GetOnionTrackingManager(), core);
        auto* own = static_cast<ObjectScenePtr*>(CSharp_OnionTrackingManager_GetObjectScene(project.GetOnionTrackingManager()));
        EXPECT_EQ(*own, project.GetOnionObjectScene());
        delete own;
    }

    void* decorations = CSharp_new_DecoratorToolManager();
    CSharp_DecoratorToolManager_InjectCore(decorations, core);
    // From here on the decorator and onion managers were given a Core that no longer exists. The
    // arrow and the second series that follow must be added without touching it.
    CSharp_delete_Core(core);
    float v4[4] = {1, 2, 3, 1};
    int c4[4] = {255, 0, 0, 255};
    CSharp_DecoratorToolManager_PushArrow(decorations, v4, v4, 0.1f, c4);
    CSharp_OnionTrackingManager_CreatePointSeries(onions, 1, p, red);
    void* arrows = CSharp_DecoratorToolManager_GetArrowContainer(decorations);
    EXPECT_EQ(CSharp_ArrowList_size(arrows), 1u);
    CSharp_delete_ArrowList(arrows);
    using SeriesMap = std::map<int, OnionTrackingManager::OnionPointSeries>;
    // One series was made while the Core lived and one after its end, so a count of 1 would mean
    // that the manager either lost the first with the Core or refused the second.
    EXPECT_EQ(static_cast<SeriesMap*>(CSharp_OnionTrackingManager_GetPointSeries(onions))->size(), 2u);
    EXPECT_TRUE(TakeReports().empty());
    // The setting is static and outlives every object of this test, so it has to be put back by
    // hand or later tests would run in demonstration mode.
    ConfigManager::SetBoolVariable("demoMode", false);
    CSharp_delete_DecoratorToolManager(decorations);
    CSharp_delete_OnionTrackingManager(onions);
    // The host's share of the scene is given up after both the Core and the manager have gone,
    // which shows that the scene may outlive the two that used it.
    delete scene;
    CSharp_delete_ivec3(red);
    CSharp_delete_vec3(p);
    CSharp_delete_CountingPointManager(counts);
}

// Copies and addresses of records: a vector field of an arrow is a copy, a trace's points and
// a series' handle are the record's own; the shorter overloads mark both menus dirty.
TEST_F(AnnotationExportsTest, RecordFieldsAreCopiesOrAddressesAsTheHostExpects) {
    EXPECT_EQ(CSharp_ROIManager_RoiMeta_size(), 28);
    void* arrow = CSharp_new_DecoratorToolManager_Arrow();
    auto* a = static_cast<glm::vec4*>(CSharp_DecoratorToolManager_Arrow_a_get(arrow));
    EXPECT_EQ(*a, glm::vec4(0.0f));
    // Writing 5 into the first copy leaves the arrow at 0, as the second copy shows. The value
    // reaches the arrow through the setter alone, so a host that edits a field has to hand it
    // back.
    a->x = 5.0f;
    auto* again = static_cast<glm::vec4*>(CSharp_DecoratorToolManager_Arrow_a_get(arrow));
    EXPECT_EQ(again->x, 0.0f);
    CSharp_DecoratorToolManager_Arrow_a_set(arrow, a);
    EXPECT_EQ(static_cast<DecoratorToolManager::Arrow*>(arrow)->a.x, 5.0f);
    delete a;
    delete again;
    CSharp_delete_DecoratorToolManager_Arrow(arrow);

    void* counts = CSharp_new_CountingPointManager();
    // The shorter overload leaves out the pair that says which menus need refreshing, and the pair
    // read back below must then be true for both.
    CSharp_CountingPointManager_SetShowCount__SWIG_1(counts, 0);
    EXPECT_FALSE(CSharp_CountingPointManager_GetShowCount(counts));
    auto* dirty = static_cast<std::pair<bool, bool>*>(CSharp_CountingPointManager_GetAreMenusDirty(counts));
    EXPECT_EQ(*dirty, std::make_pair(true, true));
    delete dirty;
    CSharp_delete_CountingPointManager(counts);

    // The default series waits for its handle; one built with a handle shares it.
    void* empty = CSharp_new_OnionTrackingManager_OnionPointSeries__SWIG_0();
    EXPECT_TRUE(CSharp_OnionTrackingManager_OnionPointSeries_m_isGrabHandleDirty_get(empty));
    auto* none = static_cast<InteractiveObjectPtr*>(CSharp_OnionTrackingManager_OnionPointSeries_m_grabHandle_get(empty));
    EXPECT_EQ(*none, nullptr);
    delete none;
    void* onions = CSharp_new_OnionTrackingManager();
    void* p = CSharp_new_vec3(1, 2, 3);
    void* red = CSharp_GetOnionColorValue(0);
    CSharp_OnionTrackingManager_CreatePointSeries(onions, 4, p, red);
    auto& series = *static_cast<std::map<int, OnionTrackingManager::OnionPointSeries>*>(
        CSharp_OnionTrackingManager_GetPointSeries(onions));
    ASSERT_EQ(series.size(), 1u);
    // This local is a share of its own next to the one inside the manager's series. It has to be
    // taken before the manager is deleted, because the series reference points into the manager
    // and is dead after that.
    InteractivePointPtr handle = series.begin()->second.m_grabHandle;
    ASSERT_NE(handle, nullptr);
    void* built = CSharp_new_OnionTrackingManager_OnionPointSeries__SWIG_1(7, p, red, &handle);
    EXPECT_FALSE(CSharp_OnionTrackingManager_OnionPointSeries_m_isGrabHandleDirty_get(built));
    // The getter converts the handle to a pointer of the base type and wraps it in a new holder on
    // each call. The two holders are different objects, so it is the object inside them that is
    // compared.
    auto* first = static_cast<InteractiveObjectPtr*>(CSharp_OnionTrackingManager_OnionPointSeries_m_grabHandle_get(built));
    auto* second = static_cast<InteractiveObjectPtr*>(CSharp_OnionTrackingManager_OnionPointSeries_m_grabHandle_get(built));
    EXPECT_EQ(first->get(), handle.get());
    EXPECT_EQ(second->get(), handle.get());
    // Dropping the series keeps the object alive while the host holds it.
    const std::weak_ptr<OnionHandle> watch = handle;
    CSharp_delete_OnionTrackingManager_OnionPointSeries(built);
    CSharp_delete_OnionTrackingManager(onions);
    handle.reset();
    EXPECT_FALSE(watch.expired());
    delete first;
    delete second;
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_OnionTrackingManager_OnionPointSeries(empty);
    CSharp_delete_ivec3(red);
    CSharp_delete_vec3(p);
}

}  // namespace
