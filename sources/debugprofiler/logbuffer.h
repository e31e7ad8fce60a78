#pragma once
// The in-memory copy of the engine's log: the log sink until a host installs its own,
// shown by the profiler and written, scrambled, beside a crash dump.
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"

class LogBuffer {
public:
    static LogBuffer& Instance();

    // Appends the formatted text and records the offset of each line feed in it.
    void AddLog(const char* format, va_list args);
    void Clear();
    // Writes the whole text, scrambled with the log key, from the start of `file`.
    bool WriteScrambled(KZ::FileHandle file);
    // The same bytes to a descriptor, for the crash handler: allocates nothing and never
    // waits for the lock (a writer that holds it, perhaps the faulting thread, is not waited
    // for; the text is then read as it stands). The key is the one PrepareCrashWrite read.
    bool WriteScrambledForCrash(int descriptor);
    static void PrepareCrashWrite();

    std::string GetText() const;
    std::vector<int32_t> GetLineEnds() const;

private:
    LogBuffer() = default;

    mutable std::mutex m_mutex;
    std::string m_text;
    std::vector<int32_t> m_lineEnds;
    bool m_scrollToBottom = false;
};

// The initial log sink: appends to LogBuffer::Instance().
void LogBufferSink(const char* format, va_list args);
// Every log line then lands in the in-memory log (unless a sink is installed already), and the
// crash handler writes that log beside its dumps. The application calls it at start.
void InstallLogBufferSink();
inline void LogToBuffer(const char* format, va_list args) { LogBufferSink(format, args); }
