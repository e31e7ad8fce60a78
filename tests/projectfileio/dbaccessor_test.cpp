#include "projectfileio/dbaccessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "dbtestsupport.h"

namespace {

using ProjectIO::DBAccessor;
using QvTest::ScratchDatabase;

// Every key of the database with its value.
using QvTest::AllKeys;

class DBAccessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Opened()) << m_scratch.Error();
        // The layout most cases start from: two experiments whose names share letters,
        // a project key and the directory keys.
        ASSERT_TRUE(Db().AddDirectory("default"));
        ASSERT_TRUE(Db().AddDirectory("a"));
        ASSERT_TRUE(Db().AddDirectory("ab"));
        for (const char* key : {"default::x", "default::y", "default::meshes::a", "a::p::1", "a::p::2", "a::q",
                                "ab::p::1", "ab::q", "voxelSize"})
            ASSERT_TRUE(Db().Put(key, std::string("v:") + key));
    }
    DBAccessor& Db() { return m_scratch.Db(); }

    ScratchDatabase m_scratch;
};

TEST_F(DBAccessorTest, CopiesShareOneDatabaseAndExperiment) {
    DBAccessor copy = Db();
    ASSERT_TRUE(copy.SetCurrentExperiment("a"));
    EXPECT_EQ(Db().GetCurrentExperiment(), "a");
    std::string value;
    ASSERT_TRUE(copy.Put("shared", "1"));
    EXPECT_TRUE(Db().Get("shared", value));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(Db().Get("absent", value));
}

// Each row starts from the fixture's layout, runs one prefix operation and names the
// keys that must be gone and those that must remain.
struct PrefixCase {
    const char* name;
    std::function<bool(DBAccessor&)> operation;
    std::vector<std::string> gone;
    std::vector<std::string> kept;
};

TEST_F(DBAccessorTest, PrefixOperations) {
    const std::vector<PrefixCase> cases = {
        {"delete one experiment key", [](DBAccessor& db) { return db.Delete("x"); }, {"default::x"}, {"default::y"}},
        {"delete an absent key succeeds", [](DBAccessor& db) { return db.Delete("nothing"); }, {}, {"default::x"}},
        {"empty prefix clears the current experiment only",
         [](DBAccessor& db) { return db.DeletePrefix(""); },
         {"default::x", "default::y", "default::meshes::a"},
         {"::dirs::default", "voxelSize", "a::q"}},
        {"delete experiment a leaves ab",
         [](DBAccessor& db) { return db.DeleteDirectory("a"); },
         {"::dirs::a", "a::p::1", "a::p::2", "a::q"},
         {"::dirs::ab", "ab::p::1", "ab::q"}},
        {"full prefix a::p:: leaves a::q", [](DBAccessor& db) { return db.DeleteFullPrefix("a::p::"); },
         {"a::p::1", "a::p::2"}, {"a::q", "ab::p::1"}},
        {"delete by empty walk succeeds", [](DBAccessor& db) { return db.DeleteFullPrefix("zzz"); }, {}, {"a::q"}},
        {"copy annotations a to ab replaces the target family",
         [](DBAccessor& db) { return db.CopyExperimentPrefix("p::", "a", "ab"); },
         {},
         {"ab::p::2", "ab::q", "a::p::1"}},
        {"copy onto itself keeps the keys", [](DBAccessor& db) { return db.CopyPrefix("a::", "a::"); }, {},
         {"a::p::1", "a::p::2", "a::q"}},
        {"copy experiment onto itself keeps the keys",
         [](DBAccessor& db) { return db.CopyExperimentPrefix("p::", "a", "a"); }, {}, {"a::p::1", "a::p::2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDatabase fresh;
        ASSERT_TRUE(fresh.Opened());
        for (const auto& [key, value] : AllKeys(Db())) fresh.Db().Put(key, value);
        EXPECT_TRUE(c.operation(fresh.Db()));
        const auto keys = AllKeys(fresh.Db());
        for (const auto& key : c.gone) EXPECT_EQ(keys.count(key), 0u) << key;
        for (const auto& key : c.kept) EXPECT_EQ(keys.count(key), 1u) << key;
    }
}

TEST_F(DBAccessorTest, CopyReplacesTargetAndTwiceLeavesOneSet) {
    ASSERT_TRUE(Db().Put("copy::stale", "old"));
    ASSERT_TRUE(Db().CopyPrefix("default::", "copy::"));
    ASSERT_TRUE(Db().CopyPrefix("default::", "copy::"));
    std::vector<std::string> copied;
    for (DBAccessor::Iterator it(Db(), "copy::"); it.Valid(); it.Next()) copied.push_back(it.GetKey());
    EXPECT_EQ(copied, (std::vector<std::string>{"copy::meshes::a", "copy::x", "copy::y"}));
    std::string value;
    ASSERT_TRUE(Db().Get("copy::x", value));
    EXPECT_EQ(value, "v:default::x");

    // Annotations keep their bytes and replace only the target's family.
    ASSERT_TRUE(Db().Put("ab::p::9", "stale"));
    ASSERT_TRUE(Db().CopyExperimentPrefix("p::", "a", "ab"));
    EXPECT_FALSE(Db().Get("ab::p::9", value));
    ASSERT_TRUE(Db().Get("ab::p::2", value));
    EXPECT_EQ(value, "v:a::p::2");
    ASSERT_TRUE(Db().Get("ab::q", value));  // outside the prefix
    EXPECT_EQ(value, "v:ab::q");
}

TEST_F(DBAccessorTest, CopyIntoANestedPrefixCopiesTheOriginal) {
    // Target inside the source: the copy sees the source as it was before the copy.
    ASSERT_TRUE(Db().CopyPrefix("a::", "a::p::"));
    std::string value;
    EXPECT_TRUE(Db().Get("a::p::q", value));
    EXPECT_EQ(value, "v:a::q");
    EXPECT_TRUE(Db().Get("a::p::p::1", value));
    EXPECT_FALSE(Db().Get("a::p::p::p::1", value));
}

TEST_F(DBAccessorTest, CopyFromAnotherDatabase) {
    ScratchDatabase other;
    ASSERT_TRUE(other.Opened());
    other.Db().Put("a::renders::1", "r1");
    other.Db().Put("a::rendersX", "r2");
    other.Db().Put("ab::renders::1", "no");
    Db().Put("a::renders::old", "gone");
    ASSERT_TRUE(Db().CopyPrefixFromDatabase("renders", "a", other.Db()));
    const auto keys = AllKeys(Db());
    EXPECT_EQ(keys.count("a::renders::old"), 0u);
    EXPECT_EQ(keys.at("a::renders::1"), "r1");
    EXPECT_EQ(keys.at("a::rendersX"), "r2");
    EXPECT_EQ(keys.count("ab::renders::1"), 0u);
}

TEST_F(DBAccessorTest, Experiments) {
    EXPECT_EQ(Db().GetDirectories(), (std::vector<std::string>{"a", "ab", "default"}));
    EXPECT_EQ(Db().LoadCurrentExperiment(), "default");  // nothing persisted yet

    ASSERT_TRUE(Db().SetCurrentExperiment("ab"));
    EXPECT_EQ(Db().GetCurrentExperiment(), "ab");
    EXPECT_EQ(Db().LoadCurrentExperiment(), "ab");

    // An unregistered name changes nothing in memory or on disk.
    EXPECT_FALSE(Db().SetCurrentExperiment("missing"));
    EXPECT_EQ(Db().GetCurrentExperiment(), "ab");
    EXPECT_EQ(Db().LoadCurrentExperiment(), "ab");

    // Experiment operations follow the selection.
    ASSERT_TRUE(Db().Delete("q"));
    std::string value;
    EXPECT_FALSE(Db().Get("ab::q", value));
    EXPECT_TRUE(Db().Get("a::q", value));

    ASSERT_TRUE(Db().DeleteDirectory("ab"));
    EXPECT_FALSE(Db().HasDirectory("ab"));
    EXPECT_TRUE(Db().HasDirectory("a"));
    EXPECT_EQ(Db().GetDirectories(), (std::vector<std::string>{"a", "default"}));
}

TEST_F(DBAccessorTest, CursorVisitsThePrefixInKeyOrderAndStops) {
    Db().Put("default::meshes::b", "2");
    Db().Put("default::meshes:", "before");
    Db().Put("default::meshesX", "after");
    std::vector<std::string> keys;
    const std::string prefix = "default::meshes::";
    for (DBAccessor::Iterator it(Db(), prefix); it.Valid(); it.Next()) keys.push_back(it.GetKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"default::meshes::a", "default::meshes::b"}));

    DBAccessor::Iterator none(Db(), "nothing::");
    EXPECT_FALSE(none.Valid());
}

// Staged writes reach the database only together, at the commit; dropped, they never happened.
TEST_F(DBAccessorTest, StagedWritesLandTogetherOrNotAtAll) {
    const auto before = AllKeys(Db());
    int afterCommit = 0;
    {
        DBAccessor staged = Db().Staged();
        DBAccessor copy = staged;  // copies made from it (a manager's) stage into it too
        ASSERT_TRUE(copy.DeleteFullPrefix("a::p::"));
        ASSERT_TRUE(copy.Put("a::p::3", "new"));
        ASSERT_TRUE(staged.Put("default::x", "changed"));
        ASSERT_TRUE(staged.Delete("q"));
        staged.AfterCommit([&] { ++afterCommit; });
        std::string value;
        // The staged copy reads its own writes; the database and other copies do not see them.
        ASSERT_TRUE(staged.Get("default::x", value));
        EXPECT_EQ(value, "changed");
        EXPECT_FALSE(staged.Get("a::p::1", value));
        EXPECT_EQ(AllKeys(Db()), before);
        // Dropped without a commit.
    }
    EXPECT_EQ(AllKeys(Db()), before);
    EXPECT_EQ(afterCommit, 0);

    DBAccessor staged = Db().Staged();
    ASSERT_TRUE(staged.SetCurrentExperiment("a"));
    ASSERT_TRUE(staged.Put("a::p::3", "new"));
    ASSERT_TRUE(staged.DeletePrefix("p::"));  // takes the staged key with the stored ones
    ASSERT_TRUE(staged.Put("a::p::4", "kept"));
    // A stage made from a staged copy commits into it, not into the database.
    DBAccessor inner = staged.Staged();
    ASSERT_TRUE(inner.Put("a::q", "inner"));
    inner.AfterCommit([&] { ++afterCommit; });
    ASSERT_TRUE(inner.CommitStaged());
    EXPECT_EQ(afterCommit, 0);
    std::string value;
    ASSERT_TRUE(Db().Get("a::q", value));
    EXPECT_EQ(value, "v:a::q");
    ASSERT_TRUE(staged.CommitStaged());
    EXPECT_EQ(afterCommit, 1);
    std::map<std::string, std::string> expected = before;
    expected.erase("a::p::1");
    expected.erase("a::p::2");
    expected["a::p::4"] = "kept";
    expected["a::q"] = "inner";
    expected["currentExp"] = AllKeys(Db())["currentExp"];
    EXPECT_EQ(AllKeys(Db()), expected);
    ASSERT_TRUE(Db().SetCurrentExperiment("default"));
}

TEST_F(DBAccessorTest, LongKeysAreRefusedNotCut) {
    QvTest::LogRecorder log;
    // Two keys that differ only after the buffer's end must never meet in one record.
    const std::string stem(DBAccessor::k_keyBufferSize, 'k');
    EXPECT_FALSE(Db().WriteExperimentValue(stem + "1", 1));
    EXPECT_FALSE(Db().WriteExperimentValue(stem + "2", 2));
    EXPECT_EQ(Db().ReadExperimentValue(stem + "1", -1), -1);
    EXPECT_FALSE(Db().Put(stem, "x"));
    EXPECT_FALSE(Db().Delete(stem));
    EXPECT_FALSE(Db().DeletePrefix(stem));
    EXPECT_FALSE(Db().AddDirectory(stem));
    EXPECT_TRUE(log.Contains("Metadata key of"));
    // The longest key that fits still works: experiment, "::" and the rest make 1,023 bytes.
    const std::string longest(DBAccessor::k_keyBufferSize - 1 - std::string("default::").size(), 'k');
    EXPECT_TRUE(Db().WriteExperimentValue(longest, 7));
    EXPECT_EQ(Db().ReadExperimentValue(longest, -1), 7);
    // Nothing was cut into the database.
    for (const auto& [key, value] : AllKeys(Db())) EXPECT_LT(key.size(), DBAccessor::k_keyBufferSize);
    // A copy whose new keys would not fit writes nothing.
    EXPECT_FALSE(Db().CopyPrefix("default::", "default::" + std::string(1000, 'z')));
    std::string value;
    EXPECT_TRUE(Db().Get("default::x", value));
}

TEST(DBAccessorClosedTest, ClosedDatabaseAnswersFalseOrDefault) {
    DBAccessor db;
    std::string value;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.Get("k", value));
    EXPECT_FALSE(db.Put("k", "v"));
    EXPECT_FALSE(db.DeleteFullPrefix(""));
    EXPECT_FALSE(db.CopyPrefix("a", "b"));
    EXPECT_EQ(db.GetString("k", "fallback"), "fallback");
    EXPECT_TRUE(db.GetDirectories().empty());
    EXPECT_FALSE(DBAccessor::Iterator(db, "").Valid());
    db.Close();  // closing twice is harmless
    EXPECT_EQ(db.GetCurrentExperiment(), "default");
}

TEST(DBAccessorOpenTest, OpenReportsLevelDBErrors) {
    QvTest::ScratchDir dir;
    DBAccessor db;
    db.SetPath((dir / "missing").wstring());
    std::string error;
    EXPECT_FALSE(db.Open({false, false}, &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    ASSERT_TRUE(db.Open({true, false}, &error));
    db.Close();
    EXPECT_FALSE(db.Open({true, true}, &error));  // error if exists
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
}

TEST(DBAccessorOpenTest, CursorKeepsTheDatabaseAliveAfterClose) {
    ScratchDatabase scratch;
    ASSERT_TRUE(scratch.Opened());
    scratch.Db().Put("k::1", "a");
    scratch.Db().Put("k::2", "b");
    DBAccessor::Iterator it(scratch.Db(), "k::");
    scratch.Db().Close();
    ASSERT_TRUE(it.Valid());
    EXPECT_EQ(it.GetValue().ReadAll(), "a");
    it.Next();
    EXPECT_EQ(it.GetKey(), "k::2");
}

}  // namespace
