#pragma once
// What the help menu uses of the session, filled by the core: stopping whatever plays and
// playing a tutorial presentation. Every function may be empty (nothing happens then).
#include <filesystem>
#include <functional>

struct HelpMenuServices {
    std::function<void()> stopPresentation;
    std::function<void()> stopNarration;
    // Plays the presentation file; false when it could not be played.
    std::function<bool(const std::filesystem::path&)> playPresentation;
};
