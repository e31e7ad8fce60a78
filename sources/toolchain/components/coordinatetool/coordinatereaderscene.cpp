#include "toolchain/components/coordinatetool/coordinatereaderscene.h"

#include <cmath>
#include <cstdio>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzvr/kzvrbackend.h"
#include "projects/voxelproject/crosshair.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/toolchain.h"

void CoordinateReaderScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_coordinateSystem = "World";
    m_unitText = "m";
}

glm::vec3 CoordinateReaderScene::ComputeReading(const KZ::VR::IController& controller) {
    const glm::vec3 tip = GetControllerTipPosition(controller);
    if (m_coordinateSystem == "World") {
        m_unitText = "m";
        return tip;
    }
    m_unitText = m_projectUnit;
    return GetControllerTipInProject(controller);
}

void CoordinateReaderScene::Update(float) {
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!project || !controller) return;
    m_projectUnit = project->GetProjectUnit();
    m_reading = ComputeReading(*controller);
    if (m_services->capturingKeyFrames && m_services->capturingKeyFrames()) return;
    if (GeometryRenderer* renderer = m_services->geometry) {
        renderer->AddVertex(GetControllerTipPosition(*controller), 0.0025f, glm::ivec4(255, 0, 0, 255));
        if (m_services->sharePoints) m_services->sharePoints();
        renderer->EndPoints();
    }
}

bool CoordinateReaderScene::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other,
                                            int button) {
    DefaultToolScene::OnButtonUnpress(controller, other, button);
    if (button == KZ::VR::ButtonPad) {
        m_coordinateSystem = m_coordinateSystem == "World" ? "Object" : "World";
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

std::vector<std::string> CoordinateReaderScene::DisplayLines() const {
    char values[160];
    std::snprintf(values, sizeof(values), "<c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c>",
                  double(m_reading.x), double(m_reading.y), double(m_reading.z));
    return {"CoordSys: <c#a0a010ff>" + m_coordinateSystem + " / " + m_unitText + "</c>", values};
}
