/*
 * Starts a headset back end and replaces it with the desktop when a stage fails. Each failure
 * passes through Tell, which logs the text and shows it if a callback was given, and then through
 * Desktop.
 */
#include "rendering/kzvr/kzvrstart.h"

#include "kzframework/kzassert.h"
#include "rendering/kzvr/nullvr.h"

namespace KZ {
namespace VR {

namespace {

IVRBackendPtr Desktop() {
    auto desktop = std::make_shared<NullVR>();
    desktop->Init(0, 0);
    return desktop;
}

void Tell(const NotifyFunction& notify, const std::string& text) {
    Print(LogWarning, "%s", text.c_str());
    if (notify) notify(text);
}

}  // namespace

IVRBackendPtr StartBackend(IVRBackendPtr headset, bool splitEye, const std::string& failureText,
                           const NotifyFunction& notify) {
    // Evaluation stops at the first failure, so a null headset is never called and IsReady follows
    // a successful Init.
    if (!headset || !headset->Init(0, 0) || !headset->IsReady()) {
        Tell(notify, failureText);
        return Desktop();
    }
    headset->SetSplitEye(splitEye);
    headset->CreateViewTargets();
    if (!headset->HasViewTargets()) {
        Tell(notify, "The headset's eye targets could not be made; showing the desktop view instead");
        return Desktop();
    }
    return headset;
}

}  // namespace VR
}  // namespace KZ
