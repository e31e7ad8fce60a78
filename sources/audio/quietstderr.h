#pragma once
// Standard error sent to /dev/null while alive. The sound libraries under OpenAL (ALSA, the
// sound server clients) print their own complaints about missing cards and servers there when
// a device is opened; the engine reports what it could not open in its own words.
#include <fcntl.h>
#include <unistd.h>

class QuietStderr {
public:
    QuietStderr() : m_saved(dup(STDERR_FILENO)), m_null(open("/dev/null", O_WRONLY | O_CLOEXEC)) {
        if (m_saved >= 0 && m_null >= 0) dup2(m_null, STDERR_FILENO);
    }
    ~QuietStderr() {
        if (m_saved >= 0 && m_null >= 0) dup2(m_saved, STDERR_FILENO);
        if (m_saved >= 0) close(m_saved);
        if (m_null >= 0) close(m_null);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved;
    int m_null;
};
