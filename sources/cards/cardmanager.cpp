#include "cards/cardmanager.h"

#include "datalibraries/volumelibrary.h"

CardManager::CardManager(Services services)
    : m_services(std::move(services)), m_self(std::make_shared<CardManager*>(this)) {}

CardManager::~CardManager() = default;

void CardManager::RestoreState(const CardRecord& card, const std::string& attachedName, RestoreDone done) {
    std::weak_ptr<CardManager*> self = m_self;
    m_services.postToFrameThread([self, card, attachedName, done = std::move(done)] {
        if (const std::shared_ptr<CardManager*> manager = self.lock()) (*manager)->Restore(card, attachedName, done);
    });
}

void CardManager::Restore(const CardRecord& card, const std::string& attachedName, const RestoreDone& done) {
    const auto report = [&done](bool opened, const std::string& why) {
        if (done) done(opened, why);
    };
    VolumeLibrary* library = m_services.library;
    if (!library || !library->HasEntry(card.m_projectName)) {
        report(false, "the library has no project named \"" + card.m_projectName + "\"");
        return;
    }
    if (!attachedName.empty() && !library->HasEntry(attachedName)) {
        report(false, "the library has no project named \"" + attachedName + "\"");
        return;
    }
    if (!m_opener) {
        report(false, "this session opens no projects");
        return;
    }
    const std::string path = library->GetEntry(card.m_projectName).path;
    const std::string attachedPath = attachedName.empty() ? std::string() : library->GetEntry(attachedName).path;
    std::string why;
    const bool opened = m_opener(path, attachedPath, why);
    report(opened, why);
}

void CardManager::RefreshProjectTreeView() {
    if (m_refreshTreeView) m_refreshTreeView();
}

void CardManager::SetIsRestoringSharedCard(bool restoring) {
    m_restoringShared = restoring;
    m_sharedCard = CardRecord();
}
