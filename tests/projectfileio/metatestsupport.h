#pragma once
// A project's metadata half over a scratch database, for the metadata-operation tests.
#include <clocale>
#include <filesystem>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>

#include "application/services/projects/annotationformats.h"
#include "dbtestsupport.h"
#include "projectfileio/projectmeta.h"

namespace QvTest {

// The annotation formats and mesh jobs as the running program hands them to its projects.
inline std::shared_ptr<const ProjectIO::AnnotationFormats> EngineFormats() {
    return std::make_shared<const ProjectIO::AnnotationFormats>(EngineAnnotationFormats());
}

class MetaProject : public ProjectIO::ProjectMeta {
public:
    explicit MetaProject(const std::filesystem::path& folder) {
        m_dbAccessor.SetPath(folder.wstring());
        m_opened = m_dbAccessor.Open({true, true}) && m_dbAccessor.AddDirectory("default");
        SetAnnotationFormats(EngineFormats());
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

// Sets both the C library's and the C++ global locale for a scope, then restores them.
// Ok() is false (nothing changed) when the system lacks the locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : m_previousGlobal(std::locale()) {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_previousC = previous ? previous : "C";
        if (!std::setlocale(LC_ALL, name)) return;
        try {
            std::locale::global(std::string(name) == "C" ? std::locale::classic() : std::locale(name));
            m_ok = true;
        } catch (const std::runtime_error&) {
            std::setlocale(LC_ALL, m_previousC.c_str());
        }
    }
    ~ScopedLocale() {
        std::locale::global(m_previousGlobal);
        std::setlocale(LC_ALL, m_previousC.c_str());
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Ok() const { return m_ok; }

private:
    std::locale m_previousGlobal;
    std::string m_previousC;
    bool m_ok = false;
};

}  // namespace QvTest
