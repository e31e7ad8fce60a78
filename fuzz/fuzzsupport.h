#pragma once
// Fuzz inputs are mostly damaged on purpose: keep the log quiet and answer every assertion
// dialog at once, so the fuzzer measures the parsers, not the reports.
#include <cstdarg>

#include "kzframework/kzassert.h"
#include "platform/dialogs.h"

namespace QvFuzz {

inline void SilentSink(const char*, va_list) {}

// Once per process. `answer` is the dialog button: 1 "Ignore" silences each assertion
// site after its first report, 2 "Continue" keeps reporting.
inline void QuietEngine(int answer = 1, bool keepLog = false) {
    static const bool s_done = [answer, keepLog] {
        if (!keepLog) LoggingFunc = SilentSink;
        Platform::SetDialogHandler([answer](const Platform::DialogRequest&) { return answer; });
        return true;
    }();
    (void)s_done;
}

}  // namespace QvFuzz
