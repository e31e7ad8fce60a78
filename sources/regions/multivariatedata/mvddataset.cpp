/*
 * Keeps table data as typed columns, each a map from row key to value with running bounds, and
 * moves them to and from a file. DataSet::AddRow hands one text field to each column, whose
 * AddValue turns it into a number, a missing marker or a category. Column::Write and Column::Read
 * handle the parts the columns share and call the concrete type's value routines in between, so
 * the two must keep the same field order.
 */
#include "regions/multivariatedata/mvddataset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string_view>

#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/annotationfiles.h"

namespace MVD {

namespace {

// Stands for a field that is not an integer; storing it leaves the column's bounds alone.
constexpr int32_t k_missingInteger = std::numeric_limits<int32_t>::min();

// Only the values are written, in the map's text order, not their keys. Keys "0", "1", "10", "2"
// therefore come back from ReadMapValues as "0", "1", "2", "3"; columns with the same keys stay
// aligned.
template <typename Map>
bool WriteMapValues(const KZ::FileHandle& file, const Map& values) {
    if (!KZ::Detail::WriteCount(file, values.size())) return false;
    for (const auto& entry : values)
        if (!KZ::Write(file, entry.second)) return false;
    return true;
}

// Values come back keyed by their stored position.
template <typename T>
bool ReadMapValues(const KZ::FileHandle& file, int32_t count, std::map<std::string, T>& values) {
    for (int32_t i = 0; i < count; ++i) {
        T value{};
        if (!KZ::Read(file, value)) return false;
        if constexpr (std::is_same_v<T, float>)
            if (!std::isfinite(value)) return false;  // no import stores one
        // The map should start empty, because an existing key would keep its old value. The end is
        // only a hint: "10" belongs before "2", and the map still places it correctly.
        values.emplace_hint(values.end(), std::to_string(i), std::move(value));
    }
    return true;
}

}  // namespace

// The bounds start inverted so that the first number added sets both.
void Column::Clear() {
    m_max = k_lowestFloat;
    m_min = k_highestFloat;
    m_categories.clear();
}

bool Column::Write(const KZ::FileHandle& file) const {
    // The bounds as they stand, also those of a column without values.
    return KZ::Write(file, m_name) && WriteValues(file) && KZ::Write(file, m_max) && KZ::Write(file, m_min) &&
           KZ::Write(file, m_categories);
}

// ReadValues is the concrete column's, so the object must already have the type that was written.
// On failure, whatever was read up to then stays in the column.
bool Column::Read(const KZ::FileHandle& file) {
    int32_t count = 0;
    if (!KZ::Read(file, m_name) || !KZ::Detail::ReadCount(file, count, 4) || !ReadValues(file, count)) return false;
    if (!KZ::Read(file, m_max) || !KZ::Read(file, m_min) || !std::isfinite(m_max) || !std::isfinite(m_min))
        return false;
    m_categories.clear();
    return KZ::Read(file, m_categories);
}

// Text that is no plain decimal, such as "n/a" or "1e5", is stored as missing and still counts as
// success. False means a number that could not be parsed; the key's entry and the bounds are then
// unchanged.
bool FloatColumn::AddValue(const std::string& key, const std::string& text) {
    if (text.empty() || !IsDecimalText(text)) {
        values[key] = k_lowestFloat;
        return true;
    }
    float value = 0.0f;
    if (!ProjectIO::ParseFloat(text, value)) return false;
    m_max = std::max(m_max, value);
    m_min = std::min(m_min, value);
    values[key] = value;
    return true;
}

void FloatColumn::Clear() {
    Column::Clear();
    values.clear();
}

// Missing values are visited too, as k_lowestFloat, so the visitor has to tell them apart.
void FloatColumn::ForEachValue(const std::function<void(const std::string&, float)>& visit) const {
    for (const auto& [key, value] : values) visit(key, value);
}

bool FloatColumn::FormatValue(const std::string& key, std::string& text) const {
    const auto found = values.find(key);
    if (found == values.end()) return false;
    std::ostringstream out;
    // Default stream precision gives six significant digits: 1234567 becomes 1.23457e+06.
    out << found->second;
    text = out.str();
    return true;
}

bool FloatColumn::WriteValues(const KZ::FileHandle& file) const { return WriteMapValues(file, values); }
bool FloatColumn::ReadValues(const KZ::FileHandle& file, int32_t count) { return ReadMapValues(file, count, values); }

bool IntColumn::AddValue(const std::string& key, const std::string& text) {
    if (text.empty() || !IsIntegerText(text)) {
        values[key] = k_missingInteger;
        return true;
    }
    int32_t value = 0;
    if (!ProjectIO::ParseInt32(text[0] == '+' ? text.substr(1) : text, value)) return false;
    // The bounds are floats, so large integers round: 16777217 counts as 16777216 here, while the
    // stored value stays exact.
    m_max = std::max(m_max, float(value));
    m_min = std::min(m_min, float(value));
    values[key] = value;
    return true;
}

void IntColumn::Clear() {
    Column::Clear();
    values.clear();
}

void IntColumn::ForEachValue(const std::function<void(const std::string&, float)>& visit) const {
    for (const auto& [key, value] : values) visit(key, float(value));
}

bool IntColumn::FormatValue(const std::string& key, std::string& text) const {
    const auto found = values.find(key);
    if (found == values.end()) return false;
    text = std::to_string(found->second);
    return true;
}

bool IntColumn::WriteValues(const KZ::FileHandle& file) const { return WriteMapValues(file, values); }
bool IntColumn::ReadValues(const KZ::FileHandle& file, int32_t count) { return ReadMapValues(file, count, values); }

bool StringColumn::AddValue(const std::string& key, const std::string& text) {
    values[key] = text;
    // A category's number counts repeats after the first use: "a", "b", "a" gives a = 1 and b = 0.
    // The bounds then span the category positions, here 0 to 1.
    auto [it, created] = m_categories.try_emplace(text, 0);
    if (!created) ++it->second;
    m_max = static_cast<float>(m_categories.size()) - 1.0f;
    m_min = 0.0f;
    return true;
}

void StringColumn::Clear() {
    Column::Clear();
    values.clear();
}

void StringColumn::ForEachValue(const std::function<void(const std::string&, float)>& visit) const {
    // Texts are plotted as their category's position in m_categories. The positions are worked out
    // anew on each call, so a new category may shift them. The views point into m_categories,
    // which must not change during the visit.
    std::map<std::string_view, float> positions;
    float position = 0.0f;
    for (const auto& entry : m_categories) positions.emplace(entry.first, position++);
    for (const auto& [key, text] : values) {
        // A damaged record may name a text that is no category: it plots as a missing value.
        const auto found = positions.find(text);
        visit(key, found == positions.end() ? k_lowestFloat : found->second);
    }
}

bool StringColumn::FormatValue(const std::string& key, std::string& text) const {
    const auto found = values.find(key);
    if (found == values.end()) return false;
    text = found->second;
    return true;
}

bool StringColumn::WriteValues(const KZ::FileHandle& file) const { return WriteMapValues(file, values); }
bool StringColumn::ReadValues(const KZ::FileHandle& file, int32_t count) { return ReadMapValues(file, count, values); }

// Any number other than Decimal or Integer yields a text column, so the result is never null.
std::shared_ptr<Column> MakeColumn(int32_t type) {
    if (type == Decimal) return std::make_shared<FloatColumn>();
    if (type == Integer) return std::make_shared<IntColumn>();
    return std::make_shared<StringColumn>();
}

DataSet::DataSet(std::string tableName, std::vector<std::shared_ptr<Column>> tableColumns)
    : columns(std::move(tableColumns)), name(std::move(tableName)) {
    // Keeps types parallel to columns; every pointer passed in must be non-null.
    for (const auto& column : columns) types.push_back(column->GetType());
}

bool DataSet::AddRow(const std::string& key, const std::vector<std::string>& fields) {
    bool added = true;
    // AddValue stands before "&& added" so that a failure in one column does not skip the later
    // ones. Surplus fields are ignored, and columns beyond the last field get no entry for this
    // key.
    for (size_t i = 0; i < fields.size() && i < columns.size(); ++i) added = columns[i]->AddValue(key, fields[i]) && added;
    modified = true;
    return added;
}

bool IsIntegerText(std::string_view text) {
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // Rejects both empty text and a lone sign. The range is not checked here.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool IsDecimalText(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digitsBefore = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digitsBefore;
    // Without a point, at least one digit is needed, so integers pass as decimals too. With one,
    // digits must follow it: ".5" and "-2.5" pass, "5." does not.
    if (i == text.size()) return digitsBefore > 0;
    if (text[i] != '.') return false;
    ++i;
    size_t digitsAfter = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digitsAfter;
    return i == text.size() && digitsAfter > 0;
}

}  // namespace MVD
