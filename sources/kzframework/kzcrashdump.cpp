#include "kzframework/kzcrashdump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "kzframework/kzassert.h"

namespace {

constexpr int k_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int k_signalCount = sizeof(k_signals) / sizeof(k_signals[0]);

std::atomic<CrashDump*> s_active{nullptr};
struct sigaction s_previous[k_signalCount];
std::atomic<bool> s_handling{false};

void RestorePrevious() {
    for (int i = 0; i < k_signalCount; ++i) sigaction(k_signals[i], &s_previous[i], nullptr);
}

void OnFatalSignal(int signal) {
    CrashDump* dump = s_active.load();
    // A second fault while the first is handled goes straight to the previous handler.
    if (dump && !s_handling.exchange(true)) dump->HandleFatalSignal(signal);
    RestorePrevious();
    raise(signal);
}

// Letters, digits, '.', '-' and '_' only: the build texts become part of a file name.
std::string FileNamePart(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        out += plain ? c : '_';
    }
    return out.substr(0, 64);
}

}  // namespace

CrashDump::CrashDump() {
    CrashDump* expected = nullptr;
    if (!s_active.compare_exchange_strong(expected, this)) {
        QVWARN("A crash handler is already installed; this one stays inactive");
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < k_signalCount; ++i) sigaction(k_signals[i], &action, &s_previous[i]);
    m_installed = true;
}

CrashDump::~CrashDump() {
    if (!m_installed) return;
    RestorePrevious();
    s_active.store(nullptr);
}

void CrashDump::SetPathForSavingCrashDumps(const std::string& folder) {
    m_folder = folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) Print(LogWarning, "Crash dump folder %s can not be created: %s", folder.c_str(), error.message().c_str());
}

void CrashDump::SetBuildNumber(const std::string& build, const std::string& revision) {
    m_build = build;
    m_revision = revision;
}

void CrashDump::AddPostMortem(std::function<void()> action) { m_postMortems.push_back(std::move(action)); }

std::string CrashDump::WriteDump(int signal) const {
    if (m_folder.empty()) return std::string();
    char stamp[32];
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    const std::string path = m_folder + "/Qvistor_" + FileNamePart(m_build) + "_" + FileNamePart(m_revision) + "_" +
                             stamp + "_" + std::to_string(getpid()) + ".dmp";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return std::string();
    char header[512];
    const int length = snprintf(header, sizeof(header), "signal %d (%s)\nbuild %s\nrevision %s\nstack:\n", signal,
                                strsignal(signal), m_build.c_str(), m_revision.c_str());
    bool ok = length > 0 && write(fd, header, size_t(length)) == length;
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    ok = close(fd) == 0 && ok;
    return ok ? path : std::string();
}

void CrashDump::HandleFatalSignal(int signal) {
    WriteDump(signal);
    for (auto& action : m_postMortems) action();
}
