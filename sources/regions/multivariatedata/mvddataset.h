#pragma once
// Multivariate data in memory: a table of one row per item and one typed column per
// variable. Rows are keyed by the decimal text of their number; a column keeps its values in
// the byte order of those keys, so "10" comes before "2".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KZ {
class FileHandle;
}

namespace MVD {

enum ColumnType : int32_t { Decimal = 0, Integer = 1, Text = 2 };

constexpr float k_lowestFloat = -3.4028235e38f;
constexpr float k_highestFloat = 3.4028235e38f;

class Column {
public:
    virtual ~Column() = default;
    std::string GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    virtual int32_t GetType() const = 0;
    // Converts the text and stores it under the key; false (nothing stored) when a number
    // is beyond the type's range.
    virtual bool AddValue(const std::string& key, const std::string& text) = 0;
    virtual size_t Size() const = 0;
    // The bounds seen; 0 while the column holds no value.
    float GetMax() const { return Size() ? m_max : 0.0f; }
    float GetMin() const { return Size() ? m_min : 0.0f; }
    // Text columns: each distinct text with the number of its repeats after the first.
    std::map<std::string, int32_t>& GetCategories() { return m_categories; }
    const std::map<std::string, int32_t>& GetCategories() const { return m_categories; }
    virtual void Clear();
    // Every value in key order as the number a plot places: the value itself, for a text
    // its position among the categories in ascending order.
    virtual void ForEachValue(const std::function<void(const std::string& key, float value)>& visit) const = 0;
    // The value under the key as a label shows it; false when the column has none there.
    virtual bool FormatValue(const std::string& key, std::string& text) const = 0;

    // The column block of a data-set record, and its reading back (values keyed "0", "1",
    // ... in stored order). Reading is false at the first value the record cannot hold.
    bool Write(const KZ::FileHandle& file) const;
    bool Read(const KZ::FileHandle& file);

protected:
    virtual bool WriteValues(const KZ::FileHandle& file) const = 0;
    virtual bool ReadValues(const KZ::FileHandle& file, int32_t count) = 0;

    std::string m_name;
    float m_max = k_lowestFloat;
    float m_min = k_highestFloat;
    std::map<std::string, int32_t> m_categories;
};

// Decimal values; a text that is no plain decimal number stores k_lowestFloat.
class FloatColumn : public Column {
public:
    int32_t GetType() const override { return Decimal; }
    bool AddValue(const std::string& key, const std::string& text) override;
    size_t Size() const override { return values.size(); }
    void Clear() override;
    void ForEachValue(const std::function<void(const std::string&, float)>& visit) const override;
    bool FormatValue(const std::string& key, std::string& text) const override;

    std::map<std::string, float> values;

protected:
    bool WriteValues(const KZ::FileHandle& file) const override;
    bool ReadValues(const KZ::FileHandle& file, int32_t count) override;
};

// Whole numbers; a text that is no plain integer stores the lowest int32.
class IntColumn : public Column {
public:
    int32_t GetType() const override { return Integer; }
    bool AddValue(const std::string& key, const std::string& text) override;
    size_t Size() const override { return values.size(); }
    void Clear() override;
    void ForEachValue(const std::function<void(const std::string&, float)>& visit) const override;
    bool FormatValue(const std::string& key, std::string& text) const override;

    std::map<std::string, int32_t> values;

protected:
    bool WriteValues(const KZ::FileHandle& file) const override;
    bool ReadValues(const KZ::FileHandle& file, int32_t count) override;
};

// Texts, counted as categories; a text column spans 0 to (distinct texts - 1).
class StringColumn : public Column {
public:
    int32_t GetType() const override { return Text; }
    bool AddValue(const std::string& key, const std::string& text) override;
    size_t Size() const override { return values.size(); }
    void Clear() override;
    void ForEachValue(const std::function<void(const std::string&, float)>& visit) const override;
    bool FormatValue(const std::string& key, std::string& text) const override;

    std::map<std::string, std::string> values;

protected:
    bool WriteValues(const KZ::FileHandle& file) const override;
    bool ReadValues(const KZ::FileHandle& file, int32_t count) override;
};

// A new empty column of the type code: 0 decimal, 1 integer, anything else text.
std::shared_ptr<Column> MakeColumn(int32_t type);

// One table. Copies share their columns.
struct DataSet {
    DataSet() = default;
    DataSet(std::string tableName, std::vector<std::shared_ptr<Column>> tableColumns);

    // Adds field i to column i under the key (at most one field per column; more are
    // ignored) and marks the table modified. False when a number is beyond its type's range.
    bool AddRow(const std::string& key, const std::vector<std::string>& fields);

    std::vector<std::shared_ptr<Column>> columns;
    std::vector<int32_t> types;
    std::string name;
    bool modified = false;
};

// Whether the text matches ^[-+]?[0-9]*\.?[0-9]+$.
bool IsDecimalText(std::string_view text);
// Whether the text matches ^[-+]?[0-9]+$.
bool IsIntegerText(std::string_view text);

}  // namespace MVD
