// The CSV import: the file's lines become typed columns and go straight into the data-set
// record, without building the in-memory table. Rows are kept by line number and written in
// the byte order of their keys ("0", "1", "10", ...), as the record stores them.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "regions/multivariatedata/mvdloader.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/annotationrecords.h"
#include "regions/multivariatedata/mvdkeys.h"

namespace MVD {

namespace {

using namespace StoreKeys;
constexpr const char* k_countKey = "mvdCount";

std::string_view TrimView(std::string_view text) {
    constexpr std::string_view k_blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(k_blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(k_blanks) - first + 1);
}

// The pieces between separators, empty ones kept.
void SplitFields(std::string_view text, std::vector<std::string_view>& fields) {
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

// The record's little-endian values appended to one byte string.
class RecordBytes {
public:
    void Int(int32_t value) { Append(&value, 4); }
    void Float(float value) { Append(&value, 4); }
    void Text(std::string_view text) {
        Int(static_cast<int32_t>(text.size()));
        m_bytes.append(text.data(), text.size());
    }
    std::string& Bytes() { return m_bytes; }

private:
    void Append(const void* value, size_t size) { m_bytes.append(static_cast<const char*>(value), size); }
    std::string m_bytes;
};

// One column as the file fills it: a value per line number.
struct ImportColumn {
    std::string name;
    bool decimal = false;
    std::vector<float> numbers;
    std::vector<std::string_view> texts;
    float max = k_lowestFloat;
    float min = k_highestFloat;
    std::map<std::string, int32_t, std::less<>> categories;

    // False when a number is beyond the float range.
    bool Add(size_t row, std::string_view text) {
        if (!decimal) {
            texts[row] = text;
            auto found = categories.find(text);
            if (found == categories.end())
                categories.emplace(std::string(text), 0);
            else
                ++found->second;
            max = static_cast<float>(categories.size()) - 1.0f;
            min = 0.0f;
            return true;
        }
        if (!IsDecimalText(text)) {
            numbers[row] = k_lowestFloat;
            return true;
        }
        const std::string_view digits = text[0] == '+' ? text.substr(1) : text;
        float value = 0.0f;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return false;
        max = std::max(max, value);
        min = std::min(min, value);
        numbers[row] = value;
        return true;
    }
};

}  // namespace

std::vector<uint32_t> Loader::KeyOrder(size_t count) {
    std::vector<uint32_t> order;
    order.reserve(count);
    if (count == 0) return order;
    order.push_back(0);
    // 1 .. count - 1 in the order of their decimal texts: down a digit while the number
    // stays in range, else on to the next number that does not end in 0.
    uint64_t current = 1;
    for (size_t i = 1; i < count; ++i) {
        order.push_back(static_cast<uint32_t>(current));
        if (current * 10 < count) {
            current *= 10;
        } else {
            if (current >= count - 1) current /= 10;
            ++current;
            while (current % 10 == 0) current /= 10;
        }
    }
    return order;
}

bool Loader::IngestFromCSV(ProjectIO::DBAccessor db, const std::filesystem::path& csvPath, bool hasHeader) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(csvPath, text)) {
        Print(LogWarning, "Path provided to MVD::Loader::IngestFromCSV could not be used to open file.");
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    // Lines with their numbers in the file (from 1). A blank line, such as the piece after the
    // final line break most writers end with, is no row.
    struct Line {
        std::string_view text;
        size_t number = 0;
    };
    std::vector<Line> lines;
    for (size_t start = 0, number = 1;; ++number) {
        const size_t end = text.find('\n', start);
        const std::string_view line =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (number == 1 || !TrimView(line).empty()) lines.push_back({line, number});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<std::string_view> fields;
    std::vector<std::string> headers;
    size_t first = 0;
    if (hasHeader) {
        SplitFields(lines.front().text, fields);
        for (std::string_view name : fields) headers.emplace_back(TrimView(name));
        first = 1;
    } else if (TrimView(lines.front().text).empty() && lines.size() > 1) {
        lines.erase(lines.begin());  // a blank first line is no row either
    }
    const size_t rowCount = lines.size() - first;
    std::vector<ImportColumn> columns;
    // Whether each row was taken; a line with more fields than columns is not.
    std::vector<bool> kept(rowCount, false);
    int32_t accepted = 0;
    if (rowCount > 0) {
        SplitFields(lines[first].text, fields);
        if (fields.size() < 3) {
            NotificationMessage("CSV must contain at least 3 columns, delimited by commas.");
            return false;
        }
        columns.resize(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            ImportColumn& column = columns[i];
            column.decimal = IsDecimalText(TrimView(fields[i]));
            if (i < headers.size()) column.name = headers[i];
            if (column.decimal)
                column.numbers.resize(rowCount);
            else
                column.texts.resize(rowCount);
        }
        for (size_t row = 0; row < rowCount; ++row) {
            SplitFields(TrimView(lines[first + row].text), fields);
            if (fields.size() > columns.size()) continue;  // its row number stays unused
            // A short row is given empty fields (missing values) for its last columns: every
            // kept row has a value in every column, so the columns' values stay row by row.
            for (size_t j = 0; j < columns.size(); ++j) {
                if (!columns[j].Add(row, j < fields.size() ? TrimView(fields[j]) : std::string_view())) {
                    Print(LogError, "Line %zu, column %zu of %s: the number does not fit; nothing was imported.",
                          lines[first + row].number, j + 1, csvPath.string().c_str());
                    return false;
                }
            }
            kept[row] = true;
            ++accepted;
        }
    }

    const std::string name = csvPath.stem().string();
    const std::vector<uint32_t> order = KeyOrder(rowCount);
    RecordBytes record;
    record.Int(static_cast<int32_t>(columns.size()));
    record.Text(name);
    record.Int(static_cast<int32_t>(columns.size()));
    for (const ImportColumn& column : columns) record.Int(column.decimal ? Decimal : Text);
    for (size_t j = 0; j < columns.size(); ++j) {
        const ImportColumn& column = columns[j];
        record.Text(column.name);
        record.Int(accepted);
        for (uint32_t row : order) {
            if (!kept[row]) continue;
            if (column.decimal)
                record.Float(column.numbers[row]);
            else
                record.Text(column.texts[row]);
        }
        record.Float(column.max);
        record.Float(column.min);
        record.Int(static_cast<int32_t>(column.categories.size()));
        for (const auto& [category, repeats] : column.categories) {
            record.Text(category);
            record.Int(repeats);
        }
    }
    const std::string fullKey = ProjectIO::ExperimentKey(db, k_dataPrefix + name);
    if (fullKey.empty() || !db.Put(fullKey, record.Bytes())) return false;
    WriteIntToDB(db, k_countKey, accepted);
    return true;
}

}  // namespace MVD
