#pragma once
// The error path of the exports that give a value (an opened project, a reader's data): such
// an export answers an empty value, as the host expects, and says why once in the engine's
// log, where the host reads it. Misuse of an export (a null or closed handle, the wrong
// thread) is reported through the host's exception callbacks instead (handlecheck.h).
#include "kzframework/kzstatus.h"

namespace QvBindings {

// Logs the failure's message (KZ::UserMessage) as an error; nothing for an ok status. True
// for an ok status, so that `if (!ReportFailure(status))` reads as "it failed".
bool ReportFailure(const KZ::Status& status);

}  // namespace QvBindings
