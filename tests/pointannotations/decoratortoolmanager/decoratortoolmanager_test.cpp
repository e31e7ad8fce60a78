// Arrows and boxes: their 88- and 72-byte records and list encodings, the selection geometry,
// the write guards, ids across clears and reloads, the older records' migration, the pickup
// from the shared lists and what is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "pointannotations/decoratortoolmanager/decorationhost.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/annotationrecords.h"
#include "statesync/sectiontable.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using Arrow = DecoratorToolManager::Arrow;
using Box = DecoratorToolManager::Box;

class ScriptedDecorationHost : public DecorationHost {
public:
    ProjectIO::WriteGuardAnswers GetWriteGuardAnswers() override {
        return {[this] { return demoMode; }, [this] { return sessionActive; }};
    }
    void PublishArrows(const std::vector<Arrow>& list) override { publishedArrows = list, ++publishes; }
    void PublishBoxes(const std::vector<Box>& list) override { publishedBoxes = list, ++publishes; }
    // Boxes are always reported readable; arrowsReadable lets a test play an arrow section that
    // could not be read, which must not be taken for an empty list.
    bool ReadAppliedDecorations(std::vector<Arrow>& a, bool& hasA, std::vector<Box>& b, bool& hasB) override {
        if (!applied) return false;
        a = sharedArrows, hasA = arrowsReadable, b = sharedBoxes, hasB = true;
        return true;
    }
    bool demoMode = false, sessionActive = false, applied = false, arrowsReadable = true;
    int publishes = 0;
    std::vector<Arrow> publishedArrows, sharedArrows;
    std::vector<Box> publishedBoxes, sharedBoxes;
};

std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// SetUp hands the manager its host but not the database. A test calls Open for that, after it has
// written the voxel size or older records that loading should find.
class DecoratorToolManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db.SetPath((m_dir / "db").wstring());
        ASSERT_TRUE(m_db.Open({true, true}) && m_db.AddDirectory("default"));
        m_manager.InjectHost(&m_host);
    }
    bool Has(const std::string& name) {
        std::string value;
        return m_db.Get("default::" + name, value);
    }
    std::string Stored(const std::string& name) {
        std::string value;
        m_db.Get("default::" + name, value);
        return value;
    }
    Arrow StoredArrow(const std::string& name) {
        Arrow arrow;
        const std::string bytes = Stored(name);
        KZ::FileHandle file(std::make_shared<KZ::MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
        // EXPECT rather than ASSERT, which returns without a value and so cannot be used in a
        // function that returns an Arrow.
        EXPECT_EQ(bytes.size(), 88u) << name;
        EXPECT_TRUE(ProjectIO::Read(file, arrow));
        return arrow;
    }
    void Open(DecoratorToolManager& manager) {
        manager.InjectHost(&m_host);
        manager.InjectDB(m_db);
    }

    // Members are destroyed in reverse: the manager before the host and database it was given, and
    // those before the directory with the files.
    QvTest::ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    ScriptedDecorationHost m_host;
    DecoratorToolManager m_manager;
};

TEST_F(DecoratorToolManagerTest, ArrowAndBoxRecordsAreStoredInVoxelUnits) {
    // Has to be stored before Open. A voxel measures 2 in x and y but 1 in z, so the stored
    // positions are halved in x and y only.
    ASSERT_TRUE(m_db.WriteValue("voxelSize", glm::vec3(2.0f, 2.0f, 1.0f)));
    Open(m_manager);
    m_manager.PushArrow({0, 0, 0, 1}, {3, 4, 0, 1}, 0.01f, {255, 0, 0, 255});
    const Arrow held = m_manager.GetArrowContainer().at(0);
    EXPECT_FLOAT_EQ(held.length, 5.0f);
    // The tip's radius does not follow the pushed one: the drawing test finds the same 0.001 for a
    // radius of 0.1.
    EXPECT_FLOAT_EQ(held.aRadius, 0.001f);
    EXPECT_FLOAT_EQ(held.bRadius, 0.01f);
    EXPECT_EQ(held.threshold_along, glm::vec2(0, 1));
    EXPECT_EQ(held.alternativeColor, glm::ivec4(255));
    EXPECT_EQ(held.id, 0);

    // Field by field, little-endian, at the offsets of the layout.
    const std::string bytes = Stored("arrowDecorations::0");
    ASSERT_EQ(bytes.size(), 88u);
    const float b[4] = {1.5f, 2.0f, 0.0f, 1.0f};
    const int32_t colour[4] = {255, 0, 0, 255};
    // The stored length is that of the stored points, sqrt(1.5 * 1.5 + 2 * 2) = 2.5, not the 5
    // held in memory; the two radii are not divided by the voxel size.
    const float radii[3] = {2.5f, 0.001f, 0.01f};
    EXPECT_EQ(bytes.substr(16, 16), Bytes(b, 16));
    EXPECT_EQ(bytes.substr(40, 16), Bytes(colour, 16));
    EXPECT_EQ(bytes.substr(72, 12), Bytes(radii, 12));
    EXPECT_EQ(bytes.substr(84, 4), std::string(4, '\0'));

    // Neither corner is the smaller one on all axes, so min and max have to be sorted per axis;
    // the w values 7 and 0 both become 1.
    m_manager.PushBox({5, 1, 2, 7}, {1, 4, 0, 0}, 0.02f, {0, 0, 255, 255});
    const Box box = m_manager.GetBoxContainer().at(0);
    EXPECT_EQ(box.min, glm::vec4(1, 1, 0, 1));
    EXPECT_EQ(box.max, glm::vec4(5, 4, 2, 1));
    const std::string boxBytes = Stored("boxDecorations::0");
    ASSERT_EQ(boxBytes.size(), 72u);
    const float corners[8] = {0.5f, 0.5f, 0, 1, 2.5f, 2, 2, 1};
    EXPECT_EQ(boxBytes.substr(0, 32), Bytes(corners, 32));
    // The length 4 is passed because the literal holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(Stored("m_arrow_count"), std::string("\1\0\0\0", 4));
    EXPECT_EQ(Stored("m_next_box_id"), std::string("\1\0\0\0", 4));

    DecoratorToolManager reloaded;
    Open(reloaded);
    ASSERT_EQ(reloaded.GetArrowContainer().size(), 1u);
    // Loading multiplies by the voxel size again, 1.5 * 2 and 2 * 2, and the length is back at 5.
    EXPECT_EQ(reloaded.GetArrowContainer()[0].b, glm::vec4(3, 4, 0, 1));
    EXPECT_FLOAT_EQ(reloaded.GetArrowContainer()[0].length, 5.0f);
    EXPECT_EQ(reloaded.GetBoxContainer().at(0).max, glm::vec4(5, 4, 2, 1));
}

TEST_F(DecoratorToolManagerTest, SelectionGeometry) {
    Open(m_manager);
    m_manager.PushArrow({0, 0, 0, 1}, {3, 4, 0, 1}, 0.01f, {255, 0, 0, 255});
    // Its radius of 10 reaches every point below, so it is the zero length alone that keeps it
    // from being selected.
    m_manager.PushArrow({1, 1, 1, 1}, {1, 1, 1, 1}, 10.0f, {255, 0, 0, 255});  // length 0
    m_manager.PushBox({5, 1, 2, 1}, {1, 4, 0, 1}, 0.02f, {0, 0, 255, 255});
    struct Case {
        glm::vec4 point;
        bool arrow, box;
    };
    const Case cases[] = {
        {{1.5f, 2, 0.005f, 1}, true, true},   // within 0.01 of the line at t = 0.5
        {{-0.1f, 0, 0, 1}, false, false},     // before the tip
        {{1.5f, 2, 0.02f, 1}, false, true},   // too far from the line
        {{3, 4, 0, 1}, true, true},           // the tail, t = 1, and inside the box
        {{5, 2, 1, 1}, false, true},          // on a face of the box
        {{5.01f, 2, 1, 1}, false, false},
        {{1, 1, 1, 1}, false, true},          // on the zero-length arrow: never selected
    };
    for (const Case& c : cases) {
        m_manager.UnselectAll();
        m_manager.SelectArrow(c.point);
        m_manager.SelectBox(c.point);
        const auto arrows = m_manager.GetArrowContainer();
        EXPECT_EQ(arrows[0].isSelected, c.arrow) << c.point.x << "," << c.point.y << "," << c.point.z;
        EXPECT_FALSE(arrows[1].isSelected);
        EXPECT_EQ(m_manager.GetBoxContainer()[0].isSelected, c.box) << c.point.x << "," << c.point.y << "," << c.point.z;
    }
}

TEST_F(DecoratorToolManagerTest, GuardsKeepTheDatabaseButNotTheListsOrTheMirror) {
    Open(m_manager);
    for (int guard = 0; guard < 2; ++guard) {
        // One guard closed at a time: demo mode in the first pass, a running session in the
        // second, so each is shown to block the database by itself.
        m_host.demoMode = guard == 0;
        m_host.sessionActive = guard == 1;
        const int publishes = m_host.publishes;
        m_manager.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {1, 2, 3, 4});
        EXPECT_EQ(m_host.publishes, publishes + 1);
        // The list keeps growing across the passes, 1 then 2: only the database write is held
        // back.
        EXPECT_EQ(m_host.publishedArrows.size(), size_t(guard + 1));
    }
    EXPECT_EQ(m_manager.GetArrowCount(), 2);
    EXPECT_EQ(m_manager.GetNextArrowId(), 2);
    EXPECT_FALSE(Has("arrowDecorations::0"));
    EXPECT_FALSE(Has("m_arrow_count"));

    // Deleting with nothing selected still mirrors the list.
    m_host.sessionActive = false;
    const int publishes = m_host.publishes;
    m_manager.DeleteSelectedArrows();
    EXPECT_EQ(m_host.publishes, publishes + 1);
    // The delete writes the current count, so the 2 reaches the database now although both pushes
    // were kept from it.
    EXPECT_EQ(Stored("m_arrow_count"), std::string("\2\0\0\0", 4));
}

TEST_F(DecoratorToolManagerTest, NewIdsNeverOverwriteRecordsThatStayedStored) {
    Open(m_manager);
    m_manager.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {1, 0, 0, 255});
    m_manager.PushArrow({0, 0, 0, 1}, {2, 0, 0, 1}, 0.1f, {2, 0, 0, 255});
    m_manager.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.1f, {3, 0, 0, 255});

    // A clear under a closed guard empties the lists and restarts the ids; the records stay.
    m_host.demoMode = true;
    m_manager.ClearArrows();
    m_manager.ClearBoxes();
    EXPECT_TRUE(m_manager.GetArrowContainer().empty());
    EXPECT_TRUE(Has("arrowDecorations::0") && Has("arrowDecorations::1") && Has("boxDecorations::0"));
    m_host.demoMode = false;
    m_manager.PushArrow({0, 0, 0, 1}, {3, 0, 0, 1}, 0.1f, {9, 0, 0, 255});
    m_manager.PushBox({0, 0, 0, 1}, {2, 2, 2, 1}, 0.1f, {9, 0, 0, 255});
    // Counting restarts at 0, but ids 0 and 1 still have records from before the clear, so the
    // next free id is 2; taking 0 would overwrite one.
    EXPECT_EQ(m_manager.GetArrowContainer()[0].id, 2);
    EXPECT_EQ(StoredArrow("arrowDecorations::0").color.r, 1);
    EXPECT_EQ(StoredArrow("arrowDecorations::1").color.r, 2);
    EXPECT_EQ(StoredArrow("arrowDecorations::2").color.r, 9);
    EXPECT_EQ(m_manager.GetBoxContainer()[0].id, 1);

    // With the guard open a clear deletes the group, and ids restart at 0.
    m_manager.ClearArrows();
    EXPECT_FALSE(Has("arrowDecorations::0") || Has("arrowDecorations::2"));
    m_manager.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {1, 0, 0, 255});
    EXPECT_EQ(m_manager.GetArrowContainer()[0].id, 0);
}

TEST_F(DecoratorToolManagerTest, ReloadReadsKeyOrderAndCountersContinue) {
    Open(m_manager);
    for (int i = 0; i < 11; ++i) m_manager.PushArrow({0, 0, 0, 1}, {float(i + 1), 0, 0, 1}, 0.1f, {i, 0, 0, 255});
    // Deleted behind the manager's back, straight in the database, so the stored count stays 11
    // while just records 2 and 10 remain.
    for (int i = 0; i < 11; ++i)
        if (i != 2 && i != 10) m_db.Delete("arrowDecorations::" + std::to_string(i));
    m_db.Delete("m_next_arrow_id");  // a counter record lost: ids still continue

    DecoratorToolManager reloaded;
    Open(reloaded);
    ASSERT_EQ(reloaded.GetArrowContainer().size(), 2u);
    EXPECT_EQ(reloaded.GetArrowContainer()[0].id, 10);  // "::10" sorts before "::2"
    EXPECT_EQ(reloaded.GetArrowContainer()[1].id, 2);
    // The count comes from its stored record, not from the two arrows loaded.
    EXPECT_EQ(reloaded.GetArrowCount(), 11);
    reloaded.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {1, 0, 0, 255});
    // One above the highest id loaded, 10, although that arrow was not the last in the loaded
    // list.
    EXPECT_EQ(reloaded.GetArrowContainer().back().id, 11);
}

TEST_F(DecoratorToolManagerTest, OlderRecordsAreConvertedOnOpen) {
    ASSERT_TRUE(m_db.WriteValue("voxelSize", glm::vec3(2.0f, 4.0f, 1.0f)));
    Arrow older;
    older.a = {2, 4, 6, 0};
    older.b = {4, 8, 6, 0};
    // Not the distance between a and b, which is about 4.47, so the check below can tell a length
    // that is kept from one worked out anew.
    older.length = 7.0f;
    older.id = 5;
    Box olderBox;
    olderBox.min = {0, 0, 0, 1};
    olderBox.max = {2, 4, 1, 1};
    olderBox.id = 3;
    // Older keys end in a name; the record's new key is made from its id instead, so first becomes
    // 5 and, for the box, x becomes 3.
    ASSERT_TRUE(WriteArrowToDB(m_db, "default::arrows::first", older));
    ASSERT_TRUE(WriteBoxToDB(m_db, "default::boxes::x", olderBox));
    // Looks like an older key but lies under another prefix, so the conversion must leave it.
    ASSERT_TRUE(m_db.Put("other::arrows::kept", std::string(88, '\0')));
    Open(m_manager);
    EXPECT_FALSE(Has("arrows::first") || Has("boxes::x"));
    std::string kept;
    EXPECT_TRUE(m_db.Get("other::arrows::kept", kept));
    const Arrow converted = StoredArrow("arrowDecorations::5");
    // 2, 4, 6 divided by the voxel size 2, 4, 1, and w set from 0 to 1.
    EXPECT_EQ(converted.a, glm::vec4(1, 1, 6, 1));
    EXPECT_FLOAT_EQ(converted.length, 7.0f);  // kept as read
    ASSERT_EQ(m_manager.GetArrowContainer().size(), 1u);
    EXPECT_EQ(m_manager.GetArrowContainer()[0].a, glm::vec4(2, 4, 6, 1));
    EXPECT_EQ(m_manager.GetBoxContainer().at(0).max, glm::vec4(2, 4, 1, 1));
    EXPECT_TRUE(Has("boxDecorations::3"));
}

TEST_F(DecoratorToolManagerTest, PickupReplacesOnlyChangedListsAndLeavesTheDatabase) {
    Open(m_manager);
    m_manager.PushArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {1, 0, 0, 255});
    m_manager.PushArrow({0, 0, 0, 1}, {2, 0, 0, 1}, 0.1f, {2, 0, 0, 255});
    const std::string stored = Stored("arrowDecorations::1");
    m_host.applied = true;

    // Same length, differing only before the last element: left alone.
    m_host.sharedArrows = m_manager.GetArrowContainer();
    m_host.sharedArrows[0].color = {7, 7, 7, 7};
    m_manager.Update(nullptr, nullptr, 0.0f);
    EXPECT_EQ(m_manager.GetArrowContainer()[0].color.r, 1);
    // The last element's colour differs: replaced.
    m_host.sharedArrows[1].color = {8, 8, 8, 8};
    m_manager.Update(nullptr, nullptr, 0.0f);
    // Element 0 takes over the 7 that was passed over before: a change in the last element
    // replaces the whole list.
    EXPECT_EQ(m_manager.GetArrowContainer()[0].color.r, 7);
    // A section that could not be read leaves the list; an empty one empties it.
    m_host.arrowsReadable = false;
    // Emptied while marked unreadable, so the flag alone decides between keeping the two arrows
    // and dropping them.
    m_host.sharedArrows.clear();
    m_manager.Update(nullptr, nullptr, 0.0f);
    EXPECT_EQ(m_manager.GetArrowContainer().size(), 2u);
    m_host.arrowsReadable = true;
    m_manager.Update(nullptr, nullptr, 0.0f);
    EXPECT_TRUE(m_manager.GetArrowContainer().empty());
    EXPECT_EQ(Stored("arrowDecorations::1"), stored);
    // A pickup changes neither the stored records nor the count, which stays 2 beside an empty
    // list.
    EXPECT_EQ(m_manager.GetArrowCount(), 2);
}

TEST_F(DecoratorToolManagerTest, UpdateDrawsInSelectionColoursAndEndsTheSelection) {
    Open(m_manager);
    m_manager.PushArrow({0, 0, 0, 1}, {3, 0, 0, 1}, 0.1f, {255, 0, 0, 255});
    m_manager.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.2f, {0, 0, 255, 255});
    GeometryRenderer renderer(10);
    m_manager.SelectArrow({1, 0, 0, 1});
    // The selection lasts for this one update: it colours the arrow and is ended before the call
    // returns.
    m_manager.Update(&renderer, nullptr, 0.0f);
    const auto& v = renderer.GetVertices();
    // 4 vertices for the arrow, then 16 for the box, which is why the box starts at v[4].
    ASSERT_EQ(v.size(), 4u + 16u);
    // Tip, the head's base (wide and narrow), tail; selected: the alternative colour.
    EXPECT_EQ(v[1].position, glm::vec3(0.99f, 0, 0));
    EXPECT_FLOAT_EQ(v[1].size, 0.175f);
    EXPECT_FLOAT_EQ(v[0].size, 0.001f);
    // The arrow was pushed with green 0, so 255 here shows that the alternative colour was used.
    EXPECT_EQ(v[0].color[1], 255);
    EXPECT_EQ(renderer.GetCylinderIndices().size(), 6u);
    EXPECT_EQ(v[4].color[2], 255);  // the box's edges in its own colour
    EXPECT_FALSE(m_manager.GetArrowContainer()[0].isSelected);

    // Hidden decorations are not drawn; their selection still ends with the frame.
    renderer.Clear(false);
    m_manager.SetIsShowingDecorations(false);
    m_manager.SelectBox({0.5f, 0.5f, 0.5f, 1});
    m_manager.Update(&renderer, nullptr, 0.0f);
    EXPECT_TRUE(renderer.GetVertices().empty());
    // Removes nothing: the box was selected, but the update above ended that even though it drew
    // nothing.
    m_manager.DeleteSelectedBoxes();
    EXPECT_EQ(m_manager.GetBoxContainer().size(), 1u);
}

TEST(DecorationListTest, ListsRoundTripAndCountsAreBoundedByTheirBytes) {
    std::vector<Arrow> arrows(2);
    arrows[0].a = {1, 2, 3, 1};
    arrows[1].id = 7;
    arrows[1].isSelected = true;
    std::vector<Box> boxes(3);
    boxes[2].edgeRadius = 0.5f;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    ASSERT_TRUE(ProjectIO::WriteArrowList(file, arrows));
    EXPECT_EQ(file.GetSize(), 4u + 2 * 88);
    ASSERT_TRUE(ProjectIO::WriteBoxList(file, boxes));
    EXPECT_EQ(file.GetSize(), 4u + 2 * 88 + 4 + 3 * 72);
    // Reading starts where the arrow list began and must follow the order of writing, as nothing
    // in the file names the lists.
    file.Seek(0);
    std::vector<Arrow> arrowsRead;
    std::vector<Box> boxesRead;
    ASSERT_TRUE(ProjectIO::ReadArrowList(file, arrowsRead) && ProjectIO::ReadBoxList(file, boxesRead));
    EXPECT_EQ(arrowsRead[1].id, 7);
    // The selection was set before writing but has no place in the 88 bytes, so it comes back
    // false.
    EXPECT_FALSE(arrowsRead[1].isSelected);
    EXPECT_EQ(arrowsRead[0].a, glm::vec4(1, 2, 3, 1));
    EXPECT_FLOAT_EQ(boxesRead[2].edgeRadius, 0.5f);

    // A peer's count of a million arrows in 4 + 88 bytes is refused before allocating.
    std::string bytes(4 + 88, '\0');
    const int32_t count = 1000000;
    std::memcpy(bytes.data(), &count, 4);
    KZ::FileHandle lying(std::make_shared<KZ::MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    {
        QvTest::ExpectAssertion expected;
        EXPECT_FALSE(ProjectIO::ReadArrowList(lying, arrowsRead));
    }
    // The two arrows of the earlier read are gone: a refused list leaves the result empty, not as
    // it was.
    EXPECT_TRUE(arrowsRead.empty());

    // Section 9 of a world state: a new state holds the empty list; a lying count reads as
    // unreadable.
    StateSync::SectionTable sections;
    // Starts with one arrow, so an empty result shows that the read replaced it.
    std::vector<Arrow> fromSection{Arrow{}};
    EXPECT_TRUE(sections.Read(StateSync::ArrowDecorations, fromSection));
    EXPECT_TRUE(fromSection.empty());
    sections.Write(StateSync::ArrowDecorations, arrows);
    ASSERT_TRUE(sections.Read(StateSync::ArrowDecorations, fromSection));
    EXPECT_EQ(fromSection.size(), 2u);
    uint64_t begin = 0, end = 0;
    ASSERT_TRUE(sections.GetRange(StateSync::ArrowDecorations, begin, end));
    EXPECT_EQ(end - begin, 4u + 2 * 88);
    // A peer's section 9 stating three arrows over the bytes of two, with section 10 behind.
    std::string section = std::string("\3\0\0\0", 4) + std::string(2 * 88, '\0') + std::string("\0\0\0\0", 4);
    KZ::FileHandle peer(std::make_shared<KZ::MemoryFileAppenable>(), {});
    ASSERT_TRUE(peer.Write(section.data(), section.size()));
    // Sections up to 9 begin at 0 and those after it at 180, so section 9 spans 180 bytes; its
    // count of 3 would need 4 + 264.
    std::array<uint64_t, StateSync::k_sectionCount> offsets{};
    for (int s = StateSync::BoxDecorations; s < StateSync::k_sectionCount; ++s) offsets[size_t(s)] = 4 + 2 * 88;
    sections.Adopt(offsets, peer);
    EXPECT_FALSE(sections.Read(StateSync::ArrowDecorations, fromSection));
}

}  // namespace
