/*
 * Moves tables between CSV text, typed columns in memory and one binary database record. The
 * import picks each column's type from the first data row, fills the columns under row-number
 * keys, and stores the encoded table under the experiment's key; loading builds the same key and
 * decodes the bytes. EncodeRecord and DecodeRecord must agree on the field order: column count,
 * table name, type list, then one block per column. An empty string from the encoder and an empty
 * table from the loader both signal failure.
 */
#include "foundation/multivariatedata/mvdloader.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/annotationrecords.h"

namespace MVD {

namespace {

constexpr const char* k_dataPrefix = "multivariateData::";
constexpr const char* k_countKey = "mvdCount";

}  // namespace

std::string Loader::EncodeRecord(const DataSet& data) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    bool ok = KZ::Detail::WriteCount(file, data.columns.size()) && KZ::Write(file, data.name) && KZ::Write(file, data.types);
    // Stops at the first column that fails to write; a partial record is never returned.
    for (size_t i = 0; ok && i < data.columns.size(); ++i) ok = data.columns[i]->Write(file);
    if (!ok) return {};
    return std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

bool Loader::DecodeRecord(const std::string& bytes, DataSet& data) {
    // The caller's table is emptied first and filled only after the whole record has been read, so
    // a failed decode never leaves half a table.
    data = DataSet();
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    int32_t count = 0;
    DataSet read;
    // A column block holds at least its name's length, a value count, the bounds and a
    // category count.
    if (!KZ::Detail::ReadCount(file, count, 20) || !KZ::Read(file, read.name) || !KZ::Read(file, read.types) ||
        read.types.size() != size_t(count))
        return false;
    // The type list decides which column class reads each block, so it must be in the same order
    // as the blocks.
    for (int32_t type : read.types) {
        std::shared_ptr<Column> column = MakeColumn(type);
        if (!column->Read(file)) return false;
        read.columns.push_back(std::move(column));
    }
    // Left-over bytes mean that the layout did not match, so the record is rejected.
    if (file.Tell() != file.GetSize()) return false;
    data = std::move(read);
    return true;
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
    std::vector<std::shared_ptr<Column>> columns;
    int32_t accepted = 0;
    if (!lines.empty()) {
        const std::vector<std::string> first = ProjectIO::SplitKeepEmpty(lines.front(), ",");
        if (first.size() < 3) {
            NotificationMessage("CSV must contain at least 3 columns, delimited by commas.");
            return false;
        }
        for (size_t i = 0; i < first.size(); ++i) {
            // Only the first data row is looked at, and Integer is never chosen: "12" and "-.5"
            // give Decimal, while "1e5", "5." and an empty field give Text.
            std::shared_ptr<Column> column = MakeColumn(IsDecimalText(ProjectIO::Trim(first[i])) ? Decimal : Text);
            if (i < headers.size()) column->SetName(headers[i]);
            columns.push_back(std::move(column));
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> fields = ProjectIO::SplitKeepEmpty(ProjectIO::Trim(lines[i]), ",");
            // Only longer rows are skipped; a shorter one is accepted and leaves its last columns
            // without this key.
            if (fields.size() > columns.size()) continue;  // its row number stays unused
            const std::string key = std::to_string(i);
            for (size_t j = 0; j < fields.size(); ++j) {
                // Everything is still in memory here, so giving up leaves the database as it was.
                if (!columns[j]->AddValue(key, ProjectIO::Trim(fields[j]))) {
                    Print(LogError, "Line %zu, column %zu of %s: the number does not fit; nothing was imported.",
                          i + firstLineNumber, j + 1, csvPath.string().c_str());
                    return false;
                }
            }
            ++accepted;
        }
    }
    // The stem becomes part of the record key, so files with the same stem in different folders
    // share one record.
    const DataSet data(csvPath.stem().string(), std::move(columns));
    const std::string record = EncodeRecord(data);
    if (record.empty()) return false;
    const std::string fullKey = ProjectIO::ExperimentKey(db, k_dataPrefix + data.name);
    if (fullKey.empty() || !db.Put(fullKey, record)) return false;
    // Written only after the table itself is stored. The key carries no table name.
    WriteIntToDB(db, k_countKey, accepted);
    return true;
}

DataSet Loader::LoadFromDB(const ProjectIO::DBAccessor& db, const std::string& name) {
    const std::string fullKey = ProjectIO::ExperimentKey(db, k_dataPrefix + name);
    std::string bytes;
    // A missing record gives the empty table without a message; only a damaged one is logged.
    if (fullKey.empty() || !db.Get(fullKey, bytes)) return DataSet();
    DataSet data;
    if (!DecodeRecord(bytes, data)) {
        Print(LogWarning, "The multivariate data record %s (%zu bytes) is damaged; it loads as the empty table.",
              fullKey.c_str(), bytes.size());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return DataSet();
    }
    return data;
}

ProjectIO::MultivariateDataFormats Loader::FileFormats() {
    ProjectIO::MultivariateDataFormats formats;
    // Imports through this table always treat the first line as column names.
    formats.ingestCSV = [](ProjectIO::DBAccessor db, const ProjectIO::AnnotationFileRequest& request) {
        return IngestFromCSV(std::move(db), request.Path(0), true);
    };
    return formats;
}

}  // namespace MVD
