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
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return;
    std::string text(static_cast<size_t>(length), '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);

    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t start = m_text.size();
    m_text += text;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') m_lineEnds.push_back(static_cast<int32_t>(start + i));
    m_scrollToBottom = true;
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
    // A host that installed its own sink keeps it.
    if (!LoggingFunc) LoggingFunc = LogBufferSink;
    CrashDump::SetLogWriter([](int descriptor) { return LogBuffer::Instance().WriteScrambledForCrash(descriptor); },
                            &LogBuffer::PrepareCrashWrite);
}
