#pragma once
// Multivariate data: tables of one row per item and one typed column per variable,
// imported from CSV into the project database.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "projectfileio/annotationservices.h"
#include "projectfileio/dbaccessor.h"

namespace MVD {

enum ColumnType : int32_t { Decimal = 0, Integer = 1, Text = 2 };

class Column {
public:
    virtual ~Column() = default;
    std::string GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    virtual int32_t GetType() const = 0;
    // Converts the text; false (nothing stored) when a number is out of the type's range.
    virtual bool AddValue(const std::string& key, const std::string& text) = 0;
    virtual size_t Size() const = 0;
    float GetMax() const { return Size() ? m_max : 0.0f; }
    float GetMin() const { return Size() ? m_min : 0.0f; }
    std::map<std::string, int32_t>& GetCategories() { return m_categories; }
    virtual void Clear();
    // The column block of the data-set record.
    virtual bool WriteValues(const KZ::FileHandle& file) const = 0;

protected:
    std::string m_name;
    float m_max = -3.4028235e38f;
    float m_min = 3.4028235e38f;
    std::map<std::string, int32_t> m_categories;
};

struct DataSet {
    std::vector<std::shared_ptr<Column>> columns;
    std::vector<int32_t> types;
    std::string name;
    bool modified = false;
};

// Whether the text matches ^[-+]?[0-9]*\.?[0-9]+$.
bool IsDecimalText(const std::string& text);

class Loader {
public:
    // Imports the table into "multivariateData::" + the file's stem and "mvdCount". False
    // when the file does not open, has fewer than three columns or holds a number that
    // does not fit; nothing is written then.
    static bool IngestFromCSV(ProjectIO::DBAccessor db, const std::filesystem::path& csvPath, bool hasHeader);
    // The CSV import as the project store's table holds it (with a header line).
    static ProjectIO::MultivariateDataFormats FileFormats();
};

}  // namespace MVD
