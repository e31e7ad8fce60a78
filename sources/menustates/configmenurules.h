#pragma once
// The value rules of the configuration menu's steppers, captions and meter, apart from any
// GUI: what a press turns a stored value into, and what a label shows for it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ConfigRules {

// ---- rendering: volume ------------------------------------------------------------------
// The working-set threshold cycles 0.1 .. 2.0 in steps of 0.1.
float NextBlockStop(float value);
float PreviousBlockStop(float value);
// The largest pyramid level, held within 0 .. 10 (no wrap).
int StepMaxLevel(int value, int step);
// "%d" of the level, "None" for 0.
std::string MaxLevelCaption(int level);
std::string BlockStopCaption(float value);

// ---- rendering: skybox, table and chairs ------------------------------------------------
constexpr int k_greenScreen = -2;
constexpr int k_noSkybox = -1;
// "Nebulae", "Sunny", "Sunset", "None", "Green Screen"; ids outside the table read "None".
std::string SkyboxCaption(int id);
// Nebulae, Sunny, Sunset, None and round again; the green screen stays.
int NextSkybox(int id);
int PreviousSkybox(int id);
// The shared value: the id with the keep-floor-and-screen flag in bit 3 (-1 kept is -9).
int32_t JoinSkybox(int id, bool keep);
void SplitSkybox(int32_t value, int& id, bool& keep);

enum TableMode : int { k_tableOff = 0, k_tableConference = 1, k_tableRound = 2, k_tableInterview = 3 };
std::string TableCaption(int mode);
int NextTable(int mode);
int PreviousTable(int mode);
// The chair count a mode allows for a wished count (8-bit).
int HoldChairs(int mode, int count);
// The count after a table step: Conference keeps it, Round Table caps it at 12.
int ChairsAfterTableStep(int mode, int count);
// The count "add_chair" / "remove_chair" asks for before the table's limit (8-bit wraps).
int AddChair(int count);
int RemoveChair(int count);

// ---- video ------------------------------------------------------------------------------
struct CaptureResolution {
    std::string label;
    int width = 0;
    int height = 0;
};
constexpr std::array<const char*, 3> k_captureModes{"Normal", "Stereo for PC", "Stereo for Phone"};
constexpr std::array<int, 4> k_captureFrameRates{24, 30, 45, 60};
// The resolutions offered in each capture mode.
extern const std::vector<CaptureResolution> k_monoCaptureResolutions;
extern const std::vector<CaptureResolution> k_stereoPCCaptureResolutions;
extern const std::vector<CaptureResolution> k_stereoPhoneCaptureResolutions;
// The resolutions offered in a mode; any text but the two stereo ones is the flat table.
const std::vector<CaptureResolution>& ResolutionsFor(std::string_view mode);
// Index of the mode in the table, 3 when it is not there.
int CaptureModeIndex(std::string_view mode);
std::string NextCaptureMode(std::string_view mode);
std::string PreviousCaptureMode(std::string_view mode);
// Index of the entry whose height is `height`, or -1.
int ResolutionIndex(const std::vector<CaptureResolution>& table, int height);
// The entry shown for a stored height: that entry, or the first.
const CaptureResolution& ShownResolution(const std::vector<CaptureResolution>& table, int height);
int StepResolution(const std::vector<CaptureResolution>& table, int height, int step);
// A rate off the table counts as index 4: up gives 30, down 60.
int StepFrameRate(int rate, int step);
// The rate as text, or "-" for a rate off the table.
std::string FrameRateCaption(int rate);

// ---- audio ------------------------------------------------------------------------------
// Longest device name the captions look at; longer names are cut first.
constexpr size_t k_maxDeviceNameBytes = 256;
// Capture list: from the first "(" to the end, without it and without one closing ")".
std::string InputCaption(std::string_view name);
// Output list: from the first "(" to the last ")", without both; empty without a ")".
std::string OutputCaption(std::string_view name);
constexpr std::array<float, 5> k_inputMeterWeights{0.0003f, 0.0006f, 0.0009f, 0.0006f, 0.0003f};
// The five bar heights in percent for a capture amplitude.
std::array<float, 5> MeterBars(int32_t amplitude);

}  // namespace ConfigRules
