/*
 * Implements the podium's service interfaces with objects that do no real work: a command such as
 * SaveRecording writes a line of text to a log, and a query answers from the fake's own fields or
 * a fixed value. The fakes hold the log by reference and can share one, so the order of its lines
 * is the order of the calls across services. The teleprompter and camera setters also store their
 * value, so the podium reads back what it set. The preview fake reports its destruction through a
 * map it holds by reference. Log and map have to outlive the fakes.
 */
#pragma once
// Recording stand-ins for the services the podium calls: each call appends one line to a
// shared log, so a test can state exactly which service a button reached.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "podium/podiumservices.h"
#include "podium/preview.h"

namespace PodiumTest {

using Log = std::vector<std::string>;

// The commands here only log and leave m_state as it is: StopRecording does not move the narration
// to another state. A test sets m_state and m_hide itself before the podium asks for them.
class FakeNarration : public PodiumNarration {
public:
    explicit FakeNarration(Log& log) : m_log(log) {}
    int GetState() const override { return m_state; }
    bool InterfacesShouldHide() const override { return m_hide; }
    void SaveRecording() override { m_log.push_back("narration.SaveRecording"); }
    void DiscardRecording() override { m_log.push_back("narration.DiscardRecording"); }
    void SetHidePrompt(bool a, bool b) override {
        // std::to_string has no overload for bool, so a flag is promoted to int and logged as 1 or
        // 0: SetHidePrompt(true, false) gives "narration.SetHidePrompt(1,0)".
        m_log.push_back("narration.SetHidePrompt(" + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    void StopRecording() override { m_log.push_back("narration.StopRecording"); }
    void RecordWithCountdown(const std::string& name) override { m_log.push_back("narration.RecordWithCountdown(" + name + ")"); }
    // A fixed name instead of the clock keeps log lines that contain it comparable as exact text.
    std::string GetTimeStampFilename() const override { return "2026-01-02_03-04-05"; }
    void Play(const std::string& name) override { m_log.push_back("narration.Play(" + name + ")"); }
    void PausePlaying() override { m_log.push_back("narration.PausePlaying"); }
    void ResumePlaying() override { m_log.push_back("narration.ResumePlaying"); }
    void StopPlaying() override { m_log.push_back("narration.StopPlaying"); }
    void SetNextTimeMultiplier(float factor) override {
        // The cast drops the fraction, so 4.0f is logged as "4" and not "4.000000"; 2.5f would be
        // logged as "2".
        m_log.push_back("narration.SetNextTimeMultiplier(" + std::to_string(static_cast<int>(factor)) + ")");
    }
    void SetFastForwardPressed(bool pressed) override {
        m_log.push_back("narration.SetFastForwardPressed(" + std::to_string(pressed) + ")");
    }

    int m_state = 0;
    bool m_hide = false;

private:
    Log& m_log;
};

class FakeTeleprompter : public PodiumTeleprompter {
public:
    explicit FakeTeleprompter(Log& log) : m_log(log) {}
    bool IsShown() const override { return m_shown; }
    void SetShown(bool shown) override {
        m_shown = shown;
        m_log.push_back("teleprompter.SetShown(" + std::to_string(shown) + ")");
    }
    bool IsAutoScroll() const override { return m_autoScroll; }
    void ToggleAutoScroll() override {
        m_autoScroll = !m_autoScroll;
        // The line does not tell which way the toggle went; m_autoScroll holds the result.
        m_log.push_back("teleprompter.ToggleAutoScroll");
    }
    bool IsSingleScript() const override { return m_single; }
    void SetSingleScript(bool single) override {
        m_single = single;
        m_log.push_back("teleprompter.SetSingleScript(" + std::to_string(single) + ")");
    }
    std::vector<std::string> ListScripts() const override { return m_scripts; }
    std::string GetScriptName() const override { return m_current; }
    void SetScript(const std::string& name) override {
        m_current = name;
        m_log.push_back("teleprompter.SetScript(" + name + ")");
    }
    bool IsAtEnd() const override { return m_atEnd; }
    void ResetScroll() override { m_log.push_back("teleprompter.ResetScroll"); }
    glm::vec3 GetPosition() const override { return m_position; }
    void SetPosition(const glm::vec3& position) override {
        m_position = position;
        // Coordinates are left out of the line; a test that cares where the prompter went reads
        // m_position.
        m_log.push_back("teleprompter.SetPosition");
    }

    // Puts the state back to its initial values without logging, so a test can start a second
    // scenario while the earlier log lines stay.
    void Reset() {
        m_shown = m_autoScroll = m_single = m_atEnd = false;
        m_scripts.clear();
        m_current.clear();
        m_position = glm::vec3(0.0f);
    }

    bool m_shown = false;
    bool m_autoScroll = false;
    bool m_single = false;
    bool m_atEnd = false;
    std::vector<std::string> m_scripts;
    std::string m_current;
    glm::vec3 m_position{0.0f};

private:
    Log& m_log;
};

class FakeStudioCamera : public PodiumStudioCamera {
public:
    explicit FakeStudioCamera(Log& log) : m_log(log) {}
    bool GetIsDroneEnabled() const override { return m_enabled; }
    void SetDroneEnabled(bool enabled) override {
        m_enabled = enabled;
        m_log.push_back("drone.SetDroneEnabled(" + std::to_string(enabled) + ")");
    }
    glm::vec3 GetDronePosition() const override { return m_position; }
    void SetDronePosition(const glm::vec3& position) override {
        m_position = position;
        m_log.push_back("drone.SetDronePosition");
    }

    bool m_enabled = false;
    glm::vec3 m_position{0.0f};

private:
    Log& m_log;
};

// Counts how often each preview is destroyed, by name, so that a double delete or a leak
// shows as a count other than one.
class FakePreview : public Preview {
public:
    FakePreview(std::string name, Log& log, std::map<std::string, int>& deaths)
        : m_name(std::move(name)), m_log(log), m_deaths(deaths) {}
    // operator[] creates a missing entry at 0, so the first destruction gives 1. A preview that is
    // still alive has added nothing to the map.
    ~FakePreview() override { ++m_deaths[m_name]; }
    void SetIsVisible(bool visible) override {
        m_visible = visible;
        m_log.push_back(m_name + ".SetIsVisible(" + std::to_string(visible) + ")");
    }
    void Next() override { m_log.push_back(m_name + ".Next"); }
    void Previous() override { m_log.push_back(m_name + ".Previous"); }
    // The kind follows from the name alone: "slides" is the slide preview, "projects" is not.
    // Changing a name in a test therefore also changes this answer.
    bool IsSlidePreview() const override { return m_name == "slides"; }
    // Not logged, so that calls made for each frame do not bury the lines a test looks for.
    void Update(float) override {}
    void Refresh() override { m_log.push_back(m_name + ".Refresh"); }
    void Reload() override { m_log.push_back(m_name + ".Reload"); }

    const std::string m_name;

private:
    Log& m_log;
    std::map<std::string, int>& m_deaths;
};

}  // namespace PodiumTest
