/*
 * Turns a fatal signal or std::terminate into two files and a message on standard output, then
 * lets the process die by the signal's default action. Ordinary code prepares the static state
 * ahead of time: the setters copy texts into fixed buffers, and installing a handler set caches
 * the UTC offset, readies the log writer and warms up backtrace. OnFatalSignal and OnTerminate
 * share one flag that admits a single crash to CrashRoutine. That routine builds s_baseName first,
 * because the file writers and the message all read it. DumpLog reuses the log step without a
 * crash.
 */
#include "kzframework/kzcrashdump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>

namespace {

constexpr int k_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int k_signalCount = sizeof(k_signals) / sizeof(k_signals[0]);
constexpr size_t k_nameCapacity = 520;

// Fixed-size text built without allocating: the crash path uses only these.
template <size_t N>
struct FixedText {
    char text[N] = {};
    size_t length = 0;

    void Clear() {
        length = 0;
        text[0] = '\0';
    }
    // A null part adds nothing, and text that does not fit is cut silently. One byte stays
    // reserved for the terminator, so N = 128 holds 127 characters.
    void Add(const char* part) {
        for (; part && *part && length + 1 < N; ++part) text[length++] = *part;
        text[length] = '\0';
    }
    // Digits come out lowest first and are copied back in reverse, after zero padding up to
    // `width`: 7 with width 2 gives "07". The do-while makes 0 print one digit, and 24 places
    // suffice for the 20 decimal digits of the largest value.
    void AddNumber(uint64_t value, int width = 0, unsigned base = 10) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && count < 24);
        while (count < width && count < 24) digits[count++] = '0';
        while (count > 0 && length + 1 < N) text[length++] = digits[--count];
        text[length] = '\0';
    }
    void AddSigned(int64_t value) {
        if (value < 0) {
            Add("-");
            // Negating in unsigned arithmetic also works for the lowest int64_t, which has no
            // positive counterpart.
            AddNumber(uint64_t(0) - uint64_t(value));
        } else {
            AddNumber(uint64_t(value));
        }
    }
    void AddHex(uint64_t value) {
        Add("0x");
        AddNumber(value, 16, 16);
    }
};

// Process-wide state. The texts are copied into fixed buffers when set, so the crash path
// reads plain memory.
FixedText<k_nameCapacity> s_folder;
FixedText<128> s_build;
FixedText<128> s_revision;
FixedText<k_nameCapacity> s_baseName;
std::function<void()>* s_postMortem = nullptr;  // never freed: it must outlive every handler
std::atomic<CrashDump::LogWriter> s_logWriter{nullptr};
std::atomic<CrashDump::LogWriterPrepare> s_logPrepare{nullptr};

void PrepareLogWriter() {
    if (const CrashDump::LogWriterPrepare prepare = s_logPrepare.load()) prepare();
}
std::atomic<long> s_utcOffset{0};  // seconds east of UTC, refreshed outside the crash path
std::atomic<int> s_installations{0};
// Set by the first crash and not cleared again, so the crash routine runs at most once per
// process.
std::atomic<bool> s_handling{false};
std::atomic<unsigned> s_timeout{CrashDump::k_postMortemSeconds};

// If the conversion fails, the offset cached earlier stays in force.
void RefreshUtcOffset() {
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local)) s_utcOffset.store(local.tm_gmtoff);
}

// Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    // Counts from 0000-03-01 instead, so that a leap day is the last day of its year. Day 0
    // becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, mp 10, which
    // gives 1970-01-01.
    days += 719468;
    // An era is 400 years or 146097 days. The adjustment for negative days makes the division
    // round down instead of towards zero.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

void FormatInto(FixedText<k_nameCapacity>& out, const char* folder, int year, int month, int day, int hour, int minute,
                const char* build, const char* revision) {
    out.Clear();
    out.Add(folder);
    out.Add("/");
    out.AddNumber(uint64_t(year), 4);
    out.Add("-");
    out.AddNumber(uint64_t(month), 2);
    out.Add("-");
    out.AddNumber(uint64_t(day), 2);
    out.Add("-(");
    out.AddNumber(uint64_t(hour), 2);
    out.Add("-");
    out.AddNumber(uint64_t(minute), 2);
    out.Add(")-");
    out.Add(build);
    out.Add("-");
    out.Add(revision);
}

// The base name for now, with the UTC offset cached before the fault (localtime is not
// safe inside a signal handler).
void BuildBaseNameSignalSafe() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = int64_t(now.tv_sec) + s_utcOffset.load();
    int64_t days = local / 86400;
    int64_t seconds = local % 86400;
    // Division truncates towards zero, so a time before 1970 needs a borrow: -3600 gives day 0 and
    // -3600 seconds, corrected to day -1 and 82800, which is 23:00.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    FormatInto(s_baseName, s_folder.text, year, month, day, int(seconds / 3600), int(seconds / 60 % 60), s_build.text,
               s_revision.text);
}

// A single write may take only part of the data, so the loop goes on from where it stopped. An
// interrupted call is retried; a result of 0 counts as failure, which prevents an endless loop.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

template <size_t N>
bool WriteText(int fd, const FixedText<N>& text) {
    return WriteAll(fd, text.text, text.length);
}

// Writes through `body` into "<base><extension>.tmp", then renames it to "<base><extension>",
// so a crash inside the crash path never leaves a half file under the final name.
template <class Body>
bool WriteWholeFile(const char* extension, Body body) {
    // The extra 16 bytes leave room for ".dmp.tmp" even after a base name that fills its own
    // buffer.
    FixedText<k_nameCapacity + 16> final;
    final.Add(s_baseName.text);
    final.Add(extension);
    FixedText<k_nameCapacity + 16> temporary;
    temporary.Add(final.text);
    temporary.Add(".tmp");
    const int fd = open(temporary.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = body(fd);
    // The call stands left of && so that fsync and close run even after the body failed; otherwise
    // the descriptor would leak.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temporary.text, final.text) == 0;
    if (!ok) unlink(temporary.text);
    return ok;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void WriteRegisters(int fd, const void* context) {
#if defined(__x86_64__)
    if (!context) return;
    const auto* uc = static_cast<const ucontext_t*>(context);
    static const struct {
        const char* name;
        int index;
    } k_registers[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                       {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
                       {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                       {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
    // Eighteen lines of at most 28 characters and the heading come to 515, well inside the buffer.
    FixedText<1024> line;
    line.Add("registers:\n");
    for (const auto& reg : k_registers) {
        line.Add("  ");
        line.Add(reg.name);
        line.Add(" ");
        line.AddHex(uint64_t(uc->uc_mcontext.gregs[reg.index]));
        line.Add("\n");
    }
    WriteText(fd, line);
#else
    (void)fd;
    (void)context;
#endif
}

// Failures here are not reported: a record without its memory map still counts as written.
void CopyMemoryMap(int fd) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(maps, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || !WriteAll(fd, chunk, size_t(got))) break;
    }
    close(maps);
}

// The crash record. `info` is null when the fault came without signal information.
bool WriteRecord(int fd, int signal, const siginfo_t* info, const void* context) {
    FixedText<2048> head;
    head.Add("Qvistor crash record 1\nbuild: ");
    head.Add(s_build.text);
    head.Add("\nrevision: ");
    head.Add(s_revision.text);
    head.Add("\npid: ");
    head.AddNumber(uint64_t(getpid()));
    head.Add("\nthread: ");
    // The handler runs on the thread that received the signal, so this names that thread.
    head.AddNumber(uint64_t(syscall(SYS_gettid)));
    head.Add("\n");
    if (info) {
        head.Add("signal: ");
        head.AddNumber(uint64_t(signal));
        head.Add(" (");
        head.Add(SignalName(signal));
        head.Add(")\ncode: ");
        head.AddSigned(info->si_code);
        head.Add("\naddress: ");
        head.AddHex(uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)));
        head.Add("\n");
    } else {
        head.Add("signal: none (terminate)\n");
    }
    bool ok = WriteText(fd, head);
    if (info) WriteRegisters(fd, context);
    // Writing before testing `ok` means a failed earlier section does not suppress the later ones.
    ok = WriteAll(fd, "stack:\n", 7) && ok;
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result.
    backtrace_symbols_fd(frames, count, fd);
    ok = WriteAll(fd, "maps:\n", 6) && ok;
    CopyMemoryMap(fd);
    return ok;
}

bool WriteLogFileSignalSafe() {
    return WriteWholeFile(".txt", [](int fd) {
        // With no writer installed the body succeeds without output, which leaves an empty ".txt"
        // file.
        const CrashDump::LogWriter writer = s_logWriter.load();
        return writer ? writer(fd) : true;
    });
}

void ShowCrashMessage() {
    FixedText<1024> message;
    message.Add("Something went wrong...\n");
    message.Add("Qvistor encountered an error and is about to close.\n\n");
    message.Add("We have saved debugging information for this crash into a file:\n\n");
    message.Add(s_baseName.text);
    message.Add(
        "\n\nPlease send us that file, along with a detailed description of what you did before the crash "
        "occurred.\n\nHaving this information will help us make Qvistor better. Thanks!\n");
    // Goes out through write, not stdio, whose lock the faulting thread might hold.
    WriteText(STDOUT_FILENO, message);
}

// Steps 1 to 6 of the crash routine, then the post-mortem action.
void CrashRoutine(int signal, const siginfo_t* info, const void* context) {
    // Whatever happens from here on (a hanging write, an action that never returns), the
    // process ends: the alarm's default course terminates it.
    ::signal(SIGALRM, SIG_DFL);
    alarm(s_timeout.load());

    BuildBaseNameSignalSafe();
    // Creates only the last folder level; a folder that already exists is fine.
    const bool folderReady = mkdir(s_folder.text, 0755) == 0 || errno == EEXIST;
    if (folderReady && s_folder.length > 0)
        WriteWholeFile(".dmp", [&](int fd) { return WriteRecord(fd, signal, info, context); });
    if (s_folder.length > 0) WriteLogFileSignalSafe();
    ShowCrashMessage();
    // Runs last, when both files have been dealt with, so an action that hangs or faults cannot
    // cost them.
    if (s_postMortem && *s_postMortem) (*s_postMortem)();
}

void EndWithDefault(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // The signal is blocked while its own handler runs; without this, raise would leave it pending
    // and not end the process.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Reached only if raise returns; SIGSEGV, number 11, would then exit with 139.
    _exit(128 + signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    // A fault while the first is handled, or after the last handler went, takes the default
    // course at once.
    if (s_installations.load() > 0 && !s_handling.exchange(true)) CrashRoutine(signal, info, context);
    EndWithDefault(signal);
}

// Null `info` makes the record say "none (terminate)" and leave out the registers. Ending through
// EndWithDefault restores SIGABRT's default first, so OnFatalSignal is not entered for it.
void OnTerminate() {
    if (s_installations.load() > 0 && !s_handling.exchange(true)) CrashRoutine(0, nullptr, nullptr);
    EndWithDefault(SIGABRT);
}

}  // namespace

// One handler set: the constructor saves the dispositions it replaces, and the destructor puts
// them back.
struct CrashDump::Installation {
    struct sigaction previous[k_signalCount];
    std::terminate_handler previousTerminate = nullptr;

    Installation() {
        RefreshUtcOffset();
        PrepareLogWriter();
        // backtrace loads its unwinder on first use, which allocates: do that now.
        void* frames[2];
        backtrace(frames, 2);
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        // SA_ONSTACK lets the handler run after a stack overflow, on threads that have set up an
        // alternate stack.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // Other fatal signals stay deliverable during handling; they find s_handling set and end
        // the process.
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < k_signalCount; ++i) sigaction(k_signals[i], &action, &previous[i]);
        previousTerminate = std::set_terminate(OnTerminate);
        // Counted last: until then, a fault that reaches the new handler with no other set in
        // force takes the default course.
        s_installations.fetch_add(1);
    }
    ~Installation() {
        s_installations.fetch_sub(1);
        for (int i = 0; i < k_signalCount; ++i) sigaction(k_signals[i], &previous[i], nullptr);
        std::set_terminate(previousTerminate);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
};

CrashDump::CrashDump() : m_installation(std::make_shared<Installation>()) {}

CrashDump::~CrashDump() = default;

void CrashDump::SetPathForSavingCrashDumps(const std::string& folder) {
    s_folder.Clear();
    s_folder.Add(folder.c_str());
    RefreshUtcOffset();
}

void CrashDump::SetBuildNumber(const std::string& build, const std::string& revision) {
    s_build.Clear();
    s_build.Add(build.c_str());
    s_revision.Clear();
    s_revision.Add(revision.c_str());
    RefreshUtcOffset();
}

void CrashDump::AddPostMortem(std::function<void()> action) {
    if (!s_postMortem) s_postMortem = new std::function<void()>();
    *s_postMortem = std::move(action);
}

// Zero must not get through, because alarm(0) cancels the alarm instead of arming one.
void CrashDump::SetPostMortemTimeout(unsigned seconds) { s_timeout.store(seconds < 1 ? 1 : seconds); }

// Only stores the pointers; `prepare` first runs at the next installation or DumpLog.
void CrashDump::SetLogWriter(LogWriter writer, LogWriterPrepare prepare) {
    s_logPrepare.store(prepare);
    s_logWriter.store(writer);
}

// Formats into a local buffer, so the name kept for the crash message is untouched. Results are
// cut at 519 characters.
std::string CrashDump::FormatBaseName(const std::string& folder, int year, int month, int day, int hour, int minute,
                                      const std::string& build, const std::string& revision) {
    FixedText<k_nameCapacity> text;
    FormatInto(text, folder.c_str(), year, month, day, hour, minute, build.c_str(), revision.c_str());
    return text.text;
}

std::string CrashDump::BuildBaseName() {
    RefreshUtcOffset();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    FormatInto(s_baseName, s_folder.text, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
               local.tm_min, s_build.text, s_revision.text);
    return s_baseName.text;
}

// BuildBaseName must come before the write, which takes its path from s_baseName. The folder is
// not created here, so a missing one gives false.
bool CrashDump::DumpLog() {
    PrepareLogWriter();
    BuildBaseName();
    return WriteLogFileSignalSafe();
}
