#pragma once
// The in-memory copy of the engine's log: the log sink until a host installs its own,
// shown by the profiler and written, scrambled, beside a crash dump.
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "debugprofiler/logfilter.h"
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

    // The most bytes the buffer keeps (the setting "logBufferBytes"); beyond it the oldest
    // whole lines go first. At least k_minimumCapacity.
    void SetCapacity(size_t bytes);
    size_t GetCapacity() const;
    static constexpr size_t k_minimumCapacity = 4096;
    static constexpr size_t k_defaultCapacity = size_t(16) << 20;

    // The "Logs" window's filter text and the lines it lets through.
    void SetFilter(const std::string& text);
    // Under the lock, with the lines that pass the filter (all lines without one) as
    // [begin, end) offsets of `text`; `scrollToBottom` is consumed.
    struct View {
        const char* text = nullptr;
        size_t size = 0;
        bool filtered = false;
        const std::vector<std::pair<uint32_t, uint32_t>>* lines = nullptr;
        bool scrollToBottom = false;
    };
    template <class Visitor>
    void Visit(Visitor&& visitor) {
        std::lock_guard<std::mutex> lock(m_mutex);
        View view;
        view.text = m_text.c_str();
        view.size = m_text.size();
        view.filtered = m_filter.IsActive();
        if (view.filtered) {
            m_filter.Filter(m_text.data(), m_text.size(), m_lineEnds, m_passing);
            view.lines = &m_passing;
        }
        view.scrollToBottom = m_scrollToBottom;
        m_scrollToBottom = false;
        visitor(view);
    }
    // The lines that pass `filter`, as text (each line with its line feed). Tests and tools.
    std::string FilteredText(const std::string& filter);

private:
    LogBuffer() = default;
    void TrimLocked();

    mutable std::mutex m_mutex;
    std::string m_text;
    LogFilter m_filter;
    std::vector<int32_t> m_lineEnds;
    std::vector<std::pair<uint32_t, uint32_t>> m_passing;
    size_t m_capacity = k_defaultCapacity;
    bool m_scrollToBottom = false;
};

// The initial log sink: appends to LogBuffer::Instance().
void LogBufferSink(const char* format, va_list args);
// Every log line then lands in the in-memory log (unless a sink is installed already), and the
// crash handler writes that log beside its dumps. The application calls it at start.
void InstallLogBufferSink();
inline void LogToBuffer(const char* format, va_list args) { LogBufferSink(format, args); }
