// Labels without a text engine: the catalogue's text form, the older and the scaled instance
// records with their names, voxel-size conversion, the write guard, removal, picking and the
// record names that must never repeat.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "pointannotations/labelmanager/labelmanager.h"
#include "pointannotations/labelmanager/labelrecords.h"
#include "volume/octreedriver/fixedtransformation.h"
#include "projectfileio/annotationrecords.h"
#include "support/testsupport.h"

namespace {

// The length goes in front as a raw int32 that counts bytes without a terminator, so "Cell"
// becomes 8 bytes: a 4 and four letters. A line break written as "\r\n" counts as two.
std::string StringBytes(const std::string& text) {
    const int32_t n = int32_t(text.size());
    return std::string(reinterpret_cast<const char*>(&n), 4) + text;
}

// A null scale gives the older layout, which ends after the text: "Cell" takes 12 + 8 = 20 bytes,
// and 24 with a scale. The position is copied as three packed floats.
std::string InstanceBytes(glm::vec3 p, const std::string& text, const float* scale) {
    std::string bytes(reinterpret_cast<const char*>(&p), 12);
    bytes += StringBytes(text);
    if (scale) bytes += std::string(reinterpret_cast<const char*>(scale), 4);
    return bytes;
}

// Tests write records straight into the database and then load a manager from it, so loading is
// tested against bytes the manager did not write itself.
class LabelManagerTest : public ::testing::Test {
protected:
    // The settings are set through static calls and not through the fixture, so both are put back
    // before each test; DemoModeAndRemoval, for one, switches demoMode on halfway. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        m_db.SetPath((m_dir / "db").wstring());
        ASSERT_TRUE(m_db.Open({true, true}) && m_db.AddDirectory("default"));
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetBoolVariable("showLabels", true);
    }
    // The space after "labels::" is part of the key. A failed assertion leaves only this helper:
    // the test is marked as failed but runs on.
    void Catalogue(const std::string& key, const std::string& text) {
        ASSERT_TRUE(m_db.Put("default::labels:: " + key, StringBytes(text)));
    }
    void Put(const std::string& name, const std::string& bytes) { ASSERT_TRUE(m_db.Put("default::" + name, bytes)); }
    bool Has(const std::string& name) {
        std::string value;
        return m_db.Get("default::" + name, value);
    }
    // The closing colons in a group matter: "labelInstances::" does not take in the names under
    // "labelInstancesScaled::".
    std::vector<std::string> Keys(const std::string& group) {
        std::vector<std::string> keys;
        for (ProjectIO::DBAccessor::Iterator it(m_db, "default::" + group); it.Valid(); it.Next()) keys.push_back(it.GetKey());
        return keys;
    }
    // A new manager knows only what is stored, so this stands for reopening the project.
    // Conversion and clean-up happen during this load, so catalogue entries and the voxel size
    // must be written before the call.
    LabelManager Reloaded() {
        LabelManager manager;
        manager.InjectDB(m_db, nullptr);
        return manager;
    }

    // Declared before the database so that the directory is there first and is destroyed last.
    QvTest::ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
};

TEST_F(LabelManagerTest, CatalogueTextsAreConvertedAndRawInstancesDropped) {
    Catalogue("a", "Two\r\nlines");
    Catalogue("b", "Cell");
    Catalogue("c", "Cell");
    const float scale = 0.001f;
    // The two records differ only in how the line break is written. The catalogue text is
    // converted to "<n>" on loading, so just the second still matches a label; the first leaves
    // both the list and the database.
    Put("labelInstancesScaled::Two\nlines1.000000_1.000000_1.000000_scale:0.001000", InstanceBytes({1, 1, 1}, "Two\nlines", &scale));
    Put("labelInstancesScaled::Two<n>lines1.000000_1.000000_1.000000_scale:0.001000", InstanceBytes({1, 1, 1}, "Two<n>lines", &scale));
    const LabelManager manager = Reloaded();
    EXPECT_EQ(manager.GetLabels(), (std::vector<std::string>{"Two<n>lines", "Cell", "Cell"}));
    // Three labels but two different texts: the two "Cell" entries share one texture.
    EXPECT_EQ(manager.GetTextures().size(), 2u);
    ASSERT_EQ(manager.GetInstances().size(), 1u);
    EXPECT_EQ(manager.GetInstances()[0].text, "Two<n>lines");
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 1u);
}

TEST_F(LabelManagerTest, OlderInstancesAreConvertedOrDeleted) {
    Catalogue("x", "Cell");
    Put("labelInstances::Cell1.000000_2.000000_3.000000", InstanceBytes({1, 2, 3}, "Cell", nullptr));
    Put("labelInstances::Gone0.000000_0.000000_0.000000", InstanceBytes({0, 0, 0}, "Gone", nullptr));
    // Without a scale the helper stops after the text, and the four zero bytes complete the scaled
    // layout with a scale of 0, whatever the name says.
    Put("labelInstancesScaled::Removed0.000000_0.000000_0.000000_scale:1.000000", InstanceBytes({0, 0, 0}, "Removed", nullptr) + std::string(4, '\0'));
    ASSERT_TRUE(m_db.WriteValue("voxelSize", glm::vec3(2.0f)));
    const LabelManager manager = Reloaded();
    EXPECT_TRUE(Keys("labelInstances::").empty());
    const float scale = 0.0005f;
    std::string value;
    // The converted record keeps its position in voxels, (1, 2, 3), and gains the scale 0.0005
    // that the older layout lacks. Only the instance in memory is multiplied by the voxel size of
    // 2.
    ASSERT_TRUE(m_db.Get("default::labelInstancesScaled::Cell1.000000_2.000000_3.000000_scale:0.000500", value));
    EXPECT_EQ(value, InstanceBytes({1, 2, 3}, "Cell", &scale));
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 1u);  // the removed text's record went
    ASSERT_EQ(manager.GetInstances().size(), 1u);
    EXPECT_EQ(manager.GetInstances()[0].position, glm::vec3(2, 4, 6));
    EXPECT_FLOAT_EQ(manager.GetInstances()[0].scale, 0.0005f);
}

TEST_F(LabelManagerTest, PlacingStoresVoxelUnitsAndReloadConvertsBack) {
    Catalogue("n", "Nucleus");
    // The z size differs from x and y, so one factor for all axes would show: (10, 20, 40) / (2,
    // 2, 4) = (5, 10, 10). These divide without rounding, which allows the exact comparison after
    // reloading.
    ASSERT_TRUE(m_db.WriteValue("voxelSize", glm::vec3(2.0f, 2.0f, 4.0f)));
    LabelManager manager = Reloaded();
    manager.AddLabelInstance(0, {10, 20, 40}, 0.0005f);
    manager.AddLabelInstance(1, {0, 0, 0}, 1.0f);  // outside the catalogue
    EXPECT_EQ(manager.GetInstances().size(), 1u);
    EXPECT_TRUE(Has("labelInstancesScaled::Nucleus5.000000_10.000000_10.000000_scale:0.000500"));
    const LabelManager reloaded = Reloaded();
    ASSERT_EQ(reloaded.GetInstances().size(), 1u);
    EXPECT_EQ(reloaded.GetInstances()[0].position, glm::vec3(10, 20, 40));
}

// A plain name puts no separator between text and x: "A" at 10 and "A1" at 0 both read
// "A10.000000". A shared name would let the later record overwrite the earlier one, and an
// instance would be lost on reload.
TEST_F(LabelManagerTest, InstancesNeverShareARecordName) {
    // Labels are listed in key order, so keys 1 to 4 become the indices 0 to 3 used in the places
    // below.
    Catalogue("1", "A");
    Catalogue("2", "A1");
    Catalogue("3", "x\r\n2");
    Catalogue("4", "A12");
    struct Place {
        int label;
        glm::vec3 position;
        float scale;
    };
    // Pairs whose names would read alike: text "A" at x 10 and "A1" at x 0; scales that "%f"
    // writes as 0.000000; "A1" at x 20 and "A12" at x 0; a text with a line break and a digit.
    const Place places[] = {{0, {10, 0, 0}, 1.0f}, {1, {0, 0, 0}, 1.0f},  {0, {5, 5, 5}, 4e-7f}, {0, {5, 5, 5}, 3e-7f},
                            {1, {20, 0, 0}, 1.0f}, {3, {0, 0, 0}, 1.0f},  {2, {1, 0, 0}, 1.0f},  {2, {21, 0, 0}, 1.0f}};
    LabelManager manager = Reloaded();
    for (const Place& p : places) manager.AddLabelInstance(p.label, p.position, p.scale);
    const std::vector<std::string>& keys = manager.GetInstanceKeys();
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 8u);
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 8u);

    // All come back with their own text and scale, and removing one leaves the others stored.
    LabelManager reloaded = Reloaded();
    ASSERT_EQ(reloaded.GetInstances().size(), 8u);
    // A multiset, so that an instance loaded twice counts as 2 and fails; a set would hide it. The
    // scale is multiplied by 1e8 because std::to_string keeps six decimals: 4e-7 and 3e-7 would
    // both read 0.000000, but become about 40 and 30.
    std::multiset<std::string> seen;
    for (const LabelManager::LabelInstance& instance : reloaded.GetInstances())
        seen.insert(instance.text + "@" + std::to_string(instance.position.x) + "/" + std::to_string(instance.scale * 1e8f));
    for (const Place& p : places) {
        // Taken from the loaded labels and not from the catalogue strings above, since the text
        // with a line break is converted on loading.
        const std::string text = reloaded.GetLabels()[size_t(p.label)];
        EXPECT_EQ(seen.count(text + "@" + std::to_string(p.position.x) + "/" + std::to_string(p.scale * 1e8f)), 1u) << text;
    }
    // The position alone picks the instance; the empty text and zero scale do not have to match.
    // Removing through a reloaded manager also shows that each loaded instance still finds its own
    // record.
    reloaded.RemoveLabelInstance({{10, 0, 0}, "", 0.0f});
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 7u);
    EXPECT_EQ(Reloaded().GetInstances().size(), 7u);
}

TEST_F(LabelManagerTest, DemoModeAndRemoval) {
    Catalogue("c", "Cell");
    LabelManager manager = Reloaded();
    manager.AddLabelInstance(0, {1, 1, 1}, 1.0f);
    manager.AddLabelInstance(0, {1, 1, 1}, 2.0f);
    ConfigManager::SetBoolVariable("demoMode", true);
    // In demo mode the instance joins the list but is not written: three in memory, two stored.
    manager.AddLabelInstance(0, {2, 2, 2}, 1.0f);
    EXPECT_EQ(manager.GetInstances().size(), 3u);
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 2u);
    manager.RemoveLabelInstance({{1, 1, 1}, "", 0.0f});  // erased from the list, not the database
    EXPECT_EQ(manager.GetInstances().size(), 2u);
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 2u);
    ConfigManager::SetBoolVariable("demoMode", false);
    // Text and scale match an instance, the position does not, so nothing goes.
    manager.RemoveLabelInstance({{9, 9, 9}, "Cell", 1.0f});  // matches nothing
    EXPECT_EQ(manager.GetInstances().size(), 2u);
    manager.RemoveLabelInstance({{1, 1, 1}, "", 0.0f});  // only the first of two at one place
    ASSERT_EQ(manager.GetInstances().size(), 1u);
    EXPECT_EQ(manager.GetInstances()[0].position, glm::vec3(2, 2, 2));
    // The demo-mode removal had already taken the scale 1 instance from the list, so the last call
    // found scale 2 at (1, 1, 1) and deleted that record. The scale 1 record stays stored although
    // its instance is no longer listed.
    const std::vector<std::string> left = Keys("labelInstancesScaled::");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find("_scale:1.000000"), std::string::npos);  // the first placed, scale 1, went
    EXPECT_EQ(left[0].find("_scale:2"), std::string::npos);
}

TEST_F(LabelManagerTest, IndexStepsAndPicking) {
    LabelManager empty = Reloaded();
    // With no labels both steps give 0, whatever index comes in.
    EXPECT_EQ(empty.GetNextLabelIndex(3), 0);
    EXPECT_EQ(empty.GetPreviousLabelIndex(0), 0);
    for (const char* t : {"a", "b", "c", "d", "e"}) Catalogue(t, t);
    LabelManager manager = Reloaded();
    EXPECT_EQ(manager.GetNextLabelIndex(4), 0);
    EXPECT_EQ(manager.GetPreviousLabelIndex(0), 4);
    EXPECT_EQ(manager.GetNextLabelIndex(1), 2);

    manager.AddLabelInstance(0, {0, 0, 0}, 1.0f);
    manager.AddLabelInstance(1, {0.05f, 0, 0}, 1.0f);
    // The world is the project moved by 1 along y.
    const FixedTransformation transformation({glm::vec3(-1), glm::vec3(1)}, glm::translate(glm::mat4(1.0f), {0, 1, 0}), 1.0f);
    // Picking takes a world point: (0.04, 1, 0) is (0.04, 0, 0) in the project, 0.04 from "a" and
    // 0.01 from "b". The reach of 0.1 is exclusive, and a miss returns an instance with an empty
    // text.
    EXPECT_EQ(manager.GetNearestLabelInstance({0.04f, 1, 0}, transformation).text, "b");
    EXPECT_EQ(manager.GetNearestLabelInstance({-0.1f, 1, 0}, transformation).text, "");  // exactly 0.1 away
    EXPECT_EQ(manager.GetNearestLabelInstance({-0.09f, 1, 0}, transformation).text, "a");
    // The box has an edge of 2, hence 0.5. Distances are not scaled by it: the instance 0.1 away
    // would otherwise count as 0.05 and be found.
    EXPECT_FLOAT_EQ(transformation.GetNormalizationFactor(), 0.5f);
}

TEST(LabelRecordTest, ScaledRecordLayoutAndName) {
    const LabelInstanceRecord record{{12.5f, 40.0f, 3.0f}, "Nucleus", 0.0005f};
    EXPECT_EQ(ScaledLabelRecordName(record), "labelInstancesScaled::Nucleus12.500000_40.000000_3.000000_scale:0.000500");
    EXPECT_EQ(LegacyLabelRecordName({{-0.25f, 0, 0}, "C", 0}), "labelInstances::C-0.250000_0.000000_0.000000");
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    ASSERT_TRUE(WriteScaledLabelInstance(file, record));
    // 12 bytes of position, 4 of text length and 4 of scale, plus the 7 letters of "Nucleus".
    EXPECT_EQ(file.GetSize(), 20u + 7u);
    // Writing leaves the file position at the end, so reading has to start over from 0.
    file.Seek(0);
    LabelInstanceRecord read;
    ASSERT_TRUE(ReadScaledLabelInstance(file, read));
    EXPECT_EQ(read.text, "Nucleus");
    EXPECT_FLOAT_EQ(read.scale, 0.0005f);
}

}  // namespace
