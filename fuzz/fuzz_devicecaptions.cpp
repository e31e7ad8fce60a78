// Device names, as any audio driver may report them, through the configuration menu's caption
// rules: each caption is a slice of the (cut) name, never longer than the cut, and the output
// caption is the input caption up to its last closing parenthesis.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "menustates/configmenurules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string input = ConfigRules::InputCaption(name);
    const std::string output = ConfigRules::OutputCaption(name);
    // Captions are cut from the name: not longer than the kept part, found in it.
    if (input.size() > ConfigRules::k_maxDeviceNameBytes || output.size() > ConfigRules::k_maxDeviceNameBytes) std::abort();
    if (!input.empty() && name.find(input) == std::string_view::npos) std::abort();
    if (!output.empty() && name.find(output) == std::string_view::npos) std::abort();
    // The output caption is the input caption up to its last closing parenthesis.
    if (!output.empty() && input.compare(0, output.size(), output) != 0) std::abort();
    return 0;
}
