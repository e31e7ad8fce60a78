/*
 * Keeps the name of the shown supplemental file, which changes in two ways. SetDisplayImage takes
 * it from a local path and passes it to the required-file callback and to a running recording.
 * Update copies it from the shared world state when the name there changes.
 */
#include "foundation/supplementalfilemanager/supplementalfilemanager.h"

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/worldstate.h"

SupplementalFileManager::SupplementalFileManager(Services services) : m_services(std::move(services)) {}

void SupplementalFileManager::SetDisplayImage(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (m_services.requireSupplementalFile) m_services.requireSupplementalFile(name);
    // A recording keeps the name alone; the replay finds the file in the library.
    if (m_services.client && m_services.client->GetState() == MultiplayerClient::Recording)
        m_services.client->UpdateSupplementalImage(name, KZ::FileHandle());
    m_displayImageName = name;
}

void SupplementalFileManager::SetSlideIndex(int index) {
    // No active file list yet: its end is index 0.
    const int count = 0;
    m_slideIndex = index < 0 || index == count ? count : (index > count ? 0 : index);
    SetDisplayImage({});
}

void SupplementalFileManager::Update(float) {
    if (!m_services.worldState) return;
    const std::string& shared = m_services.worldState->GetSupplementalName();
    // Compared with the last shared name, not the displayed one, so a locally set image stays
    // until the shared name changes.
    if (shared == m_lastSessionImageName) return;
    m_lastSessionImageName = shared;
    m_displayImageName = shared;
}
