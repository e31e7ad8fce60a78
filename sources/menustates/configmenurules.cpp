/*
 * Turns a stored setting into the value after a press, or into the text or bar heights a control
 * shows. The functions keep no state and work from their arguments and constant tables, so the
 * caller stores each result. Steppers differ at their ends: the level stops, while the others wrap
 * round. Values outside a table are given a defined starting point, and the resolution functions
 * expect a table with at least one entry.
 */
#include "menustates/configmenurules.h"

#include <algorithm>
#include <cstdio>

namespace ConfigRules {

namespace {

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

}  // namespace

// A sum above 2.0 wraps to the lowest stop: 1.5 gives 1.6, while 2.0 gives 2.1 and so 0.1.
float NextBlockStop(float value) {
    const float next = value + 0.1f;
    return next > 2.0f ? 0.1f : next;
}

float PreviousBlockStop(float value) {
    const float previous = value - 0.1f;
    // Written as "not at least" so that a value rounding leaves just under 0.1 (and NaN) wraps.
    return !(previous >= 0.1f) ? 2.0f : previous;
}

// Stops at the ends: 10 with step 1 stays 10, and 0 with step -1 stays 0.
int StepMaxLevel(int value, int step) {
    // In 64 bits: a stored extreme does not overflow on its way to the range.
    const long long wished = static_cast<long long>(value) + step;
    return static_cast<int>(std::clamp<long long>(wished, 0, 10));
}

std::string MaxLevelCaption(int level) { return level == 0 ? std::string("None") : std::to_string(level); }

std::string BlockStopCaption(float value) { return Format("%.3f ", value); }

std::string SkyboxCaption(int id) {
    static const std::array<const char*, 5> k_skyboxNames{"Nebulae", "Sunny", "Sunset", "None", "Green Screen"};
    // Negative ids are mirrored behind the three skies: -1 becomes 2 + 1 = 3, "None", and -2
    // becomes 4, "Green Screen".
    const int index = id >= 0 ? id : 2 - id;
    return index >= 0 && index < static_cast<int>(k_skyboxNames.size()) ? k_skyboxNames[static_cast<size_t>(index)]
                                                                           : "None";
}

namespace {
// A stored id outside the table steps as if it were None.
bool IsSkybox(int id) { return id >= k_noSkybox && id <= 2; }
}  // namespace

int NextSkybox(int id) {
    if (id == k_greenScreen) return id;
    if (!IsSkybox(id)) id = k_noSkybox;
    // From -1 the sum is 0, the first sky; from 2 it is 3, which stands for None and is turned
    // back into -1.
    const int next = (id + 1) % 4;
    return next == 3 ? k_noSkybox : next;
}

int PreviousSkybox(int id) {
    if (id == k_greenScreen) return id;
    if (!IsSkybox(id)) id = k_noSkybox;
    if (id == k_noSkybox) return 2;
    return id == 0 ? k_noSkybox : id - 1;
}

// The exclusive or flips bit 3, which suits negative ids too: 2 becomes 10, and -1, whose bits are
// all set, loses bit 3 and becomes -9.
int32_t JoinSkybox(int id, bool keep) { return id ^ (keep ? 8 : 0); }

// Relies on division truncating toward zero. 10 gives id 2 and quotient 1; -9 gives id -1 and
// quotient -1, so kept; -1 gives id -1 and quotient 0, so not kept. A shift or a mask would split
// the negative values differently.
void SplitSkybox(int32_t value, int& id, bool& keep) {
    id = value % 8;
    keep = (value / 8) != 0;
}

std::string TableCaption(int mode) {
    switch (mode) {
        case k_tableConference: return "Conference";
        case k_tableRound: return "Round Table";
        case k_tableInterview: return "Interview";
        default: return "OFF";
    }
}

// 0, 1, 2, 3 and back to 0; a mode outside the range also lands on off.
int NextTable(int mode) { return mode >= -1 && mode <= 2 ? mode + 1 : k_tableOff; }

// Off and modes outside the range go to Interview, the last one.
int PreviousTable(int mode) { return mode >= 1 && mode <= 3 ? mode - 1 : k_tableInterview; }

int HoldChairs(int mode, int count) {
    count = std::clamp(count, 0, 255);
    switch (mode) {
        case k_tableConference: return std::min(count, 10);
        case k_tableRound: return std::min(count, 12);
        case k_tableInterview: return 2;
        default: return 0;
    }
}

// With 20 chairs a step to Conference keeps 20, although HoldChairs would allow 10 there; a step
// to Round Table gives 12.
int ChairsAfterTableStep(int mode, int count) {
    return mode == k_tableConference ? std::clamp(count, 0, 255) : HoldChairs(mode, count);
}

// Counts climb to 31 and then restart: 30 gives 31, and 31 gives 0. 255 also gives 0, through the
// mask.
int AddChair(int count) {
    count &= 0xFF;
    return count >= 31 && count <= 254 ? 0 : (count + 1) & 0xFF;
}

// 0 wraps to 255, which HoldChairs then cuts to the table's limit, for example 10 for Conference.
int RemoveChair(int count) { return (count - 1) & 0xFF; }

const std::vector<CaptureResolution> k_monoCaptureResolutions{
    {"1280 x 720", 1280, 720}, {"1920 x 1080", 1920, 1080}, {"2560 x 1440", 2560, 1440}};
const std::vector<CaptureResolution> k_stereoPCCaptureResolutions{{"4096 x 4096", 4096, 4096},
                                                                  {"5120 x 5120", 5120, 5120}};
const std::vector<CaptureResolution> k_stereoPhoneCaptureResolutions{{"2048 x 2048", 2048, 2048}};

const std::vector<CaptureResolution>& ResolutionsFor(std::string_view mode) {
    if (mode == k_captureModes[1]) return k_stereoPCCaptureResolutions;
    if (mode == k_captureModes[2]) return k_stereoPhoneCaptureResolutions;
    return k_monoCaptureResolutions;
}

int CaptureModeIndex(std::string_view mode) {
    for (size_t i = 0; i < k_captureModes.size(); ++i)
        if (mode == k_captureModes[i]) return static_cast<int>(i);
    return 3;
}

// An unknown mode has index 3 and steps like "Normal" at index 0: (3 + 1) % 3 is 1, as is (0 + 1)
// % 3.
std::string NextCaptureMode(std::string_view mode) { return k_captureModes[static_cast<size_t>((CaptureModeIndex(mode) + 1) % 3)]; }

std::string PreviousCaptureMode(std::string_view mode) {
    return k_captureModes[static_cast<size_t>((CaptureModeIndex(mode) + 2) % 3)];
}

int ResolutionIndex(const std::vector<CaptureResolution>& table, int height) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].height == height) return static_cast<int>(i);
    return -1;
}

// Returns a reference into `table`, which must therefore outlive it and must not be empty.
const CaptureResolution& ShownResolution(const std::vector<CaptureResolution>& table, int height) {
    const int index = ResolutionIndex(table, height);
    return table[static_cast<size_t>(std::max(index, 0))];
}

// Only the sign of `step` counts, and 0 goes down. A height off the table starts from the first
// entry: 900 in the flat table steps up to 1080. Adding n - 1 keeps the downward index from going
// negative.
int StepResolution(const std::vector<CaptureResolution>& table, int height, int step) {
    const int n = static_cast<int>(table.size());
    const int i = std::max(ResolutionIndex(table, height), 0);
    const int next = step > 0 ? (i + 1) % n : (i + n - 1) % n;
    return table[static_cast<size_t>(next)].height;
}

int StepFrameRate(int rate, int step) {
    int i = 4;
    for (size_t j = 0; j < k_captureFrameRates.size(); ++j)
        if (k_captureFrameRates[j] == rate) i = static_cast<int>(j);
    return k_captureFrameRates[static_cast<size_t>(step > 0 ? (i + 1) % 4 : (i + 3) % 4)];
}

std::string FrameRateCaption(int rate) {
    const bool listed = std::find(k_captureFrameRates.begin(), k_captureFrameRates.end(), rate) != k_captureFrameRates.end();
    return listed ? std::to_string(rate) : std::string("-");
}

namespace {

// At most the caption limit, cut back to the start of a UTF-8 sequence.
std::string_view Cut(std::string_view name) {
    if (name.size() <= k_maxDeviceNameBytes) return name;
    // name[size] is the first byte cut off. While it is a continuation byte the cut would split a
    // character, so it moves back until that whole character is dropped.
    size_t size = k_maxDeviceNameBytes;
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
    return name.substr(0, size);
}

}  // namespace

// "Mic (USB (2))" gives "USB (2)": one closing bracket goes. A name cut before its ")" still shows
// what is left of it, and one without "(" gives an empty caption.
std::string InputCaption(std::string_view name) {
    name = Cut(name);
    const size_t open = name.find('(');
    if (open == std::string_view::npos) return {};
    std::string_view inside = name.substr(open + 1);
    if (!inside.empty() && inside.back() == ')') inside.remove_suffix(1);
    return std::string(inside);
}

std::string OutputCaption(std::string_view name) {
    name = Cut(name);
    const size_t open = name.find('(');
    if (open == std::string_view::npos) return {};
    // Takes the last ")", so inner brackets stay: "Out (A (B)) x" gives "A (B)". A last ")" that
    // stands before the first "(" gives an empty caption.
    const size_t close = name.rfind(')');
    if (close == std::string_view::npos || close < open) return {};
    return std::string(name.substr(open + 1, close - open - 1));
}

// The 0.05 keeps a stub of each bar visible and the minimum stops it at full height. Amplitude
// 1000 gives about 35, 65, 95, 65 and 35 percent; at 2000 the middle three reach 100.
std::array<float, 5> MeterBars(int32_t amplitude) {
    const float a = static_cast<float>(std::max(amplitude, 1));
    std::array<float, 5> bars{};
    for (size_t i = 0; i < bars.size(); ++i) bars[i] = std::min(a * k_inputMeterWeights[i] + 0.05f, 1.0f) * 100.0f;
    return bars;
}

}  // namespace ConfigRules
