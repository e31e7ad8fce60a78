/*
 * Turns a filter text into file types, asks the platform's dialog handler for a path and keeps the
 * answer only if it passes a check on disk. In Show, ParseFilter fills the request, the handler
 * writes its choice into a local string, and PathAcceptable decides what ends up in m_accepted and
 * m_path. ChooseProjectJsonFile runs one open dialog this way and passes the path on.
 */
#include "kzframework/kzfiledialog.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kzframework/kzassert.h"
#include "platform/dialogs.h"

namespace {

// "a|b|c|d|" -> {(a, b), (c, d)}; a description without a pattern ends the list, as the
// NUL-separated list of the system dialog would.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
    std::string text = filter;
    // At a capacity of 2048, a text of 2046 characters is kept whole and one of 2047 loses its
    // last.
    if (text.size() > FileDialog::k_filterCapacity - 2) {
        Print(LogWarning, "File dialog filter of %zu characters cut to %zu", text.size(), FileDialog::k_filterCapacity - 2);
        text.resize(FileDialog::k_filterCapacity - 2);
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            if (start < text.size()) parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> types;
    // An odd part at the end is dropped: "a|b|c" gives only (a, b).
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() || parts[i + 1].empty()) break;
        types.emplace_back(parts[i], parts[i + 1]);
    }
    return types;
}

bool PathAcceptable(const std::string& path, bool save) {
    if (path.empty() || path.size() >= FileDialog::k_filterCapacity) return false;
    std::error_code error;
    const std::filesystem::path chosen(path);
    // With an error_code these queries answer false for a path that cannot be examined, where the
    // plain forms would throw.
    if (!save) return std::filesystem::is_regular_file(chosen, error);
    const std::filesystem::path folder = chosen.parent_path();
    // A bare name such as "x.json" has no parent and needs no folder check; "dir/" has no file
    // name and is refused.
    return !chosen.filename().empty() && (folder.empty() || std::filesystem::is_directory(folder, error));
}

}  // namespace

void FileDialog::Show(const std::string& filter, bool save) {
    Platform::DialogRequest request;
    request.kind = save ? Platform::DialogKind::SaveFile : Platform::DialogKind::OpenFile;
    request.title = save ? "Save dialog" : "Open dialog";
    request.fileTypes = ParseFilter(filter);
    request.fileTypeIndex = 1;
    std::string chosen;
    request.chosenPath = &chosen;
    const int answer = Platform::ShowDialog(request);
    m_accepted = answer == 1 && PathAcceptable(chosen, save);
    if (answer == 1 && !m_accepted)
        Print(LogWarning, "The file dialog's answer is not %s", save ? "a path in an existing folder" : "an existing file");
    m_path = m_accepted ? chosen : std::string();
}

bool ChooseProjectJsonFile(std::string& path) {
    FileDialog dialog;
    dialog.Show("Project file (*.json)|*.json|", false);
    if (!dialog.IsAccepted()) return false;
    path = dialog.GetPath();
    printf("Opening file: %s\n", path.c_str());
    fflush(stdout);
    return true;
}
