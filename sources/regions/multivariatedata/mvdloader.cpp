/*
 * Turns a multivariate table into one record of bytes and back, and loads tables from the project
 * database by name. A record holds the column count, the table name, the type codes and then one
 * block per column, and both directions must keep that order. Loading goes through the decoder, so
 * a damaged record does not yield a partly filled table.
 */
#include "regions/multivariatedata/mvdloader.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/annotationrecords.h"
#include "regions/multivariatedata/mvdkeys.h"

namespace MVD {

namespace {

using namespace StoreKeys;

}  // namespace

std::string Loader::EncodeRecord(const DataSet& data) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    // DecodeRecord rejects a record whose type list and column count differ, so data.types needs
    // one entry per column here.
    bool ok = KZ::Detail::WriteCount(file, data.columns.size()) && KZ::Write(file, data.name) && KZ::Write(file, data.types);
    for (size_t i = 0; ok && i < data.columns.size(); ++i) ok = data.columns[i]->Write(file);
    if (!ok) return {};
    return std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

bool Loader::DecodeRecord(const std::string& bytes, DataSet& data) {
    data = DataSet();
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    int32_t count = 0;
    DataSet read;
    // A column block holds at least its name's length, a value count, the bounds and a
    // category count.
    if (!KZ::Detail::ReadCount(file, count, 20) || !KZ::Read(file, read.name) || !KZ::Read(file, read.types) ||
        read.types.size() != size_t(count))
        return false;
    for (int32_t type : read.types) {
        // A code other than 0 or 1 gives a text column, while read.types keeps the code as stored:
        // 7 reads a text block and stays 7.
        std::shared_ptr<Column> column = MakeColumn(type);
        if (!column->Read(file)) return false;
        read.columns.push_back(std::move(column));
    }
    if (file.Tell() != file.GetSize()) return false;
    // Reached after every check, so a failed read leaves the caller with the empty table set at
    // the top.
    data = std::move(read);
    return true;
}

DataSet Loader::LoadFromDB(const ProjectIO::DBAccessor& db, const std::string& name) {
    const std::string fullKey = ProjectIO::ExperimentKey(db, k_dataPrefix + name);
    std::string bytes;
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
    formats.ingestCSV = [](ProjectIO::DBAccessor db, const ProjectIO::AnnotationFileRequest& request) {
        return IngestFromCSV(std::move(db), request.Path(0), true);
    };
    return formats;
}

}  // namespace MVD
