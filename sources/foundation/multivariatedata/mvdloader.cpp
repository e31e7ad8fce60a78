#include "foundation/multivariatedata/mvdloader.h"

#include <limits>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/annotationrecords.h"
#include "projectfileio/annotationservices.h"

namespace MVD {

namespace {

constexpr const char* k_dataPrefix = "multivariateData::";
constexpr const char* k_countKey = "mvdCount";
constexpr float k_missingDecimal = -3.4028235e38f;

class DecimalColumn : public Column {
public:
    int32_t GetType() const override { return Decimal; }
    size_t Size() const override { return m_values.size(); }
    bool AddValue(const std::string& key, const std::string& text) override {
        if (text.empty() || !IsDecimalText(text)) {
            m_values[key] = k_missingDecimal;
            return true;
        }
        float value = 0.0f;
        if (!ProjectIO::ParseFloat(text, value)) return false;  // beyond the float range
        m_max = std::max(m_max, value);
        m_min = std::min(m_min, value);
        m_values[key] = value;
        return true;
    }
    void Clear() override {
        Column::Clear();
        m_values.clear();
    }
    bool WriteValues(const KZ::FileHandle& file) const override {
        if (!KZ::Detail::WriteCount(file, m_values.size())) return false;
        for (const auto& entry : m_values)
            if (!KZ::Write(file, entry.second)) return false;
        return true;
    }

private:
    std::map<std::string, float> m_values;
};

class TextColumn : public Column {
public:
    int32_t GetType() const override { return Text; }
    size_t Size() const override { return m_values.size(); }
    bool AddValue(const std::string& key, const std::string& text) override {
        m_values[key] = text;
        auto [it, created] = m_categories.try_emplace(text, 0);
        if (!created) ++it->second;
        m_max = static_cast<float>(m_categories.size()) - 1.0f;
        m_min = 0.0f;
        return true;
    }
    void Clear() override {
        Column::Clear();
        m_values.clear();
    }
    bool WriteValues(const KZ::FileHandle& file) const override {
        if (!KZ::Detail::WriteCount(file, m_values.size())) return false;
        for (const auto& entry : m_values)
            if (!KZ::Write(file, entry.second)) return false;
        return true;
    }

private:
    std::map<std::string, std::string> m_values;
};

bool WriteDataSet(const KZ::FileHandle& file, const DataSet& data) {
    if (!KZ::Detail::WriteCount(file, data.columns.size()) || !KZ::Write(file, data.name) || !KZ::Write(file, data.types))
        return false;
    for (const auto& column : data.columns) {
        if (!KZ::Write(file, column->GetName()) || !column->WriteValues(file)) return false;
        // The record holds the raw bounds, as they stand for an empty column too.
        const float max = column->Size() ? column->GetMax() : -3.4028235e38f;
        const float min = column->Size() ? column->GetMin() : 3.4028235e38f;
        if (!KZ::Write(file, max) || !KZ::Write(file, min) || !KZ::Write(file, column->GetCategories())) return false;
    }
    return true;
}

}  // namespace

void Column::Clear() {
    m_max = -3.4028235e38f;
    m_min = 3.4028235e38f;
    m_categories.clear();
}

bool IsDecimalText(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digitsBefore = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digitsBefore;
    if (i == text.size()) return digitsBefore > 0;
    if (text[i] != '.') return false;
    ++i;
    size_t digitsAfter = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digitsAfter;
    return i == text.size() && digitsAfter > 0;
}

bool Loader::IngestFromCSV(ProjectIO::DBAccessor db, const std::filesystem::path& csvPath, bool hasHeader) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(csvPath, text)) {
        Print(LogWarning, "Path provided to MVD::Loader::IngestFromCSV could not be used to open file.");
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    std::vector<std::string> lines = ProjectIO::SplitKeepEmpty(text, "\n");
    std::vector<std::string> headers;
    size_t firstLineNumber = 1;
    if (hasHeader) {
        for (const std::string& name : ProjectIO::SplitKeepEmpty(lines.front(), ",")) headers.push_back(ProjectIO::Trim(name));
        lines.erase(lines.begin());
        firstLineNumber = 2;
    }
    DataSet data;
    data.name = csvPath.stem().string();
    int32_t accepted = 0;
    if (!lines.empty()) {
        const std::vector<std::string> first = ProjectIO::SplitKeepEmpty(lines.front(), ",");
        if (first.size() < 3) {
            NotificationMessage("CSV must contain at least 3 columns, delimited by commas.");
            return false;
        }
        for (size_t i = 0; i < first.size(); ++i) {
            std::shared_ptr<Column> column;
            if (IsDecimalText(ProjectIO::Trim(first[i])))
                column = std::make_shared<DecimalColumn>();
            else
                column = std::make_shared<TextColumn>();
            if (i < headers.size()) column->SetName(headers[i]);
            data.columns.push_back(column);
            data.types.push_back(column->GetType());
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> fields = ProjectIO::SplitKeepEmpty(ProjectIO::Trim(lines[i]), ",");
            if (fields.size() > data.columns.size()) continue;  // its row number stays unused
            for (size_t j = 0; j < fields.size(); ++j) {
                if (!data.columns[j]->AddValue(std::to_string(i), ProjectIO::Trim(fields[j]))) {
                    Print(LogError, "Line %zu, column %zu of %s: the number does not fit; nothing was imported.",
                          i + firstLineNumber, j + 1, csvPath.string().c_str());
                    return false;
                }
            }
            ++accepted;
        }
    }
    KZ::FileHandle record(std::make_shared<KZ::MemoryFileAppenable>(), {});
    if (!WriteDataSet(record, data)) return false;
    db.Put(ProjectIO::ExperimentKey(db, k_dataPrefix + data.name),
           std::string(static_cast<const char*>(record.GetPointerConst()), record.GetSize()));
    WriteIntToDB(db, k_countKey, accepted);
    return true;
}

ProjectIO::MultivariateDataFormats Loader::FileFormats() {
    ProjectIO::MultivariateDataFormats formats;
    formats.ingestCSV = [](ProjectIO::DBAccessor db, const ProjectIO::AnnotationFileRequest& request) {
        return IngestFromCSV(std::move(db), request.Path(0), true);
    };
    return formats;
}

}  // namespace MVD
