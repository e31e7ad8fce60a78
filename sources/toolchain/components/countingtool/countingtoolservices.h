#pragma once
// What the counting tool reaches of the session; the core fills it. Members may be empty:
// the tool then skips what needs them.
#include <functional>
#include <string>

#include <glm/vec3.hpp>

class CountingPointManager;
class CountProofreader;
class GeometryRenderer;
class LineRunSync;

struct CountingToolServices {
    // The current project's points and proofreader; null without a project.
    std::function<CountingPointManager*()> points;
    std::function<CountProofreader*()> proofreader;
    // The current project's scale (scene units per project unit) and its project-to-scene map.
    std::function<float()> projectScale;
    std::function<glm::vec3(const glm::vec3&)> projectToScene;
    // The frame's geometry and the sharing of its runs with the other users.
    GeometryRenderer* geometry = nullptr;
    LineRunSync* lines = nullptr;
    std::function<void()> sharePoints;
    // The world-state key frame at the current time is written again, when there is one.
    std::function<void()> recaptureKeyFrame;
    std::function<bool()> capturingKeyFrames;
    std::function<bool()> menuOpen;
    std::function<void(const std::string& text, int milliseconds)> notify;
    std::function<void(const std::string& text)> notifyPersistent;
    std::function<void(const std::string& text, int milliseconds)> warn;
    std::function<void()> celebrate;
    // The menu's commands: the automatic count over the current project, as `auto-count` runs
    // it; the counted points as a mask in the region of interest; the VR-off countdown.
    std::function<int()> channelCount;
    std::function<void()> runTiled;
    std::function<void()> createRoiWithPoints;
    std::function<void(float seconds)> vrOffTimer;
};
