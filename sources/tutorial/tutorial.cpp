#include "tutorial/tutorial.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <pugixml.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzvrworldtransform.h"

Tutorial::Tutorial(TutorialServices services) : m_services(std::move(services)) {}

bool Tutorial::Init(const std::string& fileName) {
    KZ::FileHandle file = KZ::FileSystem::OpenFile(fileName);
    if (!file.Valid()) {
        Print(LogError, "Missing file: %s", fileName.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    return LoadText(file.ReadAll(), fileName);
}

bool Tutorial::LoadText(const std::string& text, const std::string& fileName) {
    m_steps.clear();
    m_current = 0;
    m_elapsed = 0;
    m_running = false;
    if (text.size() > k_maxFileBytes) {
        Print(LogError, "Tutorial %s: %zu bytes, more than %zu; no steps", fileName.c_str(), text.size(), k_maxFileBytes);
        return false;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        Print(LogError, "Tutorial %s does not parse: %s at byte %lld; no steps", fileName.c_str(), parsed.description(),
              static_cast<long long>(parsed.offset));
        return false;
    }
    const pugi::xml_node root = document.child("tutorial");
    if (!root) {
        Print(LogError, "Tutorial %s has no tutorial element; no steps", fileName.c_str());
        return false;
    }
    for (pugi::xml_node node = root.child("step"); node; node = node.next_sibling("step")) {
        if (m_steps.size() == k_maxSteps) {
            Print(LogError, "Tutorial %s: more than %zu steps; no steps", fileName.c_str(), k_maxSteps);
            m_steps.clear();
            return false;
        }
        TutorialStep step;
        step.name = node.attribute("name").value();
        step.text = node.attribute("text").value();
        step.endEvent = node.attribute("endevent").value();
        // A negative time would end the step at once; it is read as no limit.
        step.duration = std::max(0, node.attribute("duration").as_int(0));
        for (pugi::xml_node var = node.child("var"); var; var = var.next_sibling("var"))
            step.flags[var.attribute("name").value()] = var.attribute("value").as_bool(false);
        m_steps.push_back(std::move(step));
    }
    return true;
}

bool Tutorial::Start() {
    if (m_steps.empty()) {
        Print(LogWarning, "Tutorial: no steps are loaded; not started");
        return false;
    }
    m_running = true;
    m_current = 0;
    m_elapsed = 0;
    return true;
}

void Tutorial::Stop() {
    m_running = false;
    m_current = 0;
    m_elapsed = 0;
}

bool Tutorial::GetVar(const std::string& name) const {
    if (!m_running || m_current < 0 || static_cast<size_t>(m_current) >= m_steps.size()) return false;
    const auto& flags = m_steps[static_cast<size_t>(m_current)].flags;
    const auto found = flags.find(name);
    return found != flags.end() && found->second;
}

void Tutorial::Advance() {
    m_elapsed = 0;
    ++m_current;
}

void Tutorial::OnEvent(const std::string& name) {
    if (!m_running || m_current < 0 || static_cast<size_t>(m_current) >= m_steps.size()) return;
    const TutorialStep& step = m_steps[static_cast<size_t>(m_current)];
    if (step.endEvent.empty() || name != step.endEvent) return;
    Advance();
    if (static_cast<size_t>(m_current) == m_steps.size()) Stop();
}

void Tutorial::Update(float seconds) {
    // Whole milliseconds of the frame; a step that runs for weeks stops counting at the top.
    if (std::isfinite(seconds) && seconds > 0.0f) {
        const double add = std::floor(static_cast<double>(seconds) * 1000.0);
        const double sum = static_cast<double>(m_elapsed) + add;
        m_elapsed = sum >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(sum);
    }
    if (!m_running) return;
    if (m_current < 0 || static_cast<size_t>(m_current) >= m_steps.size()) {
        Stop();
        return;
    }
    const TutorialStep& step = m_steps[static_cast<size_t>(m_current)];
    if (!step.text.empty()) DrawPanel(step);
    if (step.duration != 0 && m_elapsed > step.duration) Advance();
}

void Tutorial::DrawPanel(const TutorialStep& step) {
    if (!m_services.geometry || !m_services.world || !m_services.panel) return;
    const std::shared_ptr<KZ::Texture> texture = m_services.panel(step.text);
    if (!texture) return;
    // One unit of the user's forward axis in front of the centre.
    const glm::vec3 position =
        m_services.world->GetTransformedCenter() - glm::vec3(m_services.world->GetCombinedMatrix()[2]);
    m_services.geometry->AddVertexRGB(position, 0.0012f, {255, 255, 255});
    m_services.geometry->SetBillboardTexture(texture, {900, 300}, {450, 150});
    m_services.geometry->EndBillboards();
}
