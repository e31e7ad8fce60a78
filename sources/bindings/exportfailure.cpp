/*
 * Logs a failed status through a fixed "%s" format, so percent signs in the message stay text.
 */
#include "bindings/exportfailure.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzresult.h"

namespace QvBindings {

bool ReportFailure(const KZ::Status& status) {
    if (status.IsOk()) return true;
    Print(LogError, "%s", KZ::UserMessage(status).c_str());
    return false;
}

}  // namespace QvBindings
