// The CSV import into the project database, the typed columns and the data-set record read
// back when a project opens.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regions/multivariatedata/mvdloader.h"
#include "projectfileio/dbaccessor.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using MVD::DataSet;
using MVD::Loader;

// Every test gets its own scratch directory and database. The asserts in SetUp are fatal, so a
// database that fails to open ends the test before its body runs.
class MVDLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db.SetPath((m_dir / "db").wstring());
        ASSERT_TRUE(m_db.Open({true, true}) && m_db.AddDirectory("default"));
    }
    // Binary mode keeps the line breaks exactly as the cases spell them. The temporary stream
    // closes the file at the end of its statement, before the path is handed out.
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return m_dir / name;
    }
    bool Has(const std::string& key) const {
        std::string value;
        return m_db.Get("default::" + key, value);
    }
    // The fallback of -1 tells a count that was never written from the 0 of an import without
    // rows.
    int Count() const { return m_db.ReadRaw("default::mvdCount", int32_t(-1)); }
    DataSet Load(const std::string& name) const { return Loader::LoadFromDB(m_db, name); }

    // Members are destroyed in reverse order, so the database goes before the directory that holds
    // its files.
    QvTest::ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
};

template <typename T>
std::vector<std::pair<std::string, T>> Entries(const std::map<std::string, T>& values) {
    return {values.begin(), values.end()};
}

// A reference cast throws std::bad_cast on a column of another kind, so a wrong type fails the
// test instead of misreading the values.
const MVD::FloatColumn& AsFloat(const DataSet& data, size_t i) { return dynamic_cast<const MVD::FloatColumn&>(*data.columns[i]); }
const MVD::StringColumn& AsText(const DataSet& data, size_t i) { return dynamic_cast<const MVD::StringColumn&>(*data.columns[i]); }

// Needs more than ten rows: only with two-digit row numbers does the order of the texts differ
// from that of the numbers.
TEST_F(MVDLoaderTest, TwelveRowsComeBackTypedAndRekeyedInKeyOrder) {
    std::string csv = "x, y ,name\n";
    for (int i = 0; i < 12; ++i) csv += std::to_string(i * 10) + "," + std::to_string(i) + ".5,n" + std::to_string(i) + "\r\n";
    csv.pop_back();
    csv.pop_back();  // no final line break: exactly 12 rows
    ASSERT_TRUE(Loader::IngestFromCSV(m_db, Write("cells.csv", csv), true));
    EXPECT_EQ(Count(), 12);
    const DataSet data = Load("cells");
    ASSERT_EQ(data.columns.size(), 3u);
    EXPECT_EQ(data.name, "cells");
    EXPECT_EQ(data.types, (std::vector<int32_t>{MVD::Decimal, MVD::Decimal, MVD::Text}));
    EXPECT_FALSE(data.modified);
    EXPECT_EQ(data.columns[1]->GetName(), "y");  // trimmed
    // Stored in the order 0, 1, 10, 11, 2, ...: key "2" now holds row 10, key "4" row 2.
    const auto& x = AsFloat(data, 0).values;
    EXPECT_EQ(x.at("2"), 100.0f);
    EXPECT_EQ(x.at("4"), 20.0f);
    EXPECT_EQ(AsFloat(data, 1).values.at("2"), 10.5f);
    EXPECT_EQ(AsText(data, 2).values.at("2"), "n10");
    EXPECT_EQ(x.size(), 12u);
    EXPECT_EQ(data.columns[0]->GetMax(), 110.0f);
    EXPECT_EQ(data.columns[0]->GetMin(), 0.0f);
    EXPECT_EQ(data.columns[2]->GetMax(), 11.0f);
}

TEST_F(MVDLoaderTest, ImportCases) {
    struct Case {
        const char* what;
        std::string text;
        bool header;
        bool accepted;
        int count;         // "mvdCount" after an accepted import
        size_t columns;    // of the stored table
    };
    // The first data line needs at least three fields and fixes the width. A longer line is
    // dropped while the import goes on, but a number beyond the range of float, here 1 followed by
    // 50 zeros, refuses the whole file.
    const Case cases[] = {
        {"a final line break is no row", "a,b,c\n1,2,3\n4,5,6\n", true, true, 2, 3},
        {"nor are blank lines", "a,b,c\r\n1,2,3\r\n\r\n  \r\n4,5,6\r\n\r\n", true, true, 2, 3},
        {"three columns", "1,2,3", false, true, 1, 3},
        {"two columns are refused", "1,2\n3,4,5", false, false, 0, 0},
        {"header only", "a,b,c", true, true, 0, 0},
        {"empty with header", "", true, true, 0, 0},
        {"empty without header is one field", "", false, false, 0, 0},
        {"over-long line skipped", "1,2,3\n4,5,6,7\n8,9,10", false, true, 2, 3},
        {"too large a number", "1,2,3\n1" + std::string(50, '0') + ",2,3", false, false, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one database, so each needs its own name; otherwise the check after a
        // refused file could find an earlier case's record.
        const std::string name = "t" + std::to_string(index++);
        const bool imported = Loader::IngestFromCSV(m_db, Write(name + ".csv", c.text), c.header);
        EXPECT_EQ(imported, c.accepted);
        EXPECT_EQ(Has("multivariateData::" + name), c.accepted);
        // mvdCount belongs to the database and not to a table, so after a refusal it may still
        // hold an earlier case's number.
        if (!c.accepted) continue;
        EXPECT_EQ(Count(), c.count);
        EXPECT_EQ(Load(name).columns.size(), c.columns);
    }
}

TEST_F(MVDLoaderTest, SkippedLinesKeepTheirRowNumbers) {
    ASSERT_TRUE(Loader::IngestFromCSV(m_db, Write("t.csv", "1,2,3\n4,5,6,7\n8,9,10\n"), false));
    EXPECT_EQ(Count(), 2);
    const DataSet data = Load("t");
    // Rows 0 and 2, re-keyed 0 and 1; the final line break adds nothing.
    EXPECT_EQ(Entries(AsFloat(data, 0).values), (std::vector<std::pair<std::string, float>>{{"0", 1.0f}, {"1", 8.0f}}));
    EXPECT_EQ(Entries(AsFloat(data, 2).values), (std::vector<std::pair<std::string, float>>{{"0", 3.0f}, {"1", 10.0f}}));
}

// Every row keeps its own values in every column once stored and loaded: with 30 rows, a
// final line break and a short row, no column may run ahead of the others.
TEST_F(MVDLoaderTest, RowsKeepTheirValuesTogether) {
    std::string csv = "x,y,name\n";
    // y and name derive from x, so rows can be checked without knowing their new keys: x = 10 must
    // sit with y = 1000 and n10. Row 17 lacks its last field.
    for (int i = 0; i < 30; ++i)
        csv += i == 17 ? "17,1700\n" : std::to_string(i) + "," + std::to_string(i * 100) + ",n" + std::to_string(i) + "\n";
    ASSERT_TRUE(Loader::IngestFromCSV(m_db, Write("rows.csv", csv), true));
    // The short row is kept and counted, unlike a line with too many fields.
    EXPECT_EQ(Count(), 30);
    const DataSet data = Load("rows");
    const auto& x = AsFloat(data, 0).values;
    const auto& y = AsFloat(data, 1).values;
    const auto& name = AsText(data, 2).values;
    ASSERT_EQ(x.size(), 30u);
    ASSERT_EQ(y.size(), 30u);
    ASSERT_EQ(name.size(), 30u);
    for (const auto& [key, value] : x) {
        SCOPED_TRACE("key " + key);
        EXPECT_EQ(y.at(key), value * 100.0f);
        // The short row's missing text is empty, the others name their row.
        EXPECT_EQ(name.at(key), value == 17.0f ? std::string() : "n" + std::to_string(int(value)));
    }
}

TEST_F(MVDLoaderTest, TheFirstRowDecidesEachColumnsType) {
    ASSERT_TRUE(Loader::IngestFromCSV(m_db, Write("t.csv", "1,,x\n2,3,4\na,b,a"), false));
    const DataSet data = Load("t");
    // Column 1 starts with an empty field, which is no number, so it is text although a 3 follows.
    EXPECT_EQ(data.types, (std::vector<int32_t>{MVD::Decimal, MVD::Text, MVD::Text}));
    // Its numbers are categories; a text column spans 0 .. distinct texts - 1.
    EXPECT_EQ(Entries(data.columns[2]->GetCategories()),
              (std::vector<std::pair<std::string, int32_t>>{{"4", 0}, {"a", 0}, {"x", 0}}));
    EXPECT_EQ(data.columns[2]->GetMax(), 2.0f);
    MVD::StringColumn repeats;
    // The text is also the key here, so the second "a" reuses a key; its category still rises to
    // 1, while "b", seen once, stays at 0.
    for (const char* text : {"a", "b", "a"}) repeats.AddValue(text, text);
    EXPECT_EQ(Entries(repeats.GetCategories()), (std::vector<std::pair<std::string, int32_t>>{{"a", 1}, {"b", 0}}));
    EXPECT_EQ(repeats.GetMin(), 0.0f);
    EXPECT_EQ(repeats.GetMax(), 1.0f);
    // Text that is no number is stored as the lowest float and does not fail the import, unlike a
    // number that is too large.
    EXPECT_EQ(AsFloat(data, 0).values.at("2"), MVD::k_lowestFloat);  // "a" in a decimal column
    EXPECT_EQ(Entries(data.columns[1]->GetCategories()),
              (std::vector<std::pair<std::string, int32_t>>{{"", 0}, {"3", 0}, {"b", 0}}));
}

TEST_F(MVDLoaderTest, ASecondFileAddsARecordAndTheSameFileReplacesIt) {
    ASSERT_TRUE(Loader::IngestFromCSV(m_db, Write("one.csv", "1,2,3\n4,5,6"), false));
    ASSERT_TRUE(Loader::IngestFromCSV(m_db, Write("two.csv", "1,2,3"), false));
    EXPECT_TRUE(Has("multivariateData::one"));
    EXPECT_TRUE(Has("multivariateData::two"));
    // The second import overwrites the count: 1 for two.csv, not the sum of 3.
    EXPECT_EQ(Count(), 1);
    ASSERT_TRUE(Loader::IngestFromCSV(m_db, Write("one.csv", "7,8,9"), false));
    // One value shows that the old rows are gone: had the new row only replaced row 0, two would
    // remain.
    EXPECT_EQ(AsFloat(Load("one"), 0).values.size(), 1u);
    EXPECT_EQ(Load("absent").columns.size(), 0u);
    EXPECT_FALSE(Loader::IngestFromCSV(m_db, m_dir / "missing.csv", true));
}

// Checks KeyOrder against a plain sort of the number texts. Many of the counts lie around 10, 100
// and 1000, where keys gain a digit and the order changes. For 12 the result is 0, 1, 10, 11, 2
// and on to 9.
TEST(MVDLoader, KeysRunInTheByteOrderOfTheirTexts) {
    for (size_t count : {0, 1, 2, 9, 10, 11, 12, 99, 100, 101, 1000, 1234, 10001}) {
        SCOPED_TRACE(count);
        std::vector<std::string> sorted;
        for (size_t i = 0; i < count; ++i) sorted.push_back(std::to_string(i));
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> ordered;
        for (uint32_t key : Loader::KeyOrder(count)) ordered.push_back(std::to_string(key));
        EXPECT_EQ(ordered, sorted);
    }
}

TEST(MVDColumns, ValuesFollowTheNumberPatterns) {
    struct Case {
        const char* text;
        bool decimal;
        bool integer;
    };
    // A sign is optional, and a point needs a digit after it but none before. Exponents, a leading
    // blank and a lone sign are rejected, so a padded number has to be trimmed before it is
    // tested.
    const Case cases[] = {{"5", true, true},   {"+3", true, true},    {"-7", true, true},  {".5", true, false},
                          {"-.5", true, false}, {"1.25", true, false}, {"5.", false, false}, {"1e5", false, false},
                          {" 1", false, false}, {"", false, false},    {"+", false, false}, {"1.2.3", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MVD::IsDecimalText(c.text), c.decimal);
        EXPECT_EQ(MVD::IsIntegerText(c.text), c.integer);
    }
    MVD::IntColumn ints;
    EXPECT_TRUE(ints.AddValue("0", "+12"));
    // Two kinds of bad input differ: "x" is no number, is stored as the smallest int32 and reports
    // success, whereas 99999999999 matches the pattern but exceeds 2147483647 and reports failure.
    EXPECT_TRUE(ints.AddValue("1", "x"));
    EXPECT_FALSE(ints.AddValue("2", "99999999999"));
    EXPECT_EQ(ints.values.at("0"), 12);
    EXPECT_EQ(ints.values.at("1"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ints.GetMax(), 12.0f);
    std::string shown;
    EXPECT_TRUE(ints.FormatValue("0", shown));
    EXPECT_EQ(shown, "12");
    EXPECT_FALSE(ints.FormatValue("9", shown));
    MVD::FloatColumn floats;
    floats.AddValue("0", "0.1000");
    ASSERT_TRUE(floats.FormatValue("0", shown));
    EXPECT_EQ(shown, "0.1");
    floats.Clear();
    EXPECT_EQ(floats.GetMax(), 0.0f);
    EXPECT_EQ(floats.Size(), 0u);
}

TEST(MVDDataSet, AddRowFillsColumnsInOrderAndMarksTheTable) {
    // Kind 7 is unknown and falls back to a text column, as the 2 in the list of types shows.
    DataSet data("m", {MVD::MakeColumn(MVD::Decimal), MVD::MakeColumn(MVD::Integer), MVD::MakeColumn(7)});
    EXPECT_EQ(data.types, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(data.modified);
    // Two values for three columns are accepted: they fill the columns from the left, and the last
    // one gets no entry for the key.
    EXPECT_TRUE(data.AddRow("3", {"1.5", "2"}));
    EXPECT_TRUE(data.modified);
    EXPECT_EQ(data.columns[0]->Size(), 1u);
    EXPECT_EQ(data.columns[2]->Size(), 0u);
    const DataSet copy = data;  // copies share their columns
    copy.columns[2]->AddValue("3", "t");
    EXPECT_EQ(data.columns[2]->Size(), 1u);
}

TEST(MVDRecord, RoundTripsEveryColumnKind) {
    DataSet data("m", {MVD::MakeColumn(MVD::Decimal), MVD::MakeColumn(MVD::Integer), MVD::MakeColumn(MVD::Text)});
    data.columns[0]->SetName("d");
    data.AddRow("a", {"1.5", "-4", "x"});
    data.AddRow("b", {"", "9", "x"});
    DataSet back;
    ASSERT_TRUE(Loader::DecodeRecord(Loader::EncodeRecord(data), back));
    EXPECT_EQ(back.name, "m");
    EXPECT_EQ(back.types, data.types);
    EXPECT_EQ(back.columns[0]->GetName(), "d");
    // The record does not bring back the original row keys: "b", the second row, returns under
    // "1".
    EXPECT_EQ(dynamic_cast<MVD::IntColumn&>(*back.columns[1]).values.at("1"), 9);
    EXPECT_EQ(back.columns[1]->GetMin(), -4.0f);
    EXPECT_EQ(back.columns[2]->GetCategories().at("x"), 1);
}

// Each case spoils one part of a valid record, and the loader must then return neither columns nor
// a name, so no partly read table reaches the caller.
TEST_F(MVDLoaderTest, ADamagedRecordLoadsAsTheEmptyTable) {
    DataSet data("m", {MVD::MakeColumn(MVD::Decimal), MVD::MakeColumn(MVD::Text), MVD::MakeColumn(MVD::Integer)});
    data.AddRow("0", {"1", "a", "2"});
    const std::string good = Loader::EncodeRecord(data);
    auto patched = [&](size_t offset, int32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // Column count, then the name "m" (4 + 1 bytes), the type count, the types, then the first block.
    const size_t typeCount = 4 + 4 + 1, firstValueCount = typeCount + 4 + 12 + 4;
    // With these sizes typeCount is 9 and firstValueCount 29, so the first value, the 1 of the
    // decimal column, lies at offset 33. A NaN there leaves every length intact, so only a check
    // of the value itself can find it.
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::string nanValue = good;
    std::memcpy(nanValue.data() + firstValueCount + 4, &nan, 4);
    // Reads past the end are also reported by the serialisation layer as they happen.
    const struct {
        const char* what;
        std::string bytes;
        bool readPastTheEnd;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 3), true},
        {"column count past the end", patched(0, 1 << 20), true},
        {"type count disagrees", patched(typeCount, 2), false},
        {"value count past the end", patched(firstValueCount, 1000), true},
        {"negative value count", patched(firstValueCount, -1), true},
        {"a value that is no number", nanValue, false},
        {"bytes left over", good + "xyz", false},
        {"empty", "", true},
    };
    // The undamaged record must load first; otherwise the empty tables below would prove nothing.
    ASSERT_TRUE(m_db.Put("default::multivariateData::m", good));
    EXPECT_EQ(Load("m").columns.size(), 3u);
    for (const auto& [what, bytes, readPastTheEnd] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(m_db.Put("default::multivariateData::m", bytes));
        // Both observers must exist before Load runs. The flag says whether a read past the end is
        // expected: a NaN or leftover bytes are found without one.
        QvTest::ExpectAssertion reported(readPastTheEnd);
        QvTest::LogRecorder log;
        const DataSet loaded = Load("m");
        EXPECT_TRUE(loaded.columns.empty());
        EXPECT_TRUE(loaded.name.empty());
        EXPECT_TRUE(log.Contains("is damaged"));
    }
}

}  // namespace
