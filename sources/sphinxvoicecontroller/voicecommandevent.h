#pragma once
// A recognised voice command: its command type and the matched text followed by the
// capture groups. Receivers ignore events with fewer than two entries.
#include <cstdint>
#include <string>
#include <vector>

namespace VoiceCmd {

// "close menu": the volume menu on top closes.
constexpr int32_t k_closeMenuCommand = 3;

struct VoiceCommandEvent {
    int32_t type = 0;
    std::vector<std::string> matches;
};

}  // namespace VoiceCmd
