/*
 * Runs a two-state loop on the frame times given to Update: waiting, where stillness adds up, and
 * running, where projects are cycled until the head moves. Both states measure movement from the
 * same reference position, which is replaced on each change of state and whenever the head leaves
 * the stillness tolerance. ShowNextProject picks a library entry by keyword and hands it to the
 * opener. The session is reached through optional functions, so a missing one skips its step.
 */
#include "screensaver/screensaver.h"

#include <cmath>
#include <set>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "datalibraries/volumelibrary.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projectfileio/projectio.h"
#include "screensaver/projectopener.h"

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string Trim(const std::string& text) {
    const char* k_space = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(k_space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(k_space) - first + 1);
}

// Skips an empty std::function, which would otherwise throw std::bad_function_call when invoked.
template <typename F, typename... A>
void Call(const F& function, A&&... args) {
    if (function) function(std::forward<A>(args)...);
}

}  // namespace

ScreenSaver::ScreenSaver(Services services) : m_services(std::move(services)) {}

ScreenSaver::~ScreenSaver() = default;

void ScreenSaver::SetIsExhibitMode(bool on) {
    m_exhibitMode = on;
    if (!on) return;
    Call(m_selectDefaultTools);
    Call(m_services.hideDisplayViews);
}

bool ScreenSaver::CurrentHead(glm::vec3& head) const {
    KZ::VR::IVRBackend* vr = m_services.vr ? m_services.vr() : nullptr;
    if (!vr) return false;
    head = vr->GetHeadPosition();
    return true;
}

float ScreenSaver::GetHeadMovement() const {
    glm::vec3 head;
    if (!CurrentHead(head)) return 0.0f;
    return glm::length(head - m_headPosition);
}

void ScreenSaver::Update(float dt) {
    // A NaN added to a timer would stay there and make each later comparison false, so a bad frame
    // time counts as no time.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    KZ::VR::IVRBackend* vr = m_services.vr ? m_services.vr() : nullptr;
    const bool worn = vr && vr->IsHeadsetWorn();
    // Fires on the change from not worn to worn. It stands before the tracking check below so that
    // the worn state stays current in skipped frames too.
    if (worn && !m_headsetWorn) Call(m_services.resetCameraTransformation);
    m_headsetWorn = worn;

    glm::vec3 head(0.0f);
    const bool hasHead = CurrentHead(head);
    // Lost tracking tells nothing about stillness: the frame is skipped rather than letting
    // a NaN reference stop every later movement test.
    if (hasHead && !Finite(head)) return;
    const float movement = hasHead ? glm::length(head - m_headPosition) : 0.0f;

    std::string name;
    const bool hasProject = m_services.projectName && m_services.projectName(name);
    if (m_on) {
        if (movement > k_wakeDistance) {
            // The waking position becomes the new reference, so the next idle period is measured
            // from where the head is now.
            m_headPosition = head;
            Call(m_services.setPlayIntroSequence, false);
            m_cycleTimer = 0.0f;
            m_idleTimer = 0.0f;
            m_on = false;
            if (hasProject) Call(m_services.setProjectFoveated, true);
            return;
        }
        m_cycleTimer += dt;
        // Without an open project the cycle time is not waited for: the search is repeated each
        // frame until one is open.
        if (m_cycleTimer >= k_cycleSeconds || !hasProject) {
            m_cycleTimer = 0.0f;
            ShowNextProject();
        }
        return;
    }

    if (!(m_services.isVRActive && m_services.isVRActive())) return;
    // With a drift of 2 mm per frame the distances are 2, 4 and 6 mm; the third exceeds 5 mm and
    // restarts the idle time.
    if (movement > k_stillnessTolerance) {
        // The reference moves only once the head has left it, so a slow drift adds up.
        m_headPosition = head;
        m_idleTimer = 0.0f;
        return;
    }
    m_idleTimer += dt;
    if (m_idleTimer < k_idleSeconds) return;
    m_headPosition = head;
    Call(m_services.disableDroneCamera);
    if (hasProject) Call(m_services.resetProjectPosition);
    Call(m_services.setPlayIntroSequence, true);
    m_cycleTimer = 0.0f;
    m_on = true;
    // The loop runs with foveation off; the wake branch above turns it on again.
    if (hasProject) Call(m_services.setProjectFoveated, false);
}

std::vector<std::string> ScreenSaver::SplitKeywords(const std::string& setting) {
    std::vector<std::string> keywords;
    size_t start = 0;
    // Equality is let in so that an empty setting or a trailing comma still yields a last, empty
    // piece, which is dropped. The last piece sets start to size + 1, ending the loop. "a, ,b"
    // gives "a" and "b".
    while (start <= setting.size()) {
        size_t end = setting.find(',', start);
        if (end == std::string::npos) end = setting.size();
        std::string keyword = Trim(setting.substr(start, end - start));
        if (!keyword.empty()) keywords.push_back(std::move(keyword));
        start = end + 1;
    }
    if (keywords.empty()) keywords.emplace_back();
    return keywords;
}

void ScreenSaver::ShowNextProject() {
    const std::vector<VolumeLibrary::LibraryEntry> entries =
        m_services.library ? m_services.library->GetLibraryEntries() : std::vector<VolumeLibrary::LibraryEntry>{};
    std::string current;
    const bool hasProject = m_services.projectName && m_services.projectName(current);
    if (!hasProject) current.clear();
    // With no project open there is nothing to get past, so the first suitable entry is accepted.
    bool passed = !hasProject;

    std::set<std::string> candidates;
    for (const std::string& keyword : SplitKeywords(ConfigManager::GetStringVariable("exhibitModeKeywords")))
        for (const VolumeLibrary::LibraryEntry& entry : entries)
            if (entry.notes.find(keyword) != std::string::npos) candidates.insert(entry.name);
    if (candidates.empty() && !hasProject) return;

    // From the first entry, wrapping: past the open project the next candidate that is a
    // project file is taken. Two rounds visit every entry after the open one whatever its place.
    const VolumeLibrary::LibraryEntry* chosen = nullptr;
    const size_t count = entries.size();
    // With entries A, B, C, B open and A the sole candidate, step 0 rejects A, step 1 passes B,
    // step 2 rejects C and step 3 takes A.
    for (size_t step = 0; step < 2 * count && !chosen; ++step) {
        const VolumeLibrary::LibraryEntry& entry = entries[step % count];
        if (hasProject && entry.name == current) {
            if (passed) return;  // a whole round found nothing else
            passed = true;
            continue;
        }
        if (passed && candidates.count(entry.name) && ProjectIO::IsAProjectFile(entry.path)) chosen = &entry;
    }
    if (!chosen) return;

    if (m_opener) m_opener->OpenLibraryProject(chosen->name, chosen->path);
    // Asked again because the opener may have finished at once or may still be waiting for a later
    // frame.
    if (m_services.projectName && m_services.projectName(current)) Call(m_services.resetProjectPosition);
    Call(m_services.setPlayIntroSequence, true);
}
