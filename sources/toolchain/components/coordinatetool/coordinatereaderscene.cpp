/*
 * Shows the controller tip's coordinates and moves the project's crosshair to it. Update takes the
 * reading, formats it into the display's two texts and then draws the display and the tip's point.
 * The pad only flips m_inWorld, so the new system's values come with the next Update that has a
 * project and a controller.
 */
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"

#include <cmath>
#include <cstdio>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/crosshair.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/toolchain.h"

namespace {
// The world's unit, a character: GCC 12 at -O3 reads the assignment of a one-letter literal to
// a string as an overlapping copy (a known false -Wrestrict).
constexpr char k_metres = 'm';
}  // namespace

void CoordinateReaderScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_inWorld = true;
    m_unitText = k_metres;
}

// Sets the unit together with the value, so the display does not pair a reading with the other
// system's unit.
glm::vec3 CoordinateReaderScene::ComputeReading(const KZ::VR::IController& controller) {
    const glm::vec3 tip = GetControllerTipPosition(controller);
    if (m_inWorld) {
        m_unitText = k_metres;
        return tip;
    }
    m_unitText = m_projectUnit;
    return GetControllerTipInProject(controller);
}

void CoordinateReaderScene::Update(float) {
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    const KZ::VRWorldTransform* world = context ? context->world : nullptr;
    if (!controller) return;
    // Without a project the display keeps its last reading.
    if (project) {
        // Must precede ComputeReading, which copies this unit for a reading in the project.
        m_projectUnit = project->GetProjectUnit();
        m_reading = ComputeReading(*controller);
        FillDisplay();
    }
    m_display.Show(m_services->drawDisplay, m_services->geometry, controller.get(), world);
    if (!project) return;
    if (m_services->capturingKeyFrames && m_services->capturingKeyFrames()) return;
    if (GeometryRenderer* renderer = m_services->geometry) {
        renderer->AddVertex(GetControllerTipPosition(*controller), 0.0025f, glm::ivec4(255, 0, 0, 255));
        if (m_services->sharePoints) m_services->sharePoints();
        renderer->EndPoints();
    }
}

// The base class hears the release too, but its result is dropped. A pad release returns true; a
// trigger release returns false even when it has moved the crosshair.
bool CoordinateReaderScene::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other,
                                            int button) {
    DefaultToolScene::OnButtonUnpress(controller, other, button);
    if (button == KZ::VR::ButtonPad) {
        m_inWorld = !m_inWorld;
        return true;
    }
    if (button != KZ::VR::ButtonTrigger || !controller) return false;
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    const std::shared_ptr<Crosshair> crosshair = project ? project->GetCrosshair() : nullptr;
    const glm::vec3 tip = GetControllerTipInProject(*controller);
    // A pose that is no number moves nothing.
    if (crosshair && std::isfinite(tip.x) && std::isfinite(tip.y) && std::isfinite(tip.z)) crosshair->SetPosition(tip);
    return false;
}

void CoordinateReaderScene::FillDisplay() {
    char text[160];
    const std::string_view system = GetCoordinateSystem();
    // A string_view need not end in a null character, so its length is passed along; snprintf cuts
    // a text that is too long for the buffer.
    std::snprintf(text, sizeof(text), "CoordSys: <c#a0a010ff>%.*s / %s</c>", static_cast<int>(system.size()), system.data(),
                  m_unitText.c_str());
    m_display.SetText(0, text);
    // A reading of (1.234, -0.5, 2) gives 1.23, -0.50 and 2.00, separated by the <n> marks.
    std::snprintf(text, sizeof(text), "<c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c>",
                  double(m_reading.x), double(m_reading.y), double(m_reading.z));
    m_display.SetText(1, text);
}

// Formats the texts anew from the stored state, but takes no new reading.
std::vector<std::string> CoordinateReaderScene::DisplayLines() {
    FillDisplay();
    return {m_display.GetLines()[0].text, m_display.GetLines()[1].text};
}
