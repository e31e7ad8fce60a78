/*
 * Gives menu code a project it can drive without data files or a GPU. Small builders fill
 * parameter records, a factory assembles them into a render, and the project starts out owning one
 * of these. Setters store into public fields that the getters read back, so a test can arrange a
 * state directly or see what the menu changed. Requests that would do real work, such as loading a
 * frame or saving, add a line to a journal instead, and tests check its content and order. Channel
 * switches go through the render's own code, whose listener reports back into the same journal.
 */
#pragma once
// A volume project as the volume-action menu sees it, made in memory: renders built from
// parameter records (no scheme file, no GPU), frames, rates and presets that only record what
// the menu asks. Shared by the menu tests and the menu benchmark.
#include <set>
#include <string>
#include <vector>

#include "volume/renderschemes/intensitytogglelistener.h"
#include "menustates/volumemenuproject.h"

namespace MenuTest {

using Render = RenderSchemesRender;
using FakeJournal = std::vector<std::string>;

// The value is stored as given and not held between min and max.
inline Render::FloatParameter Float(const std::string& name, float value, float min = 0.0f, float max = 1.0f) {
    Render::FloatParameter p;
    p.name = name;
    p.value = value;
    p.min = min;
    p.max = max;
    p.status = true;
    return p;
}

inline Render::Vec2Parameter Pair(const std::string& name, glm::vec2 value) {
    Render::Vec2Parameter p;
    p.name = name;
    p.value = value;
    p.min = glm::vec2(0.0f);
    p.max = glm::vec2(1.0f);
    p.status = true;
    return p;
}

// P comes first because the caller has to name it, while V is deduced from the value. V(1.0f) sets
// each component of a glm vector, so one body serves vec3 and vec4. The minimum and the status
// keep the record's own defaults.
template <class P, class V>
inline P Multi(const std::string& name, V value) {
    P p;
    p.name = name;
    p.value = value;
    p.max = V(1.0f);
    p.multiChannel = true;
    return p;
}

inline Render::Option Option(const std::string& name, const std::string& divider = "") {
    // The list is positional and depends on the order of the fields in Render::Option. The name
    // goes into both the first and the fourth place.
    return {name, name + " text", "", name, "", divider};
}

// The render of the layout examples: "Opacity", "Intensity", "Contrast", "Window", "Threshold"
// with their per-channel parameters, and three options (the second followed by a divider).
inline Render MakeRender(const std::string& name = "Test") {
    Render r(name, "ea", "dvr", "");
    r.GetFloatVect() = {Float("Opacity", 0.25f), Float("Intensity", 0.5f), Float("Contrast", 0.5f)};
    r.GetVect2() = {Pair("Window", {0.5f, 1.0f}), Pair("Threshold", {0.0f, 1.0f})};
    // A per-channel parameter is tied to its plain one by name: "Intensity" has three channels
    // here and "Contrast" four. "Window" is split into a low and a high vector instead, with the
    // second channel at 0.2 to 0.6 and the others at 0 to 1.
    r.GetVect3() = {Multi<Render::Vec3Parameter>("Intensity", glm::vec3(0.1f, 0.2f, 0.3f))};
    r.GetVect4() = {Multi<Render::Vec4Parameter>("Contrast", glm::vec4(0.1f, 0.2f, 0.3f, 0.4f)),
                    Multi<Render::Vec4Parameter>("RGBA Window Low", glm::vec4(0.0f, 0.2f, 0.0f, 0.0f)),
                    Multi<Render::Vec4Parameter>("RGBA Window High", glm::vec4(1.0f, 0.6f, 1.0f, 1.0f))};
    // The options have to be in place before Reload, which plans the variants from them.
    r.SetOptionsAndRules({Option("COLORRGB"), Option("EMISSION", "True"), Option("COLORMAP")}, {});
    r.Reload({});  // plans the option variants; nothing is compiled without a context
    return r;
}

// Keep a project at one address for its whole life: its toggle listener holds a reference to the
// object it was made in, so a copy's listener would still log to the first one.
class FakeProject : public VolumeMenuProject {
public:
    explicit FakeProject(std::string name, int channels = 1, int dataType = 0)
        : m_name(std::move(name)), m_channels(channels), m_dataType(dataType) {
        m_renders.push_back(MakeRender());
    }
    std::string GetProjectName() const override { return m_name; }
    int GetDataType() const override { return m_dataType; }
    int GetChannelCount() override { return m_channels; }
    int GetChannelControlState() const override { return m_channelState; }
    void SetChannelControlState(int state) override { m_channelState = state; }
    // Not a real colour: channel 2 gives (2, 2, 2), which lets a test tell from the colour which
    // channel was asked for.
    glm::vec3 GetColorForChannel(int channel) const override { return glm::vec3(float(channel)); }
    // The pointer leads into m_renders, so adding a render can invalidate it. A test that shortens
    // the list must also keep m_renderId inside it.
    Render* GetCurrentRender() override { return m_renders.empty() ? nullptr : &m_renders[size_t(m_renderId)]; }
    Render* GetRender(int index) override { return index < int(m_renders.size()) ? &m_renders[size_t(index)] : nullptr; }
    int GetCurrentRenderID() const override { return m_renderId; }
    std::string GetCurrentPaletteID() const override { return m_palette; }
    const PaletteMap& GetPalettes() const override { return m_palettes; }
    int GetFrameCount() override { return m_frames; }
    int GetCurrentFrameId() const override { return m_frame; }
    void LoadFrame(int frame, bool share) override {
        m_frame = frame;
        Log("load " + std::to_string(frame) + (share ? " shared" : ""));
    }
    void LoadNextFrame() override { m_frame = (m_frame + 1) % m_frames; }
    // Adding m_frames first keeps the remainder from going negative: with 5 frames, frame 0 goes
    // to 4. Both steps need at least one frame, and neither writes to the journal, unlike
    // LoadFrame.
    void LoadPreviousFrame() override { m_frame = (m_frame + m_frames - 1) % m_frames; }
    bool IsPlaying() const override { return m_playing; }
    void SetPlayState(bool play, bool) override { m_playing = play; }
    bool IsLooping() const override { return m_looping; }
    void ToggleLoop() override { m_looping = !m_looping; }
    int GetFrameHzIndex() const override { return m_rate; }
    int GetFrameHzIndexEnd() const override { return 9; }
    // The starting index 5 gives a rate of 9.
    float GetFrameHzValue() const override { return 1.5f * float(m_rate + 1); }
    void SetFrameHzIndex(int index, bool) override {
        m_rate = index;
        Log("rate " + std::to_string(index));
    }
    bool AreMovieControlsDirty() const override { return m_movieDirty; }
    void SetAreMovieControlsDirty(bool dirty) override { m_movieDirty = dirty; }
    void UpdateKeyFrameTime() override { Log("key time"); }
    int GetShaderPreset() const override { return m_preset; }
    // A preset exists when the test puts its number into m_stored; selecting one does not add it.
    bool HasShaderPreset(int preset) override { return m_stored.count(preset) != 0; }
    void SetShaderPreset(int preset) override {
        m_preset = preset;
        Log("preset " + std::to_string(preset));
    }
    void CreateHistogram() override { Log("histogram"); }
    void CalculateColoc() override { Log("coloc"); }
    void AutoWindow() override { Log("auto window"); }
    void AutoThreshold() override { Log("auto threshold"); }
    bool IsMeshReviewMode() const override { return m_review; }
    bool IsAttached() const override { return m_attached; }
    void SetIsAdjustingUniforms(bool adjusting) override { m_adjusting = adjusting; }
    void UpdateHistogram() override { Log("update histogram"); }
    void ActivateRender(int index, bool keep) override {
        // Logged before the range check, so a request for a render that does not exist still shows
        // in the journal while the current render stays.
        Log("render " + std::to_string(index) + (keep ? " kept" : ""));
        if (index >= 0 && index < int(m_renders.size())) m_renderId = index;
    }
    // The render's own switch; what the session would share goes to the journal.
    void ToggleChannel(int channel, bool on) override {
        Log("toggle " + std::to_string(channel) + (on ? " on" : " off"));
        if (Render* render = GetCurrentRender()) render->ToggleIntensityByChannel(channel, on, m_toggleListener);
    }
    void SetCurrentPalette(const std::string& name) override {
        m_palette = name;
        Log("palette " + name);
    }
    bool SaveSettings(std::string& why) override {
        // A refused save leaves no journal line, just the reason; a successful one leaves the
        // reason untouched.
        if (m_readOnly) {
            why = "the project is open read-only";
            return false;
        }
        Log("save");
        return true;
    }
    // The project's name leads the line, so project "A" loading frame 3 writes "A load 3" and
    // lines from two projects can be told apart.
    void Log(const std::string& line) { m_journal.push_back(m_name + " " + line); }

    std::string m_name;
    int m_channels;
    int m_dataType;
    int m_channelState = 0;
    std::vector<Render> m_renders;
    int m_renderId = 0;
    std::string m_palette;
    PaletteMap m_palettes;
    int m_frames = 5;
    int m_frame = 0;
    bool m_playing = false;
    bool m_looping = true;
    int m_rate = 5;
    bool m_movieDirty = false;
    int m_preset = 0;
    std::set<int> m_stored;
    bool m_review = false;
    bool m_attached = false;
    bool m_adjusting = false;
    bool m_readOnly = false;
    FakeJournal m_journal;
    struct ToggleListener : IntensityToggleListener {
        explicit ToggleListener(FakeProject& project) : m_project(project) {}
        void OnIntensityToggled(const std::string&) override { m_project.Log("toggle shared"); }
        FakeProject& m_project;
    } m_toggleListener{*this};
};


}  // namespace MenuTest
