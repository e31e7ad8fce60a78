#include "debugprofiler/logbuffer.h"

#include <cstdio>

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

std::string LogBuffer::GetText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

std::vector<int32_t> LogBuffer::GetLineEnds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lineEnds;
}

void LogBufferSink(const char* format, va_list args) { LogBuffer::Instance().AddLog(format, args); }

namespace {
// Until a host installs its own sink, every line lands in the in-memory log.
struct InstallLogBufferSink {
    InstallLogBufferSink() {
        if (!LoggingFunc) LoggingFunc = LogBufferSink;
    }
} s_installLogBufferSink;
}  // namespace
