/*
 * Starts the process-wide request service at most once, however many tests ask for it, and offers
 * a polling wait for results that other threads produce.
 */
#include "webtestsupport.h"

#include <mutex>
#include <thread>

namespace QvTest {

CurlInstance::Settings TestRequestSettings() {
    CurlInstance::Settings settings;
    // Long enough that a loaded machine is not taken for a stalled transfer.
    settings.stallTimeout = 3;
    settings.connectTimeout = 2;
    return settings;
}

CurlInstance& StartTestRequestService() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { CurlInstance::GetInstance().Start(2, TestRequestSettings()); });
    return CurlInstance::GetInstance();
}

// The condition is tested before the clock, so even a zero timeout gets one check; a slow
// condition can overrun the deadline.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace QvTest
