/*
 * Implements the shared helpers, three of which replace a process-wide setting while they live:
 * the log sink, the dialog handler or QVISTOR_HOME. Each saves the old value on construction and
 * puts it back on destruction, so nested ones must end in reverse order. Recorded log text sits in
 * one list behind a mutex, because the sink is a plain function with no object to write to. The
 * remaining helpers make scratch folders and read, write or compare files.
 */
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace QvTest {
namespace {

std::mutex s_logMutex;
std::vector<std::string> s_calls;

// Measures first and formats second; a va_list can be walked only once, so the first pass uses a
// copy. For "%d" with 42 the length is 2, and size() + 1 leaves room for the terminator. A
// formatting error gives a negative length and records an empty string.
void RecordingSink(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard<std::mutex> lock(s_logMutex);
    s_calls.push_back(text);
}

}  // namespace

// The list is shared, so starting a second recorder also drops what the first has gathered.
LogRecorder::LogRecorder() : m_previous(LoggingFunc) {
    Clear();
    LoggingFunc = RecordingSink;
}

LogRecorder::~LogRecorder() { LoggingFunc = m_previous; }

std::vector<std::string> LogRecorder::Calls() const {
    std::lock_guard<std::mutex> lock(s_logMutex);
    return s_calls;
}

std::string LogRecorder::Text() const {
    std::string text;
    for (const auto& call : Calls()) text += call;
    return text;
}

void LogRecorder::Clear() {
    std::lock_guard<std::mutex> lock(s_logMutex);
    s_calls.clear();
}

// The handler captures this, so the script must stay at its address until the destructor replaces
// the handler.
DialogScript::DialogScript(std::function<int(const Platform::DialogRequest&)> answer) : m_answer(std::move(answer)) {
    m_previous = Platform::SetDialogHandler([this](const Platform::DialogRequest& request) {
        m_requests.push_back(request);
        return m_answer ? m_answer(request) : Platform::DefaultDialogAnswer(request);
    });
}

DialogScript::~DialogScript() { Platform::SetDialogHandler(m_previous); }

ScratchDir::ScratchDir() {
    static std::atomic<int> s_counter{0};
    const char* home = std::getenv("QVISTOR_HOME");
    std::filesystem::path base = home ? std::filesystem::path(home) : std::filesystem::temp_directory_path() / "qvistor-tests";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id separates programs running at once, the counter separates folders within one.
    // Case "Inst/Suite" "Name/0" in process 4711 gives "Inst_Suite.Name_0.4711.0".
    m_path = base / "scratch" / (name + "." + std::to_string(::getpid()) + "." + std::to_string(s_counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir() {
    std::error_code error;
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(m_path, error);
}

void UseFullWindow() {
    unsetenv("QVISTOR_WINDOW_SIZE");
    unsetenv("QVISTOR_MSAA");
}

// m_dir is built before this body runs, so the scratch folder lies under the previous home.
ScratchHome::ScratchHome() {
    const char* previous = std::getenv("QVISTOR_HOME");
    m_previous = previous ? previous : "";
    setenv("QVISTOR_HOME", m_dir.Path().c_str(), 1);
}

ScratchHome::~ScratchHome() {
    if (m_previous.empty())
        unsetenv("QVISTOR_HOME");
    else
        setenv("QVISTOR_HOME", m_previous.c_str(), 1);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing folder gives an empty map. The status is taken without following links, so a link to a
// folder is listed as a link.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> contents;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        const std::string relative = fs::relative(it->path(), folder, error).string();
        if (fs::is_symlink(status))
            contents[relative] = "link " + fs::read_symlink(it->path(), error).string();
        else if (fs::is_directory(status))
            contents[relative] = "folder";
        else
            contents[relative] = "file " + ReadFileBytes(it->path());
    }
    return contents;
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char byte[4];
    // Unsigned, because a negative char would widen to int and print as ffffffff instead of ff.
    // The buffer holds two digits, the space and the terminator.
    for (unsigned char c : bytes) {
        snprintf(byte, sizeof(byte), "%02x ", c);
        text += byte;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace QvTest
