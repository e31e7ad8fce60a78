#pragma once
// Starting a headset back end with the desktop as the fallback, in the order the VR
// selection relies on: Init (0, 0), IsReady, SetSplitEye, CreateViewTargets. The selection
// itself (which headset, the menu) belongs to the application; it passes the text to show
// and a callback that shows it.
#include <functional>
#include <string>

#include "rendering/kzvr/kzvrbackend.h"

namespace KZ {
namespace VR {

using NotifyFunction = std::function<void(const std::string&)>;

// The headset when it starts and has its view targets; otherwise (after `notify` with
// `failureText`, or with the view-target failure) a new NullVR on which Init (0, 0) ran.
IVRBackendPtr StartBackend(IVRBackendPtr headset, bool splitEye, const std::string& failureText,
                           const NotifyFunction& notify);

}  // namespace VR
}  // namespace KZ
