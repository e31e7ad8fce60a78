#pragma once
// The teleprompter's texts: "scripts" below the program-data folder, their order in
// "scripts/ScriptRecords.bin". Each text is the file "scripts/NAME.txt" holding it in the
// string form (a 32-bit little-endian length, then the bytes), written through a temporary
// file and readable by every user.
#include <cstdint>
#include <string>

#include "datalibraries/scriptlibrary.h"

class TeleprompterScriptLibrary : public ScriptLibrary {
public:
    static constexpr const char* k_folderName = "scripts";
    static constexpr const char* k_recordsName = "ScriptRecords.bin";
    // A text file is read whole, so none larger is read; the text it holds is its 4-byte
    // length smaller, and no longer text is written.
    static constexpr uint64_t k_maxFileBytes = uint64_t(64) << 20;
    static constexpr uint64_t k_maxTextBytes = k_maxFileBytes - 4;

    TeleprompterScriptLibrary();

    // Writes the text and records the script. False, with nothing written, for a name that
    // is taken or cannot stand in a file name, a text longer than k_maxTextBytes, or when
    // the file cannot be written.
    bool CreateScript(const std::string& name, const char* text);
    // The text of "scripts/NAME.txt"; empty when it is missing or damaged (logged).
    std::string GetScript(const std::string& name) const;
    // Renames the record and its file; the script keeps its place. False, with nothing
    // changed, for an unknown old name, a taken or unusable new name, or a failed rename.
    bool RenameScript(const std::string& oldName, const std::string& newName);
    // Rewrites the text of a recorded script; false (nothing changed) otherwise.
    bool ReplaceScriptText(const std::string& name, const char* text);

private:
    bool WriteText(const std::string& name, const char* text);
};
