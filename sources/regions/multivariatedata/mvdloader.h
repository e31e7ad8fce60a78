#pragma once
// Multivariate tables in the project database: the CSV import and the data-set records
// ("multivariateData::" + the table's name) it writes and the project reads back.
#include <filesystem>
#include <string>
#include <vector>

#include "regions/multivariatedata/mvddataset.h"
#include "projectfileio/annotationservices.h"
#include "projectfileio/dbaccessor.h"

namespace MVD {

class Loader {
public:
    // Imports the table into "multivariateData::" + the file's stem and "mvdCount". False
    // when the file does not open, has fewer than three columns or holds a number that
    // does not fit; nothing is written then.
    static bool IngestFromCSV(ProjectIO::DBAccessor db, const std::filesystem::path& csvPath, bool hasHeader);
    // The table stored under the name in the current experiment; the empty table when
    // there is none, or when its record is damaged (reported as a warning).
    static DataSet LoadFromDB(const ProjectIO::DBAccessor& db, const std::string& name);
    // The record's bytes of a table, and a table from such bytes (false when they are
    // damaged: a count past the end, lengths that disagree, a number that is not finite,
    // bytes left over; `data` is then the empty table).
    static std::string EncodeRecord(const DataSet& data);
    static bool DecodeRecord(const std::string& bytes, DataSet& data);
    // The numbers 0 .. count - 1 in the byte order of their decimal texts: 0, 1, 10, 11, 2, ...
    static std::vector<uint32_t> KeyOrder(size_t count);
    // The CSV import as the project store's table holds it (with a header line).
    static ProjectIO::MultivariateDataFormats FileFormats();
};

}  // namespace MVD
