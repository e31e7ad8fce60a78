/*
 * Turns script text into timed steps and plays them into the scripted runtime as the caller's
 * clock advances. ParseControllerScript splits the text into lines and words and hands each
 * non-blank line to ParseLine, which checks word counts and ranges, so Apply can use step values
 * unchecked. The player takes the parsed script over and walks it with one index, m_next: Advance
 * hands the steps that are due to Apply, which writes poses straight into the runtime's devices or
 * calls its button functions. Menu actions are only queued. Parse errors and failed aims share the
 * script's badLine and reason, so both end the replay through the same exit in Advance.
 */
#include "platform/controllerscript.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/openvrscripted.h"

namespace OpenVR {

namespace {

// Whole-token numbers only: "1.5x" and "nan" are refused.
bool ParseNumber(const std::string& token, double& value) {
    // Tokens over 64 characters are refused before conversion, even when they spell a valid
    // number.
    if (token.empty() || token.size() > 64) return false;
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    // The end pointer must reach the token's end, so trailing text fails. The finite test also
    // refuses "inf" and overflow: "1e999" converts to infinity.
    return end == token.c_str() + token.size() && std::isfinite(value);
}

// Reads three words from `first` on; the caller must have checked that they exist. On failure
// `out` may be partly written, which does no harm because ParseControllerScript drops the whole
// step.
bool ParseCoordinates(const std::vector<std::string>& words, size_t first, float* out, std::string& why) {
    for (size_t i = 0; i < 3; ++i) {
        double v = 0.0;
        if (!ParseNumber(words[first + i], v) || std::fabs(v) > ControllerScript::k_maxCoordinate) {
            why = "\"" + words[first + i] + "\" is no coordinate within +-1000";
            return false;
        }
        out[i] = static_cast<float>(v);
    }
    return true;
}

// A direction is normalised before use: one shorter than this is refused, with its length
// (a tiny one is no "0 0 0").
constexpr double k_minDirectionLength = 1e-6;

// Measures the floats already stored in the step, since those are what Orient later divides by.
// For example, "0 0 1e-7" has length 1e-07 and is refused, and the message shows that length.
bool HasDirection(const float* d, const char* nowhere, std::string& why) {
    const double length = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
    if (length >= k_minDirectionLength) return true;
    char text[96];
    std::snprintf(text, sizeof text, " (its direction has length %g, less than %g)", length, k_minDirectionLength);
    why = nowhere + std::string(text);
    return false;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// `words` is not empty.
bool ParseLine(const std::vector<std::string>& words, double previous, ControllerStep& step, std::string& why) {
    // ParseNumber has already refused NaN, so these two comparisons cover the whole range, 0 to
    // 86400 seconds inclusive.
    if (!ParseNumber(words[0], step.seconds) || step.seconds < 0.0 || step.seconds > ControllerScript::k_maxSeconds) {
        why = "\"" + words[0] + "\" is no time in seconds";
        return false;
    }
    // Equal times pass: several steps may share a moment and replay in script order.
    if (step.seconds < previous) {
        why = "the time goes back";
        return false;
    }
    if (words.size() < 2) {
        why = "a time without a step";
        return false;
    }
    const std::string& who = words[1];
    // As the second word, "menu" is a step of its own; after a hand and a verb the same word names
    // a button.
    if (who == "menu") {
        step.kind = ControllerStep::Menu;
        if (words.size() != 3) {
            why = "menu takes one ACTION";
            return false;
        }
        step.action = words[2];
        return true;
    }
    if (who == "head") {
        step.kind = ControllerStep::Head;
        // The counts include the time and the word "head": 5 words give a position alone, 8 add a
        // direction.
        if (words.size() != 5 && words.size() != 8) {
            why = "head takes X Y Z and, optionally, DX DY DZ";
            return false;
        }
        if (!ParseCoordinates(words, 2, step.position, why)) return false;
        // The step keeps its default direction, 0 0 -1, which Apply then uses like a written one.
        if (words.size() == 5) return true;
        return ParseCoordinates(words, 5, step.direction, why) && HasDirection(step.direction, "a head looks nowhere", why);
    }
    if (who != "right" && who != "left") {
        why = "\"" + who + "\" is neither head, menu, right nor left";
        return false;
    }
    step.hand = who == "right" ? 0 : 1;
    // A line that ends after the hand gets an empty verb, matches no branch and is refused at the
    // bottom.
    const std::string verb = words.size() > 2 ? words[2] : "";
    if (verb == "pose") {
        step.kind = ControllerStep::Pose;
        if (words.size() != 9) {
            why = "pose takes X Y Z DX DY DZ";
            return false;
        }
        return ParseCoordinates(words, 3, step.position, why) && ParseCoordinates(words, 6, step.direction, why) &&
               HasDirection(step.direction, "a pose points nowhere", why);
    }
    // The control name is taken unchecked; whether it exists is only known when Apply asks the
    // resolver.
    if (verb == "aim") {
        step.kind = ControllerStep::Aim;
        if (words.size() != 4) {
            why = "aim takes one control name (tool:NAME for a toolbar button)";
            return false;
        }
        step.action = words[3];
        return true;
    }
    if (verb == "axis") {
        step.kind = ControllerStep::Axis;
        double value[2] = {0.0, 0.0};
        for (int i = 0; i < 2; ++i)
            if (words.size() != 5 || !ParseNumber(words[3 + size_t(i)], value[i]) || !(value[i] >= -1.0 && value[i] <= 1.0)) {
                why = "axis takes X Y, each from -1 to 1";
                return false;
            }
        step.position[0] = static_cast<float>(value[0]);
        step.position[1] = static_cast<float>(value[1]);
        return true;
    }
    if (verb == "press" || verb == "release" || verb == "touch" || verb == "untouch") {
        step.kind = verb == "press"     ? ControllerStep::Press
                    : verb == "release" ? ControllerStep::Release
                    : verb == "touch"   ? ControllerStep::Touch
                                        : ControllerStep::Untouch;
        // A wrong word count leaves the name empty, so it ends in the same refusal as an unknown
        // button.
        const std::string button = words.size() == 4 ? words[3] : "";
        if (button == "trigger")
            step.button = ButtonAxis1;
        else if (button == "grip")
            step.button = ButtonGrip;
        else if (button == "menu")
            step.button = ButtonApplicationMenu;
        else if (button == "pad")
            step.button = ButtonAxis0;
        else {
            why = verb + " takes trigger, grip, menu or pad";
            return false;
        }
        return true;
    }
    why = "\"" + verb + "\" is none of pose, press, release, touch, untouch or axis, nor aim";
    return false;
}

// A rotation whose -Z axis is the direction, with +Y as near up as it can be.
void Orient(const float* direction, float m[3][4]) {
    // The direction must not have zero length, as it is divided by its length here. Only the three
    // rotation columns of `m` are written; the fourth, the position, stays as MakePose set it.
    // Traced for 0 0 -1: x = (1, 0, 0), y = (0, 1, 0) and -f = (0, 0, 1), which is the identity.
    double f[3] = {direction[0], direction[1], direction[2]};
    const double n = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f) c /= n;
    double up[3] = {0.0, 1.0, 0.0};
    // Within about 2.6 degrees of vertical, f x up would shrink towards zero and dividing by its
    // length would fail, so +Z stands in for up. Straight up, f = (0, 1, 0), then gives x = (1, 0,
    // 0) and y = (0, 0, 1).
    if (std::fabs(f[1]) > 0.999) up[1] = 0.0, up[2] = 1.0;
    // x = f x up, y = x x f, z = -f.
    double x[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    const double xn = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (double& c : x) c /= xn;
    const double y[3] = {x[1] * f[2] - x[2] * f[1], x[2] * f[0] - x[0] * f[2], x[0] * f[1] - x[1] * f[0]};
    for (int r = 0; r < 3; ++r) {
        m[r][0] = static_cast<float>(x[r]);
        m[r][1] = static_cast<float>(y[r]);
        m[r][2] = static_cast<float>(-f[r]);
    }
}

}  // namespace

// Blank and comment lines are counted too, so badLine matches the line number an editor shows.
// With "0 head 0 1.6 0", "# wait" and "x right pose", the result is one step and badLine 3.
ControllerScript ParseControllerScript(const std::string& text) {
    ControllerScript script;
    std::istringstream stream(text);
    std::string line;
    int number = 0;
    double previous = 0.0;
    while (std::getline(stream, line)) {
        ++number;
        std::string why;
        // Tested before the comment is cut off, so a long comment also counts towards the limit.
        if (line.size() > ControllerScript::k_maxLineLength) {
            why = "the line is longer than 1024 bytes";
        } else {
            const size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            // Blank is what the word splitting finds no word in (vertical tabs and form feeds too).
            const std::vector<std::string> words = Words(line);
            if (words.empty()) continue;
            // Only lines with words get here, so blank or comment lines after the last permitted
            // step do no harm.
            if (script.steps.size() >= ControllerScript::k_maxSteps) {
                why = "more than 100000 steps";
            } else {
                ControllerStep step;
                step.line = number;
                if (ParseLine(words, previous, step, why)) {
                    // Moves on only with an accepted step; it is the lower bound for the next
                    // line's time.
                    previous = step.seconds;
                    script.steps.push_back(step);
                    continue;
                }
            }
        }
        // Reached only by a refused line, as accepted and blank ones have continued the loop.
        script.badLine = number;
        script.reason = why;
        break;
    }
    return script;
}

// The runtime is held by reference and must outlive the player; the script is moved in, because a
// failed aim changes it.
ControllerScriptPlayer::ControllerScriptPlayer(ScriptedRuntime& runtime, ControllerScript script)
    : m_runtime(runtime), m_script(std::move(script)) {}

// The rest poses put the head 1.6 m up and the hands 0.2 m to either side, 1.2 m up and 0.3 m
// forward (-z). They hold until a step replaces them.
void ControllerScriptPlayer::Begin() {
    m_runtime.Connect(k_head, ClassHeadset, "headset");
    m_runtime.Connect(k_rightHand, ClassController, "vr_controller_vive_1_5", "Vive. Controller MV");
    m_runtime.Connect(k_leftHand, ClassController, "vr_controller_vive_1_5", "Vive. Controller MV");
    m_runtime.SetRole(RoleRightHand, k_rightHand);
    m_runtime.SetRole(RoleLeftHand, k_leftHand);
    m_runtime.m_devices[k_head].pose = MakePose(0.0f, 1.6f, 0.0f);
    m_runtime.m_devices[k_rightHand].pose = MakePose(0.2f, 1.2f, -0.3f);
    m_runtime.m_devices[k_leftHand].pose = MakePose(-0.2f, 1.2f, -0.3f);
}

bool ControllerScriptPlayer::Apply(const ControllerStep& step) {
    const uint32_t device = step.hand == 0 ? k_rightHand : k_leftHand;
    switch (step.kind) {
        case ControllerStep::Head: {
            // The default direction (-z) leaves the headset unturned.
            Matrix34 pose = MakePose(step.position[0], step.position[1], step.position[2]);
            Orient(step.direction, pose.m);
            m_runtime.m_devices[k_head].pose = pose;
            break;
        }
        case ControllerStep::Pose: {
            Matrix34 pose = MakePose(step.position[0], step.position[1], step.position[2]);
            Orient(step.direction, pose.m);
            m_runtime.m_devices[device].pose = pose;
            break;
        }
        case ControllerStep::Press: m_runtime.Press(device, step.button); break;
        case ControllerStep::Release: m_runtime.Unpress(device, step.button); break;
        case ControllerStep::Touch: m_runtime.Touch(device, step.button); break;
        case ControllerStep::Untouch: m_runtime.Untouch(device, step.button); break;
        case ControllerStep::Axis: m_runtime.SetAxis(device, 0, step.position[0], step.position[1]); break;
        case ControllerStep::Menu: m_menuActions.push_back(step.action); break;
        case ControllerStep::Aim: {
            Matrix34& pose = m_runtime.m_devices[device].pose;
            // The resolver works on copies, starting from the hand's present position. If it
            // fails, the device's pose stays as it was, whatever the resolver wrote to them.
            float position[3] = {pose.m[0][3], pose.m[1][3], pose.m[2][3]};
            float direction[3] = {0.0f, 0.0f, -1.0f};
            std::string why = "no menus to aim at";
            // Testing m_aim first matters, since calling an empty std::function throws; `why` then
            // keeps its initial text.
            if (!m_aim || !m_aim(step.hand == 0, step.action, position, direction, why)) {
                // Replaces a bad line found by parsing, which lies further down and will no longer
                // be reached.
                m_script.badLine = step.line;
                m_script.reason = "cannot aim at \"" + step.action + "\": " + why;
                return false;
            }
            pose = MakePose(position[0], position[1], position[2]);
            Orient(direction, pose.m);
            break;
        }
    }
    return true;
}

// With steps at 0, 1, 1 and 5 seconds, Advance(2) plays three and returns true; Advance(5) plays
// the last, logs and returns false. An empty script ends on the first call.
bool ControllerScriptPlayer::Advance(double seconds) {
    if (m_stopped) return false;
    while (m_next < m_script.steps.size() && m_script.steps[m_next].seconds <= seconds) {
        if (Apply(m_script.steps[m_next])) {
            ++m_next;
            continue;
        }
        // The steps after one that could not be replayed are dropped, as after a bad line.
        m_script.steps.resize(m_next);
        break;
    }
    if (m_next < m_script.steps.size()) return true;
    m_stopped = true;
    if (m_script.badLine > 0)
        fprintf(stderr, "Controller script line %d: %s; the replay stops here\n", m_script.badLine, m_script.reason.c_str());
    else
        printf("Controller script: all %zu steps replayed\n", m_script.steps.size());
    fflush(stdout);
    return false;
}

}  // namespace OpenVR
