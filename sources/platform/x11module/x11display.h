#pragma once
// Connections of the X11 module to the X server. A server may reset a connection made just
// after another one closed (Xvfb refuses about one in seventy such connections with
// ECONNRESET or EAGAIN), so a failed open is tried again after a short pause.
#include <chrono>
#include <thread>

struct _XDisplay;

namespace QvX11 {

constexpr int k_openAttempts = 5;
constexpr std::chrono::milliseconds k_openPause{20};

// Calls `open` until it gives a connection, at most `attempts` times; null when none came.
template <class Open>
auto OpenWithRetries(Open open, int attempts = k_openAttempts, std::chrono::milliseconds pause = k_openPause)
    -> decltype(open()) {
    for (int attempt = 1;; ++attempt) {
        if (auto connection = open()) return connection;
        if (attempt >= attempts) return nullptr;
        std::this_thread::sleep_for(pause);
    }
}

// A connection to the display that DISPLAY names; null at once when none is named.
_XDisplay* OpenDisplay();

}  // namespace QvX11
