#pragma once
// Restores cards: opens a card's project (and attached project) from the volume library on
// the frame thread, and tells the host when its project list should be refreshed.
// Frame thread only, apart from RestoreState's queuing.
#include <functional>
#include <memory>
#include <string>

#include "cards/cardrecord.h"

class VolumeLibrary;

class CardManager {
public:
    // Opens project files (an attached one when not empty) in the running application;
    // false with the reason when they could not be opened.
    using ProjectOpener =
        std::function<bool(const std::string& path, const std::string& attachedPath, std::string& why)>;
    // Told whether the card's projects opened, and why not.
    using RestoreDone = std::function<void(bool opened, const std::string& why)>;

    struct Services {
        VolumeLibrary* library = nullptr;
        // Runs a job on the frame thread's next round of posted work.
        std::function<void(std::function<void()>)> postToFrameThread;
    };

    explicit CardManager(Services services);
    ~CardManager();
    CardManager(const CardManager&) = delete;
    CardManager& operator=(const CardManager&) = delete;

    // The application's way of opening projects; without one no card opens.
    void SetProjectOpener(ProjectOpener opener) { m_opener = std::move(opener); }
    // Queues on the frame thread the opening of the card's project from the volume library,
    // with the attached project when `attachedName` is not empty; returns at once. `done`
    // (when given) hears the outcome on the frame thread; never after this manager is gone.
    void RestoreState(const CardRecord& card, const std::string& attachedName, RestoreDone done = {});

    // The host's refresh of its project list, when it set one.
    void SetRefreshProjectTreeViewCallback(std::function<void()> callback) { m_refreshTreeView = std::move(callback); }
    void RefreshProjectTreeView();
    void SetIsRestoringSharedCard(bool restoring);
    bool IsRestoringSharedCard() const { return m_restoringShared; }
    const CardRecord& GetSharedCard() const { return m_sharedCard; }

private:
    void Restore(const CardRecord& card, const std::string& attachedName, const RestoreDone& done);

    Services m_services;
    ProjectOpener m_opener;
    std::function<void()> m_refreshTreeView;
    bool m_restoringShared = false;
    CardRecord m_sharedCard;
    // Queued jobs hold this weakly: a job that runs after the manager is gone does nothing.
    std::shared_ptr<CardManager*> m_self;
};
