#pragma once
// The process's request service, started once per test program with short time limits so
// that stalled and refused transfers end within a second or two.
#include <chrono>
#include <functional>

#include "online/curlinstance.h"

namespace QvTest {

CurlInstance::Settings TestRequestSettings();
// Starts CurlInstance::GetInstance() with TestRequestSettings() unless it runs already.
CurlInstance& StartTestRequestService();
// Polls `condition` until it holds or the timeout passes; true when it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace QvTest
