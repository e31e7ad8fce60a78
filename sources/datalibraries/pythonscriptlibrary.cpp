/*
 * Supplies the Python folder, records file and extension to ScriptLibrary and appends records to
 * its list.
 */
#include "datalibraries/pythonscriptlibrary.h"

#include "kzframework/kzassert.h"

PythonScriptLibrary::PythonScriptLibrary() : ScriptLibrary(Layout{k_folderName, k_recordsName, ".py", false}) {}

bool PythonScriptLibrary::AddScript(const std::string& name, const std::string& path) {
    if (!ScriptRecords::IsCleanName(name)) {
        QVWARN("\"%s\" cannot be a script name", name.c_str());
        return false;
    }
    if (!EnsureLoaded()) return false;
    ScriptRecord record;
    record.path = path;
    record.name = name;
    m_records.push_back(std::move(record));
    m_isDirty = true;
    if (Save()) return true;
    // Takes the new record back, so the list in memory matches the file that was not rewritten.
    m_records.pop_back();
    return false;
}
