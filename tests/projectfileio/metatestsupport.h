#pragma once
// A project's metadata half over a scratch database, for the metadata-operation tests.
#include <filesystem>
#include <string>

#include "dbtestsupport.h"
#include "projectfileio/projectmeta.h"

namespace QvTest {

class MetaProject : public ProjectIO::ProjectMeta {
public:
    explicit MetaProject(const std::filesystem::path& folder) {
        m_dbAccessor.SetPath(folder.wstring());
        m_opened = m_dbAccessor.Open({true, true}) && m_dbAccessor.AddDirectory("default");
    }
    std::string GetProjectName() override { return "test"; }
    ProjectIO::DBAccessor& Db() { return m_dbAccessor; }
    bool Opened() const { return m_opened; }
    // The stored bytes, empty when absent.
    std::string Stored(const std::string& fullKey) {
        std::string value;
        m_dbAccessor.Get(fullKey, value);
        return value;
    }
    bool Has(const std::string& fullKey) {
        std::string value;
        return m_dbAccessor.Get(fullKey, value);
    }

private:
    bool m_opened = false;
};

}  // namespace QvTest
