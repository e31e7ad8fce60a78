// Measurements in the project database: byte-exact records through adding, removing,
// clearing, saving and reloading, the older records' conversion, the write guards, the
// accessor's experiment and damaged or missing records.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"
#include "measuringtestsupport.h"
#include "support/expectassertion.h"

namespace {

using QvTest::Floats;
using QvTest::Hex;
using QvTest::Int32;

// Leaves InjectDB to each test, because that call loads and converts what is stored: the voxel
// size and any prepared records have to be written before it. The manager is declared last and so
// destroyed before the host and the database.
class MeasuringRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        m_manager.InjectHost(&m_host);
    }
    // Tests that never call this get positions stored undivided, for example (1, 1, 1) as 1, 1, 1.
    void VoxelSize(glm::vec3 v) { ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", v)); }
    std::string Stored(const std::string& name) { return Hex(m_store.Stored(name)); }

    QvTest::MeasuringDatabase m_store;
    QvTest::RecordingMeasuringHost m_host;
    MeasuringToolManager m_manager;
};

TEST_F(MeasuringRecordsTest, AddRemoveSaveAndReloadGiveExactRecords) {
    VoxelSize({2, 2, 1});
    m_manager.InjectDB(m_store.Db());
    m_manager.AddLengthMeasurement({{0, 0, 0}, {6, 8, 0}}, {0, 10});
    EXPECT_EQ(Stored("distanceMeasurements::1::1"), Hex(Floats(0, 0, 0, 0, 0)));
    // A length record holds the position in voxels, the segment length and the running total: (6,
    // 8, 0) / (2, 2, 1) = (3, 4, 0), then 10 twice. Lengths stay in project units.
    EXPECT_EQ(Stored("distanceMeasurements::1::2"), Hex(Floats(3, 4, 0, 10, 10)));
    EXPECT_EQ(Stored("numberOfMeasurements"), Hex(Int32(1)));
    // Every change hands the whole list over.
    ASSERT_EQ(m_host.publishedLengths.size(), 1u);
    EXPECT_EQ(m_host.publishedLengths[0][1].totalLength, 10.0f);

    m_manager.AddLengthMeasurement({{2, 0, 1}, {2, 2, 1}, {4, 2, 1}}, {0, 2, 2});
    // The last segment is 2 and the total 0 + 2 + 2 = 4. The z value is undivided because the
    // voxel size there is 1.
    EXPECT_EQ(Stored("distanceMeasurements::2::3"), Hex(Floats(2, 1, 1, 2, 4)));
    // The vertex is the middle argument but comes first in the record, followed by the first
    // reference, the second reference and the angle.
    m_manager.AddAngleMeasurement({2, 0, 0}, {0, 0, 0}, {0, 2, 0});
    // The expected record takes its angle from the manager's own function, as the float may differ
    // from 90 in its last bits and the record is compared byte for byte.
    const float right = MeasuringToolManager::ComputeAngle({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(right, 90.0f, 1e-4f);
    EXPECT_EQ(Stored("angleMeasurements::1"), Hex(Floats(0, 0, 0, 1, 0, 0, 0, 1, 0, right)));
    EXPECT_EQ(Stored("numberOfAngles"), Hex(Int32(1)));

    MeasuringToolManager reloaded;
    // Loading works without a host, so none is injected here.
    reloaded.InjectDB(m_store.Db());
    ASSERT_EQ(reloaded.GetLengthMeasurements().size(), 2u);
    EXPECT_EQ(reloaded.GetLengthMeasurements()[0][1].position, glm::vec3(6, 8, 0));
    EXPECT_EQ(reloaded.GetLengthMeasurements()[0][1].totalLength, 10.0f);
    EXPECT_EQ(reloaded.GetLengthMeasurements()[1][2].totalLength, 4.0f);
    ASSERT_EQ(reloaded.GetAngleMeasurements().size(), 1u);
    EXPECT_NEAR(reloaded.GetAngleMeasurements()[0].angle, 90.0f, 1e-4f);

    m_manager.RemoveLastLength();
    EXPECT_FALSE(m_store.Has("distanceMeasurements::2::1"));
    EXPECT_TRUE(m_store.Has("distanceMeasurements::1::2"));
    EXPECT_EQ(Stored("numberOfMeasurements"), Hex(Int32(1)));
    m_manager.RemoveLastAngle();
    EXPECT_FALSE(m_store.Has("angleMeasurements::1"));
    EXPECT_EQ(Stored("numberOfAngles"), Hex(Int32(0)));

    // Saving renumbers from the list and recomputes the running totals.
    m_manager.AddLengthMeasurement({{0, 0, 0}, {2, 0, 0}}, {0, 2});
    m_manager.SaveMeasurements();
    EXPECT_EQ(Stored("distanceMeasurements::2::2"), Hex(Floats(1, 0, 0, 2, 2)));
    EXPECT_EQ(Stored("numberOfMeasurements"), Hex(Int32(2)));
    EXPECT_EQ(Stored("numberOfAngles"), Hex(Int32(0)));

    m_manager.ClearLengths();
    m_manager.ClearAngles();
    EXPECT_FALSE(m_store.Has("distanceMeasurements::1::1"));
    // Clearing leaves a count record of 0 rather than no count at all.
    EXPECT_EQ(Stored("numberOfMeasurements"), Hex(Int32(0)));
    // An empty manager's removal still states the count and drops label record 0.
    ASSERT_TRUE(m_store.Put("measurementsLabelPos::0", Floats(1, 1, 1)));
    m_manager.RemoveLastLength();
    // With nothing to remove the count stays 0 and does not fall to -1.
    EXPECT_EQ(Stored("numberOfMeasurements"), Hex(Int32(0)));
    EXPECT_FALSE(m_store.Has("measurementsLabelPos::0"));
}

// The angle in memory comes from the project positions, the stored one from the voxel positions.
// They differ when voxels are not cubes, so one can't stand for the other.
TEST_F(MeasuringRecordsTest, AnglesStoreTheAngleOfTheirVoxelPoints) {
    struct Case {
        glm::vec3 ref2;
        float memory, stored;
    };
    // In the second case the arms (1, 0, 0) and (1, 0, 4) give a cosine of 1 / sqrt(17), about
    // 75.96 degrees. In voxels the second arm is (1, 0, 1), which gives 45. In the first case the
    // arm only gets shorter along z, so both angles are 90.
    for (const Case& c : {Case{{0, 0, 4}, 90.0f, 90.0f}, Case{{1, 0, 4}, 75.96f, 45.0f}}) {
        QvTest::MeasuringDatabase store;
        ASSERT_TRUE(store.Db().WriteValue("voxelSize", glm::vec3(1, 1, 4)));
        MeasuringToolManager manager;
        manager.InjectDB(store.Db());
        manager.AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, c.ref2);
        EXPECT_NEAR(manager.GetAngleMeasurements()[0].angle, c.memory, 0.01f);
        const std::string bytes = store.Stored("angleMeasurements::1");
        // Ten floats of 4 bytes. This has to hold before the copy below, which takes 40 bytes
        // whatever the string's size.
        ASSERT_EQ(bytes.size(), 40u);
        float stored[10];
        std::memcpy(stored, bytes.data(), 40);
        EXPECT_EQ(glm::vec3(stored[6], stored[7], stored[8]), c.ref2 / glm::vec3(1, 1, 4));
        EXPECT_NEAR(stored[9], c.stored, 1e-3f);
    }
}

// The arm from the vertex to the first reference has length 0, and normalizing it by division
// would give NaN. The angle is 0 instead, in memory, in the record and after a reload.
TEST_F(MeasuringRecordsTest, CoincidentPointsGiveNoNaN) {
    m_manager.InjectDB(m_store.Db());
    m_manager.AddAngleMeasurement({1, 1, 1}, {1, 1, 1}, {2, 1, 1});
    m_manager.AddLengthMeasurement({{1, 1, 1}, {1, 1, 1}}, {0, 0});
    EXPECT_EQ(m_manager.GetAngleMeasurements()[0].angle, 0.0f);
    EXPECT_EQ(Stored("angleMeasurements::1"), Hex(Floats(1, 1, 1, 1, 1, 1, 2, 1, 1, 0)));
    MeasuringToolManager reloaded;
    reloaded.InjectDB(m_store.Db());
    EXPECT_EQ(reloaded.GetAngleMeasurements()[0].angle, 0.0f);
    EXPECT_EQ(reloaded.GetLengthMeasurements()[0][1].totalLength, 0.0f);
}

// The key of angle 1 is also the beginning of the keys of angles 10 and 11, so a removal by bare
// key prefix would take those along.
TEST_F(MeasuringRecordsTest, RemovingAngleOneLeavesAnglesTenAndUp) {
    m_manager.InjectDB(m_store.Db());
    for (int n = 1; n <= 11; ++n) m_manager.AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, float(n), 0});
    // Back to one angle by count: records 10 and 11 stay behind, as an older engine left them.
    ASSERT_TRUE(m_store.Db().Put("default::numberOfAngles", Int32(1)));
    // The first manager still holds eleven angles in memory. A new one goes by the stored count of
    // 1, so its last angle is record 1.
    MeasuringToolManager manager;
    manager.InjectHost(&m_host);
    manager.InjectDB(m_store.Db());
    ASSERT_EQ(manager.GetAngleMeasurements().size(), 1u);
    manager.RemoveLastAngle();
    EXPECT_FALSE(m_store.Has("angleMeasurements::1"));
    EXPECT_TRUE(m_store.Has("angleMeasurements::10"));
    EXPECT_TRUE(m_store.Has("angleMeasurements::11"));
}

TEST_F(MeasuringRecordsTest, SessionsAndDemoModeNeverTouchTheProjectsRecords) {
    struct Case {
        bool demo, session, written;
    };
    // Demo mode and a session each block writing on their own. The first case has neither and
    // shows that the same calls do write.
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        QvTest::MeasuringDatabase store;
        QvTest::RecordingMeasuringHost host;
        MeasuringToolManager manager;
        manager.InjectHost(&host);
        manager.InjectDB(store.Db());
        manager.AddLengthMeasurement({{0, 0, 0}, {1, 0, 0}}, {0, 1});
        manager.AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
        const std::string where = std::string(c.demo ? "demo" : "") + (c.session ? "session" : "");
        // The guards go on only after the manager has a length and an angle, so the removals below
        // have something to remove from the lists.
        host.demoMode = c.demo;
        host.sessionActive = c.session;
        // Stored beforehand, as the project had them.
        ASSERT_TRUE(store.Put("distanceMeasurements::1::1", Floats(0, 0, 0, 0, 0)));
        ASSERT_TRUE(store.Put("distanceMeasurements::1::2", Floats(1, 0, 0, 1, 1)));
        ASSERT_TRUE(store.Put("angleMeasurements::1", Floats(0, 0, 0, 1, 0, 0, 0, 1, 0, 90)));
        manager.AddLengthMeasurement({{0, 0, 0}, {0, 2, 0}}, {0, 2});
        EXPECT_EQ(store.Has("distanceMeasurements::2::1"), c.written) << where;
        // The guards cover the records only: the list in memory grows and the host is handed the
        // new list in all three cases.
        EXPECT_EQ(manager.GetLengthMeasurements().size(), 2u) << where;
        EXPECT_EQ(host.publishedLengths.size(), 2u) << where;
        // RemoveLastLength takes the length added under the guard and ClearLengths the first one,
        // so both ways of removing meet the records.
        manager.RemoveLastLength();
        manager.RemoveLastAngle();
        manager.ClearLengths();
        manager.ClearAngles();
        // EXPECT_NE reads as follows: where writing is allowed the record is gone by now, where it
        // is guarded the record is still there.
        EXPECT_NE(store.Has("distanceMeasurements::1::1"), c.written) << where;
        EXPECT_NE(store.Has("angleMeasurements::1"), c.written) << where;
        EXPECT_TRUE(manager.GetLengthMeasurements().empty()) << where;
    }
}

TEST_F(MeasuringRecordsTest, OlderRecordsConvertOnOpen) {
    // Needed before InjectDB, since the conversion divides by it: the older records hold project
    // positions such as (2, 4, 6), the new ones voxel positions, here (1, 2, 3).
    VoxelSize({2, 2, 2});
    ASSERT_TRUE(m_store.Put("numberOfMeasurements", Int32(1)));
    ASSERT_TRUE(m_store.Put("measurements::1::1", Floats(2, 4, 6, 0, 0)));
    ASSERT_TRUE(m_store.Put("measurements::1::2", Floats(4, 4, 6, 2, 2)));
    ASSERT_TRUE(m_store.Put("numberOfAngles", Int32(1)));
    ASSERT_TRUE(m_store.Put("angles::1", Floats(0, 0, 0, 2, 0, 0, 0, 2, 0, 90)));
    m_manager.InjectDB(m_store.Db());
    EXPECT_EQ(Stored("distanceMeasurements::1::1"), Hex(Floats(1, 2, 3, 0, 0)));
    // Only the position is divided; the segment length and the total stay 2.
    EXPECT_EQ(Stored("distanceMeasurements::1::2"), Hex(Floats(2, 2, 3, 2, 2)));
    EXPECT_EQ(Stored("angleMeasurements::1"), Hex(Floats(0, 0, 0, 1, 0, 0, 0, 1, 0, 90)));
    // The older records go once converted, so the next open finds nothing to convert a second
    // time.
    EXPECT_FALSE(m_store.Has("measurements::1::1"));
    EXPECT_FALSE(m_store.Has("angles::1"));
    ASSERT_EQ(m_manager.GetLengthMeasurements().size(), 1u);
    // Loading multiplies by the voxel size again: (2, 2, 3) * 2 = (4, 4, 6), the position the
    // older record held.
    EXPECT_EQ(m_manager.GetLengthMeasurements()[0][1].position, glm::vec3(4, 4, 6));
    EXPECT_EQ(m_manager.GetAngleMeasurements()[0].ref1, glm::vec3(2, 0, 0));
}

TEST_F(MeasuringRecordsTest, MissingShortAndDamagedRecordsLoadCleanly) {
    ASSERT_TRUE(m_store.Put("numberOfMeasurements", Int32(3)));
    // Measurement 1: anchors 1, 2 and 10 (3 is missing and loads at the origin).
    ASSERT_TRUE(m_store.Put("distanceMeasurements::1::1", Floats(1, 0, 0, 0, 0)));
    ASSERT_TRUE(m_store.Put("distanceMeasurements::1::2", Floats(2, 0, 0, 0, 0)));
    // Three records make three anchors, numbered 1 to 3 on loading, so the values stored under 10
    // do not appear in the list.
    ASSERT_TRUE(m_store.Put("distanceMeasurements::1::10", Floats(9, 9, 9, 0, 0)));
    // Measurement 2: one anchor, not loaded and not labelled.
    ASSERT_TRUE(m_store.Put("distanceMeasurements::2::1", Floats(5, 5, 5, 0, 0)));
    // Measurement 3: a record cut short is skipped.
    ASSERT_TRUE(m_store.Put("distanceMeasurements::3::1", Floats(0, 3, 0, 0, 0)));
    ASSERT_TRUE(m_store.Put("distanceMeasurements::3::2", Floats(0, 4, 0, 0, 0)));
    // Two floats are 8 bytes, cut here to 6, where a whole length record has 20. The two good
    // anchors before it are enough to keep the measurement.
    ASSERT_TRUE(m_store.Put("distanceMeasurements::3::3", Floats(0, 5).substr(0, 6)));
    // A count far beyond the records: only what is stored loads.
    ASSERT_TRUE(m_store.Put("numberOfAngles", Int32(1 << 30)));
    // The highest stored number limits the list: record 2 gives two angles, not the 2^30 that the
    // count claims.
    ASSERT_TRUE(m_store.Put("angleMeasurements::2", Floats(0, 0, 0, 1, 0, 0, 0, 1, 0, 0)));
    // The record cut short is reported as broken data and skipped.
    QV_EXPECT_ASSERTION(m_manager.InjectDB(m_store.Db()));
    const auto& lengths = m_manager.GetLengthMeasurements();
    // Measurement 2 drops out, so list entry 1 is the one stored under number 3.
    ASSERT_EQ(lengths.size(), 2u);
    ASSERT_EQ(lengths[0].size(), 3u);
    EXPECT_EQ(lengths[0][2].position, glm::vec3(0));
    // The total is worked out from the positions, as the stored lengths are 0: from (1, 0, 0) to
    // (2, 0, 0) is 1, from there to the origin 2, together 3.
    EXPECT_FLOAT_EQ(lengths[0][2].totalLength, 3.0f);
    EXPECT_EQ(lengths[1].size(), 2u);
    EXPECT_EQ(m_manager.GetLabels().size(), 2u);
    // A label's number is its place in the list plus one, not the 3 its measurement has in the
    // records.
    EXPECT_EQ(m_manager.GetLabels()[1]->GetIndex(), 2);
    const auto& angles = m_manager.GetAngleMeasurements();
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_EQ(angles[0].angle, 0.0f);  // number 1 has no record: three zero points
    // The stored angle is 0, so 90 can only come from the three points.
    EXPECT_NEAR(angles[1].angle, 90.0f, 1e-4f);

    // The list and the records differ in numbering: the next write renumbers them first.
    m_manager.AddLengthMeasurement({{7, 0, 0}, {8, 0, 0}}, {0, 1});
    EXPECT_EQ(Stored("numberOfMeasurements"), Hex(Int32(3)));
    // The measurement stored as 3 is now 2, and the new one takes 3. Without renumbering first,
    // the new one would have been written over the old records under 3.
    EXPECT_EQ(Stored("distanceMeasurements::2::1"), Hex(Floats(0, 3, 0, 0, 0)));
    EXPECT_EQ(Stored("distanceMeasurements::3::1"), Hex(Floats(7, 0, 0, 0, 0)));
    // Measurement 1 has three anchors in the list, so its stray record 10 goes as well.
    EXPECT_FALSE(m_store.Has("distanceMeasurements::1::10"));
}

TEST_F(MeasuringRecordsTest, RecordsLoadUnderTheAccessorsExperiment) {
    ASSERT_TRUE(m_store.Db().AddDirectory("second"));
    ASSERT_TRUE(m_store.Db().SetCurrentExperiment("second"));
    // The database names another experiment as its current one.
    ASSERT_TRUE(m_store.Db().PutString("currentExp", "default"));
    // These keys carry the experiment's name in front. The test puts no measurements under
    // default, so a load that followed currentExp instead of the accessor would fail the size
    // check below.
    ASSERT_TRUE(m_store.Db().Put("second::numberOfMeasurements", Int32(1)));
    ASSERT_TRUE(m_store.Db().Put("second::distanceMeasurements::1::1", Floats(1, 2, 3, 0, 0)));
    ASSERT_TRUE(m_store.Db().Put("second::distanceMeasurements::1::2", Floats(1, 2, 5, 0, 0)));
    ASSERT_TRUE(m_store.Db().Put("second::numberOfAngles", Int32(1)));
    ASSERT_TRUE(m_store.Db().Put("second::angleMeasurements::1", Floats(0, 0, 0, 1, 0, 0, 1, 1, 0, 0)));
    m_manager.InjectDB(m_store.Db());
    ASSERT_EQ(m_manager.GetLengthMeasurements().size(), 1u);
    EXPECT_EQ(m_manager.GetLengthMeasurements()[0][0].position, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(m_manager.GetLengthMeasurements()[0][1].totalLength, 2.0f);
    // The arms (1, 0, 0) and (1, 1, 0) enclose 45 degrees; the stored angle of 0 is not used.
    EXPECT_NEAR(m_manager.GetAngleMeasurements()[0].angle, 45.0f, 1e-4f);
}

}  // namespace
