#include "pointannotations/drawingmanager/drawingmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "drawingtestsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "statesync/sectiontable.h"

namespace {

using QvTest::FakeDrawingHost;
using QvTest::Node;

// The stroke ids of a drawing's strokes, by their first node.
std::vector<int> Ids(const DrawingManager::Drawing& drawing) {
    std::vector<int> ids;
    for (const DrawingManager::Stroke& stroke : drawing) ids.push_back(stroke.front().strokeId);
    return ids;
}

DrawingManager::Stroke StrokeOf(uint16_t id, int nodes = 2) {
    DrawingManager::Stroke stroke;
    for (int i = 0; i < nodes; ++i) stroke.push_back(Node(glm::vec3(float(id), float(i), 0.0f), id));
    return stroke;
}

KZ::FileHandle MemoryFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

TEST(DrawingManagerTest, ColourSelectionWrapsOnlyThroughSelectColor) {
    FakeDrawingHost host;
    DrawingManager drawings(host);
    drawings.SelectColor(8, true);
    EXPECT_EQ(drawings.GetColorIndex(true), 0);
    drawings.SelectColor(-1, false);
    EXPECT_EQ(drawings.GetColorIndex(false), 7);
    EXPECT_EQ(drawings.GetBrushColor(false), glm::ivec3(255, 255, 255));
    drawings.SelectColor(5, true);
    EXPECT_EQ(drawings.GetBrushColor(true), glm::ivec3(0, 0, 255));
    drawings.SetColorIndex(9, true);
    EXPECT_EQ(drawings.GetColorIndex(true), 9);
    EXPECT_EQ(drawings.GetBrushColor(true), glm::ivec3(0)) << "outside the table: no colour, no crash";
    EXPECT_EQ(drawings.GetBrushTexture(true), nullptr);
}

// Offline the local drawing is slot 0: each row runs a script of operations ('1'-'9' draws a
// stroke of that id, U undo, R redo, C clear) and names what slot 0 and the buffer hold.
TEST(DrawingManagerTest, OfflineUndoRedoAndClear) {
    struct Case {
        const char* script;
        std::vector<int> slot0;
        std::vector<int> buffer;
    };
    const Case cases[] = {
        {"123UUR", {1, 2}, {3}},
        {"123C", {}, {1, 2, 3}},
        {"123CU", {1, 2, 3}, {}},
        {"123CR", {1, 2, 3}, {}},
        {"12UUU", {2, 1}, {}},  // an emptied slot takes the whole buffer back in its order
        {"12U3R", {1, 3, 2}, {}},  // a new stroke does not forget what was undone
        {"UR", {}, {}},
        {"1RR", {1}, {}},
        {"12UC", {}, {1}},  // a clear replaces the buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FakeDrawingHost host;
        DrawingManager drawings(host);
        for (const char* op = c.script; *op; ++op) {
            if (*op == 'U') drawings.Undo();
            else if (*op == 'R') drawings.Redo();
            else if (*op == 'C') drawings.ClearDrawing();
            else drawings.AddStroke(StrokeOf(uint16_t(*op - '0')));
        }
        EXPECT_EQ(Ids(drawings.GetStrokes(0)), c.slot0);
        EXPECT_EQ(Ids(drawings.GetUndoBuffer()), c.buffer);
        EXPECT_TRUE(host.m_sent.empty()) << "offline nothing is sent";
    }
}

// The eraser walks the strokes in list order: a touched stroke goes, the one moving into its
// place waits for the next call. The grid behind it must answer as that walk does, also after
// strokes came, went through undo or were erased, and when the brush size changes.
int WalkErase(DrawingManager::Drawing& strokes, const glm::vec3& tip, float r) {
    int removed = 0;
    for (size_t i = 0; i < strokes.size(); ++i) {
        bool touched = false;
        for (const DrawingNode& node : strokes[i]) touched |= glm::dot(node.position - tip, node.position - tip) < r * r;
        if (!touched) continue;
        strokes.erase(strokes.begin() + std::ptrdiff_t(i));
        ++removed;
    }
    return removed;
}

TEST(DrawingManagerTest, TheEraserAnswersAsAWalkOverTheStrokes) {
    FakeDrawingHost host;
    DrawingManager drawings(host);
    DrawingManager::Drawing reference;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    uint16_t id = 0;
    const auto add = [&] {
        DrawingManager::Stroke stroke;
        glm::vec3 p(unit(random), unit(random), 0.0f);
        for (int n = 0; n < 8; ++n, p += glm::vec3(unit(random) - 0.5f, unit(random) - 0.5f, 0.0f) * 0.05f)
            stroke.push_back(Node(p, id));
        ++id;
        drawings.AddStroke(stroke);
        reference.push_back(stroke);
    };
    for (int i = 0; i < 60; ++i) add();
    // Neighbouring strokes both touched: the second waits for the next call.
    DrawingManager::Drawing pair = {StrokeOf(1000), StrokeOf(1001)};
    for (auto& stroke : pair) {
        for (auto& node : stroke) node.position = {5.0f, 5.0f + 0.001f * float(stroke[0].strokeId - 1000), 0.0f};
        drawings.AddStroke(stroke);
        reference.push_back(stroke);
    }
    EXPECT_EQ(drawings.EraseLocalStrokesNear({5, 5, 0}, 0.1f), 1);
    EXPECT_EQ(drawings.EraseLocalStrokesNear({5, 5, 0}, 0.1f), 1);
    reference.resize(reference.size() - 2);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (step % 50 == 10) add();
        if (step % 70 == 20 && !reference.empty()) {
            drawings.Undo();  // offline: the local slot's last stroke goes to the undo buffer
            reference.pop_back();
        }
        const float r = step < 150 ? 0.02f : 0.2f;
        const glm::vec3 tip(unit(random), unit(random), 0.0f);
        const int expected = WalkErase(reference, tip, r);
        ASSERT_EQ(drawings.EraseLocalStrokesNear(tip, r), expected);
        ASSERT_EQ(Ids(drawings.GetStrokes(0)), Ids(reference));
    }
    EXPECT_LT(reference.size(), 40u);  // the walk did erase
    EXPECT_EQ(drawings.EraseLocalStrokesNear({0.5f, 0.5f, 0}, 0.0f), 0);
    EXPECT_EQ(drawings.EraseLocalStrokesNear({NAN, 0.5f, 0}, 1.0f), 0);
}

TEST(DrawingManagerTest, ConnectedStrokesAndClearStayInTheUsersSlot) {
    FakeDrawingHost host;
    DrawingManager drawings(host);
    host.m_userId = 3;
    drawings.AddStroke(StrokeOf(1));  // not connected yet: slot 0
    host.m_state = 2;
    drawings.AddStroke(StrokeOf(2));
    drawings.AddStroke({});  // never an empty stroke
    EXPECT_EQ(Ids(drawings.GetStrokes(0)), std::vector<int>{1});
    EXPECT_EQ(Ids(drawings.GetStrokes(3)), std::vector<int>{2});
    EXPECT_EQ(&drawings.GetLocalStrokes(), &drawings.GetStrokes(3));

    drawings.ClearDrawing();
    EXPECT_TRUE(drawings.GetStrokes(3).empty());
    EXPECT_EQ(Ids(drawings.GetStrokes(0)), std::vector<int>{1}) << "other slots keep their strokes";
    EXPECT_TRUE(drawings.GetUndoBuffer().empty());
    ASSERT_EQ(host.m_sent.size(), 1u);
    EXPECT_EQ(host.m_sent[0].kind, DrawingNode::Clear);
    EXPECT_EQ(host.m_sent[0].position, glm::vec3(0.0f));
    EXPECT_EQ(host.m_sent[0].size, 0.0f);
}

// Peers' nodes arrive one per slot per frame. Each step puts nodes into the shared list and
// runs one update; the drawing of every named slot is then checked as stroke ids and sizes.
TEST(DrawingManagerTest, PeersNodesExtendStartEraseAndClearStrokesPerSlot) {
    struct Step {
        std::vector<std::pair<int, DrawingNode>> nodes;
        std::vector<std::pair<int, std::vector<size_t>>> expected;  // slot, node count per stroke
    };
    const glm::vec3 o(0.0f);
    const std::vector<Step> steps = {
        {{{1, Node(o, 7)}, {2, Node({5, 0, 0}, 1)}}, {{1, {1}}, {2, {1}}}},
        {{{1, Node({0.1f, 0, 0}, 7)}}, {{1, {2}}, {2, {1}}}},                    // same id: extends
        {{}, {{1, {2}}}},                                                        // seen again: not twice
        {{{1, Node({3, 0, 0}, 8)}}, {{1, {2, 1}}}},                              // other id: new stroke
        {{{2, Node({5, 1, 0}, 1)}}, {{2, {2}}}},
        {{{1, Node(o, 0, DrawingNode::Erase, 2.0f)}}, {{1, {1}}, {2, {2}}}},     // only slot 1's near stroke
        {{{2, Node(o, 0, DrawingNode::Clear, 0.0f)}}, {{1, {1}}, {2, {}}}},
        {{{1, Node({9, 9, 9}, 9, 7)}}, {{1, {1}}}},                              // unknown kind: ignored
        {{{1, Node({std::nanf(""), 0, 0}, 8)}}, {{1, {1}}}},                     // not finite: ignored
        {{{5, Node({1, 1, 1}, 1)}}, {{5, {}}}},                                  // slot 5 is not occupied
        {{{4, Node({1, 1, 1}, 1)}}, {{4, {}}}},                                  // the local user's own
    };
    FakeDrawingHost host;
    host.m_state = 2;
    host.m_userId = 4;
    host.m_slots = (1u << 1) | (1u << 2) | (1u << 4);
    DrawingManager drawings(host);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        for (const auto& [slot, node] : steps[i].nodes) host.m_shared[size_t(slot)] = node;
        drawings.Update(0.016f);
        drawings.ClearRenderLists();
        for (const auto& [slot, sizes] : steps[i].expected) {
            std::vector<size_t> actual;
            for (const auto& stroke : drawings.GetStrokes(slot)) actual.push_back(stroke.size());
            EXPECT_EQ(actual, sizes) << "slot " << slot;
        }
    }
    // Slot 5's node was recorded when it came: once the slot is occupied the same node is
    // not taken over late.
    host.m_slots |= 1u << 5;
    drawings.Update(0.016f);
    EXPECT_TRUE(drawings.GetStrokes(5).empty());
}

// A frame that took several shared states gets the nodes of those replaced before it read
// them: a peer's whole stroke, not its last node alone, and an erase between two strokes.
TEST(DrawingManagerTest, NodesOfStatesReplacedWithinAFrameAreTakenInOrder) {
    FakeDrawingHost host;
    host.m_state = 2;
    host.m_userId = 0;
    host.m_slots = (1u << 0) | (1u << 3);
    DrawingManager drawings(host);
    host.m_earlier = {{3, Node({0, 0, 0}, 1)}, {3, Node({1, 0, 0}, 1)}, {40, Node({2, 2, 2}, 1)}, {-1, Node({2, 2, 2}, 1)}};
    host.m_shared[3] = Node({2, 0, 0}, 1);
    drawings.Update(0.016f);
    ASSERT_EQ(drawings.GetStrokes(3).size(), 1u);
    EXPECT_EQ(drawings.GetStrokes(3)[0].size(), 3u);
    // The next frame: the current node is the one already taken, listed again as earlier too.
    host.m_earlier = {{3, Node({2, 0, 0}, 1)}, {3, Node({5, 0, 0}, 2)}, {3, Node({1, 0, 0}, 0, DrawingNode::Erase, 0.5f)}};
    host.m_shared[3] = Node({6, 0, 0}, 2);
    drawings.Update(0.016f);
    ASSERT_EQ(drawings.GetStrokes(3).size(), 1u);
    EXPECT_EQ(drawings.GetStrokes(3)[0].size(), 2u);
    EXPECT_EQ(drawings.GetStrokes(3)[0][0].strokeId, 2);
}

TEST(DrawingManagerTest, WhoseNodesAreTakenOver) {
    struct Case {
        const char* name;
        int state, narration;
        uint32_t slots;
        size_t sharedCount;
        bool taken;
    };
    const Case cases[] = {
        {"offline", 0, 0, ~0u, 32, false},
        {"recording", 4, 0, ~0u, 32, false},
        {"narration playing offline takes every slot", 0, 2, 0u, 32, true},
        {"connected, occupied", 2, 0, 1u << 6, 32, true},
        {"connected, free slot", 2, 0, 0u, 32, false},
        {"a short list still gives its slots", 2, 0, 1u << 6, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDrawingHost host;
        host.m_state = c.state;
        host.m_narration = c.narration;
        host.m_slots = c.slots;
        host.m_shared.resize(c.sharedCount);
        host.m_shared[6] = Node({1, 2, 3}, 1);
        DrawingManager drawings(host);
        drawings.Update(0.0f);
        EXPECT_EQ(drawings.GetStrokes(6).size(), c.taken ? 1u : 0u);
    }
    // Entries past the 32 slots belong to no one.
    FakeDrawingHost host;
    host.m_narration = 2;
    host.m_shared.resize(40);
    for (DrawingNode& node : host.m_shared) node = Node({1, 2, 3}, 1);
    DrawingManager drawings(host);
    drawings.Update(0.0f);
    for (int s = 0; s < DrawingManager::k_slotCount; ++s) EXPECT_EQ(drawings.GetStrokes(s).size(), 1u);
}

// The shared state's own writer fills section 27; the manager's reader takes it back from
// the section's bytes alone, as the running session does.
TEST(DrawingManagerTest, NodesOfASharedSectionReadBack) {
    StateSync::SectionTable table;
    std::vector<StateSync::DrawingNode> shared(32);
    shared[3].position = {1.0f, 2.0f, 3.0f};
    shared[3].brush[2] = 1.0f;
    shared[3].color = {255.0f, 127.0f, 0.0f};
    shared[3].width = 0.25f;
    shared[3].stroke = 513;
    shared[3].kind = 1;
    shared[3].brushType = 1;
    table.Write(StateSync::DrawingPoints, shared);
    uint64_t begin = 0, end = 0;
    ASSERT_TRUE(table.GetRange(StateSync::DrawingPoints, begin, end));
    EXPECT_EQ(end - begin, 4 + 50 * 32u);
    const auto* bytes = static_cast<const uint8_t*>(table.GetFile().GetPointerConst());
    std::vector<DrawingNode> nodes;
    ASSERT_TRUE(ReadDrawingNodes(KZ::FileHandle(std::make_shared<KZ::MemoryFileNoCopy>(bytes + begin, end - begin), ""),
                                 nodes));
    ASSERT_EQ(nodes.size(), 32u);
    EXPECT_EQ(nodes[3].position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(nodes[3].normal, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(nodes[3].color, glm::vec3(255.0f, 127.0f, 0.0f));
    EXPECT_EQ(nodes[3].size, 0.25f);
    EXPECT_EQ(nodes[3].strokeId, 513);
    EXPECT_EQ(nodes[3].kind, 1);
    EXPECT_EQ(nodes[3].brushType, 1);
    EXPECT_EQ(nodes[4].kind, 0);
}

TEST(DrawingManagerTest, DamagedNodeListsAreRefusedWhole) {
    struct Case {
        const char* name;
        int32_t count;
        size_t nodeBytes;
        bool ok;
    };
    const Case cases[] = {
        {"empty list", 0, 0, true},
        {"two nodes", 2, 100, true},
        {"negative count", -1, 100, false},
        {"count beyond the bytes", 3, 100, false},
        {"huge count", std::numeric_limits<int32_t>::max(), 50, false},
        {"a node cut short", 1, 49, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZ::FileHandle file = MemoryFile();
        file.WriteInt(c.count);
        const std::vector<uint8_t> zeros(c.nodeBytes, 0);
        if (!zeros.empty()) file.Write(zeros.data(), zeros.size());
        file.Seek(0);
        std::vector<DrawingNode> nodes(5);
        EXPECT_EQ(ReadDrawingNodes(file, nodes), c.ok);
        EXPECT_EQ(nodes.size(), c.ok ? size_t(c.count) : 5u) << "a refused list leaves the old one";
    }
    // A count without its four bytes.
    KZ::FileHandle file = MemoryFile();
    file.WriteInt16(1);
    file.Seek(0);
    std::vector<DrawingNode> nodes;
    EXPECT_FALSE(ReadDrawingNodes(file, nodes));
    // Round trip through the writer.
    KZ::FileHandle out = MemoryFile();
    const std::vector<DrawingNode> written = {Node({1, 2, 3}, 4, DrawingNode::Erase, 0.5f, DrawingNode::Cube)};
    ASSERT_TRUE(WriteDrawingNodes(out, written));
    EXPECT_EQ(out.GetSize(), 4 + k_drawingNodeBytes);
    out.Seek(0);
    ASSERT_TRUE(ReadDrawingNodes(out, nodes));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].position, written[0].position);
    EXPECT_EQ(nodes[0].strokeId, 4);
    EXPECT_EQ(nodes[0].kind, DrawingNode::Erase);
    EXPECT_EQ(nodes[0].brushType, DrawingNode::Cube);
}

TEST(DrawingManagerTest, RenderListsFollowAScaledAndRotatedProject) {
    FakeDrawingHost host;
    host.m_model = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, -2.0f, 0.5f)) *
                   glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)) *
                   glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    host.m_scale = 2.0f;
    DrawingManager drawings(host);
    DrawingManager::Stroke stroke = {Node({1, 0, 0}, 1, DrawingNode::Point, 0.01f, DrawingNode::Cube),
                                     Node({1, 1, 0}, 1, DrawingNode::Point, 0.01f, DrawingNode::Plane)};
    stroke[0].color = {255.9f, 127.5f, 0.2f};
    stroke[0].normal = {1.0f, 0.0f, 0.0f};
    stroke[1].color = {256.0f, -1.0f, 1e30f};
    drawings.AddStroke(stroke);
    drawings.AddStroke({Node({0, 0, 0}, 2)});
    drawings.Update(0.0f);

    ASSERT_EQ(drawings.GetRenderCount(), 2);
    EXPECT_EQ(drawings.GetRenderBrushModes(), (std::vector<int>{DrawingNode::Cube, DrawingNode::Plane}))
        << "a stroke's brush is its first node's";
    const auto& vertices = drawings.GetRenderVertices(0);
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_EQ(drawings.GetRenderIndices(0), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(drawings.GetRenderIndices(1), std::vector<uint32_t>{0}) << "one node, one index";
    const auto near = [](glm::vec3 a, glm::vec3 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(1e-5f))); };
    EXPECT_TRUE(near(vertices[0].position, glm::vec3(1.0f, 0.0f, 0.5f)));
    EXPECT_TRUE(near(vertices[1].position, glm::vec3(-1.0f, 0.0f, 0.5f)));
    EXPECT_FLOAT_EQ(vertices[0].weight, 0.02f) << "width doubles at scale 2";
    EXPECT_TRUE(near(vertices[0].normal, glm::vec3(0.0f, 2.0f, 0.0f))) << "turned and scaled, not renormalised";
    EXPECT_EQ(glm::ivec4(vertices[0].color[0], vertices[0].color[1], vertices[0].color[2], vertices[0].color[3]),
              glm::ivec4(255, 127, 0, 255));
    EXPECT_EQ(vertices[1].color[0], 0) << "256 keeps its low 8 bits";
    EXPECT_EQ(vertices[1].color[1], 255) << "-1 keeps its low 8 bits";
    EXPECT_EQ(vertices[1].color[3], 255);

    // Updated but never drawn: the next update starts again instead of piling up.
    for (int i = 0; i < 5; ++i) drawings.Update(0.0f);
    EXPECT_EQ(drawings.GetRenderCount(), 2);
    EXPECT_EQ(drawings.GetRenderBrushModes().size(), 2u);
    // A stroke the drawing tool adds before the update stays in front of the stale ones' place.
    drawings.AddRenderVertex({0, 0, 0}, 1.0f, {1, 2, 3}, {0, 0, 1});
    drawings.EndRenderStroke();
    drawings.AddRenderBrushMode(DrawingNode::Plane);
    drawings.Update(0.0f);
    EXPECT_EQ(drawings.GetRenderCount(), 3);
    EXPECT_EQ(drawings.GetRenderVertices(0).size(), 1u);
    EXPECT_EQ(drawings.GetRenderVertices(0)[0].color[2], 3);
    drawings.ClearRenderLists();
    EXPECT_EQ(drawings.GetRenderCount(), 0);
    drawings.EndRenderStroke();
    EXPECT_EQ(drawings.GetRenderCount(), 0) << "no vertices, no render stroke";

    // Without a project every drawing empties and nothing is drawn.
    host.m_projectOpen = false;
    drawings.Update(0.0f);
    EXPECT_EQ(drawings.GetRenderCount(), 0);
    for (int s = 0; s < DrawingManager::k_slotCount; ++s) EXPECT_TRUE(drawings.GetStrokes(s).empty());
}

}  // namespace
