#pragma once
// What the DVID slice tool reaches of the session; the core fills it. Each getter is asked at
// each use and may answer null or false: the tool then does nothing that needs it.
#include <functional>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class DVIDGrabber;
class ITransformation;

struct DVIDSliceToolServices {
    // Whether a project is open, and its DVID grabber and placement (null without one).
    std::function<bool()> projectOpen;
    std::function<DVIDGrabber*()> grabber;
    std::function<ITransformation*()> transformation;
    // The open volume project's cut plane (normal and offset, project coordinates).
    std::function<void(const glm::vec4& plane)> setCutPlane;
    // The headset back end in use (2: Oculus, whose controllers hold their tip further out).
    std::function<int()> vrState;
    // Shows the hint "Set DVID address to use this tool" at a scene point for this frame.
    std::function<void(const glm::vec3& scene)> showHint;
};
