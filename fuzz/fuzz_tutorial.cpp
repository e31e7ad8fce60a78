// Reads arbitrary bytes as "Tutorial.xml", then runs what was read: started, fed each step's
// own end event and some frames, its flags read, its panel and its button labels drawn.
#include <cstdint>
#include <memory>
#include <string>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/buttonlabel.h"
#include "tutorial/tutorial.h"
#include "fuzzsupport.h"

// The text is loaded into a Tutorial whose services point at local objects, and the run ends early
// if it does not start. A bounded loop then alternates end events with time steps, so that steps
// can finish either way or not at all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoggingFunc = nullptr;
    QvFuzz::QuietEngine(1, true);
    const std::string text(reinterpret_cast<const char*>(data), size);
    KZ::VRWorldTransform world;
    GeometryRenderer geometry(0);
    TutorialServices services;
    services.world = &world;
    services.geometry = &geometry;
    int texture = 0;
    services.panel = [&texture](const std::string&) {
        // The aliasing constructor with an empty owner gives a non-null pointer that frees
        // nothing. It points at an int, so it may be tested or passed on but never dereferenced as
        // a texture.
        return std::shared_ptr<KZ::Texture>(std::shared_ptr<void>(), reinterpret_cast<KZ::Texture*>(&texture));
    };
    Tutorial tutorial(services);
    ControllerLabelServices labels;
    labels.geometry = &geometry;
    labels.world = &world;
    KZ::VR::DesktopController hand("hand");
    tutorial.LoadText(text);
    if (!tutorial.Start()) return 0;
    const auto steps = tutorial.GetSteps();
    // The bound ends the run even if the tutorial never stops: three steps give at most eight
    // passes.
    for (size_t i = 0; i < steps.size() * 2 + 2 && tutorial.IsRunning(); ++i) {
        const int32_t current = tutorial.GetCurrentStep();
        if (current >= 0 && static_cast<size_t>(current) < steps.size()) {
            const TutorialStep& step = steps[static_cast<size_t>(current)];
            for (const auto& [name, on] : step.flags) tutorial.GetVar(name);
            DrawTutorialButtonLabels(labels, hand, &tutorial);
            if (i % 2 == 0) tutorial.OnEvent(step.endEvent);
        }
        // Events follow i % 2 and time i % 3, so six passes cover every pairing: pass 0 has an
        // event and no time, pass 1 time alone, pass 2 both, pass 3 neither.
        tutorial.Update(i % 3 == 0 ? 0.0f : 1000.0f);
        geometry.Clear(false);
    }
    return 0;
}
