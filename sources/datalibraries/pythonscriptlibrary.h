#pragma once
// The user's Python scripts: "pythonScripts" below the program-data folder, their order in
// "pythonScripts/PythonScriptRecords.bin". The library records scripts and deletes them; the
// host writes the script files.
#include <string>

#include "datalibraries/scriptlibrary.h"

class PythonScriptLibrary : public ScriptLibrary {
public:
    static constexpr const char* k_folderName = "pythonScripts";
    static constexpr const char* k_recordsName = "PythonScriptRecords.bin";

    PythonScriptLibrary();

    // Appends a record (a name already recorded is recorded again). False, with nothing
    // changed, for a name that cannot stand in a file name: removing it later would reach
    // outside the folder.
    bool AddScript(const std::string& name, const std::string& path);
};
