#include "debugprofiler/logbuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kzframework/kzcrashdump.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"

LogBuffer& LogBuffer::Instance() {
    static LogBuffer* s_instance = new LogBuffer();  // never destroyed: logging may outlive statics
    return *s_instance;
}

void LogBuffer::AddLog(const char* format, va_list args) {
    if (!format) return;
    // Formatted once into the stack for the usual short line; a longer one is formatted again
    // into a buffer of its size.
    char stackText[512];
    std::string longText;
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(stackText, sizeof(stackText), format, copy);
    va_end(copy);
    if (length <= 0) return;
    const char* text = stackText;
    if (static_cast<size_t>(length) >= sizeof(stackText)) {
        longText.resize(static_cast<size_t>(length));
        vsnprintf(longText.data(), longText.size() + 1, format, args);
        text = longText.data();
    }
    const size_t size = static_cast<size_t>(length);
    // The line feeds are found before the lock is taken.
    int32_t feeds[32];
    size_t feedCount = 0;
    std::vector<int32_t> moreFeeds;
    for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '\n', text + size - at))); ++at) {
        const int32_t offset = static_cast<int32_t>(at - text);
        if (feedCount < 32)
            feeds[feedCount++] = offset;
        else
            moreFeeds.push_back(offset);
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t start = static_cast<int32_t>(m_text.size());
    m_text.append(text, size);
    for (size_t i = 0; i < feedCount; ++i) m_lineEnds.push_back(start + feeds[i]);
    for (int32_t offset : moreFeeds) m_lineEnds.push_back(start + offset);
    m_scrollToBottom = true;
    if (m_text.size() > m_capacity) TrimLocked();
}

void LogBuffer::TrimLocked() {
    // Down to seven eighths of the capacity, so that a full buffer trims once in a while and
    // not at every line.
    const size_t target = m_capacity - m_capacity / 8;
    const size_t excess = m_text.size() - std::min(m_text.size(), target);
    // The first line end at or past the excess: everything up to and with it goes.
    auto cut = std::lower_bound(m_lineEnds.begin(), m_lineEnds.end(), static_cast<int32_t>(excess) - 1);
    size_t drop;
    if (cut != m_lineEnds.end() && static_cast<size_t>(*cut) + 1 <= m_text.size() - 1) {
        drop = static_cast<size_t>(*cut) + 1;
        ++cut;
    } else {
        // One line longer than the buffer: its oldest part goes.
        drop = excess;
        cut = std::upper_bound(m_lineEnds.begin(), m_lineEnds.end(), static_cast<int32_t>(drop) - 1);
    }
    m_text.erase(0, drop);
    m_lineEnds.erase(m_lineEnds.begin(), cut);
    for (int32_t& end : m_lineEnds) end -= static_cast<int32_t>(drop);
}

void LogBuffer::SetCapacity(size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Offsets are 32-bit: a gigabyte at most.
    m_capacity = std::min(std::max(bytes, k_minimumCapacity), size_t(1) << 30);
    if (m_text.size() > m_capacity) TrimLocked();
}

size_t LogBuffer::GetCapacity() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_capacity;
}

void LogBuffer::SetFilter(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filter.Set(text);
}

std::string LogBuffer::FilteredText(const std::string& filter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    LogFilter lines;
    lines.Set(filter);
    std::vector<std::pair<uint32_t, uint32_t>> passing;
    lines.Filter(m_text.data(), m_text.size(), m_lineEnds, passing);
    std::string out;
    for (const auto& [begin, end] : passing) {
        if (begin == end && end == m_text.size()) continue;  // the empty tail after the last line feed
        out.append(m_text, begin, end - begin);
        out += '\n';
    }
    return out;
}

void LogBuffer::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.clear();
    m_lineEnds.clear();
}

bool LogBuffer::WriteScrambled(KZ::FileHandle file) {
    std::string text = GetText();
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Log);
    KZ::Scramble(text.data(), text.size(), key.c_str());
    file.Seek(0);
    return file.Write(text.data(), text.size());
}

namespace {
char s_crashKey[256];
}  // namespace

void LogBuffer::PrepareCrashWrite() {
    const std::string key = KZ::Keys::Get(KZ::Keys::Id::Log);
    const size_t length = std::min(key.size(), sizeof(s_crashKey) - 1);
    memcpy(s_crashKey, key.data(), length);
    s_crashKey[length] = '\0';
}

bool LogBuffer::WriteScrambledForCrash(int descriptor) {
    const bool locked = m_mutex.try_lock();
    const char* text = m_text.data();
    const size_t size = m_text.size();
    KZ::ScrambleStream stream(s_crashKey);
    char chunk[4096];
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        const size_t piece = std::min(sizeof(chunk), size - done);
        memcpy(chunk, text + done, piece);
        stream.Apply(chunk, piece);
        for (size_t sent = 0; ok && sent < piece;) {
            const ssize_t written = write(descriptor, chunk + sent, piece - sent);
            if (written < 0 && errno == EINTR) continue;
            ok = written > 0;
            if (ok) sent += size_t(written);
        }
        done += piece;
    }
    if (locked) m_mutex.unlock();
    return ok;
}

std::string LogBuffer::GetText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

std::vector<int32_t> LogBuffer::GetLineEnds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lineEnds;
}

void LogBufferSink(const char* format, va_list args) { LogBuffer::Instance().AddLog(format, args); }

void InstallLogBufferSink() {
    // A host that installed its own sink keeps it (also one installed meanwhile on another
    // thread).
    LoggingFuncType none = nullptr;
    LoggingFunc.compare_exchange_strong(none, &LogBufferSink);
    CrashDump::SetLogWriter([](int descriptor) { return LogBuffer::Instance().WriteScrambledForCrash(descriptor); },
                            &LogBuffer::PrepareCrashWrite);
}
