#pragma once
// Asks the user for one file through the replaceable dialog handler (Platform::ShowDialog):
// a host answers with the chosen path; without one the answer is "no file".
#include <string>

class FileDialog {
public:
    // `filter` lists description "|" pattern "|" pairs, e.g. "Project file (*.json)|*.json|";
    // the first pair is preselected. Blocks until the handler answers. An open dialog accepts
    // only an existing file, a save dialog only a path in an existing folder.
    void Show(const std::string& filter, bool save);

    std::string GetPath() const { return m_path; }
    bool IsAccepted() const { return m_accepted; }

    // Longest filter text taken; the rest is cut (with a warning).
    static constexpr size_t k_filterCapacity = 2048;

private:
    std::string m_path;
    bool m_accepted = false;
};

// An open dialog for a project description in JSON. When accepted, stores the path,
// prints "Opening file: <path>" and returns true; otherwise leaves `path` alone.
bool ChooseProjectJsonFile(std::string& path);
