#pragma once
// Helpers shared by the tests: a recording log sink, scripted dialog answers and
// scratch folders.
#include <cstdarg>
#include <filesystem>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "kzframework/kzassert.h"
#include "platform/dialogs.h"

namespace QvTest {

// Records every sink call while alive; restores the previous sink afterwards.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    std::vector<std::string> Calls() const;
    // All recorded text joined.
    std::string Text() const;
    bool Contains(const std::string& needle) const { return Text().find(needle) != std::string::npos; }
    void Clear();

private:
    LoggingFuncType m_previous;
};

// Answers dialogs with a scripted handler while alive; records every request.
class DialogScript {
public:
    explicit DialogScript(std::function<int(const Platform::DialogRequest&)> answer = {});
    ~DialogScript();
    const std::vector<Platform::DialogRequest>& Requests() const { return m_requests; }

private:
    std::function<int(const Platform::DialogRequest&)> m_answer;
    std::vector<Platform::DialogRequest> m_requests;
    Platform::DialogHandler m_previous;
};

// A fresh empty folder under the build's test home, removed at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A scratch folder that stands in for QVISTOR_HOME while alive, so that tests running in
// parallel never share named locations.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    const std::filesystem::path& Path() const { return m_dir.Path(); }

private:
    ScratchDir m_dir;
    std::string m_previous;
};

// The engine's window at the monitor's size and with its multisampling, whatever the run asked
// for (QVISTOR_WINDOW_SIZE, QVISTOR_MSAA): for tests whose pixels depend on them. Call before
// the engine starts.
void UseFullWindow();

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// Bytes as spaced lower-case hexadecimal pairs ("03 00 61").
std::string Hex(const std::string& bytes);
// Everything under a folder, links not followed: each relative path with its kind and, for
// a file, its bytes. Two calls compare equal when nothing in the folder changed.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder);

}  // namespace QvTest
