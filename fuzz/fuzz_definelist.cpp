// Splits the input into a define list and a stage text, then parses the list and assembles
// and lists the source as a program build would.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzsupport.h"
#include "rendering/kzshader/kzshadersource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view defines = input.substr(0, split);
    const std::string_view stage = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    std::vector<KZ::ShaderDefine> entries;
    std::string error;
    if (!KZ::ParseDefineList(defines, entries, &error)) {
        if (!entries.empty() || error.empty()) abort();  // a refusal is whole and says why
        return 0;
    }
    for (const auto& entry : entries)
        if (entry.name.empty()) abort();
    const std::string source = KZ::AssembleStageSource(stage, entries);
    if (entries.empty() && source != stage) abort();  // no defines: the text unchanged
    if (source.size() < stage.size()) abort();
    KZ::MakeListing(source, static_cast<int>(entries.size()));
    return 0;
}
