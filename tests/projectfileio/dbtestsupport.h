#pragma once
// A metadata database opened in a scratch folder, with byte helpers for its values.
#include <map>
#include <string>

#include "projectfileio/dbaccessor.h"
#include "support/testsupport.h"

namespace QvTest {

class ScratchDatabase {
public:
    ScratchDatabase() {
        m_db.SetPath((m_dir / "db").wstring());
        std::string error;
        m_opened = m_db.Open({true, true}, &error);
        m_error = error;
    }
    ProjectIO::DBAccessor& Db() { return m_db; }
    bool Opened() const { return m_opened; }
    const std::string& Error() const { return m_error; }
    const ScratchDir& Dir() const { return m_dir; }

private:
    ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    bool m_opened = false;
    std::string m_error;
};

// Every key of a database with its value.
inline std::map<std::string, std::string> AllKeys(ProjectIO::DBAccessor& db) {
    std::map<std::string, std::string> keys;
    for (ProjectIO::DBAccessor::Iterator it(db, ""); it.Valid(); it.Next()) keys[it.GetKey()] = it.GetValue().ReadAll();
    return keys;
}

}  // namespace QvTest
