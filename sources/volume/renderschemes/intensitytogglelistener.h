#pragma once
// Who hears that a render switched one channel's intensity on or off: the application shares
// the render's parameter document with the other users and recomputes the current project's
// statistics.
#include <string>

class IntensityToggleListener {
public:
    virtual ~IntensityToggleListener() = default;
    // `json`: the render's parameter document after the switch.
    virtual void OnIntensityToggled(const std::string& json) = 0;
};
