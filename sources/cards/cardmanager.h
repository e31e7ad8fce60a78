#pragma once
// Keeps the cards of every project in the card database ("cards" in the user-configuration
// folder, keyed "PROJECT::CARD"), makes a card of the current view, saves a card with its
// picture off the frame thread, reads and writes card files, and restores cards: their
// projects open from the volume library on the frame thread, with the saved frame, render
// settings and poses, and in a session the projects are announced to everyone first.
// Storage calls work on any thread (the database is safe for concurrent use); restores and
// the shared-restore state belong to the frame thread.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "cards/cardrecord.h"

class CardSceneHost;
class CSharpCallback;
class Raster;
class VolumeLibrary;
namespace leveldb {
class DB;
}

class CardManager {
public:
    // A project's cards by card name.
    using ProjectCards = std::map<std::string, CardRecord>;
    // Told on the frame thread whether the card's projects opened, and why not.
    using RestoreDone = std::function<void(bool opened, const std::string& why)>;
    // Told on the frame thread whether a saved card reached the database, and its name.
    using CardSaved = std::function<void(bool stored, const std::string& cardName)>;

    struct Services {
        VolumeLibrary* library = nullptr;
        // Runs a job on the frame thread's next round of posted work.
        std::function<void(std::function<void()>)> postToFrameThread;
        // Runs `work` on a worker ahead of queued work, then `completion` on the frame thread.
        std::function<void(std::function<void()> work, std::function<void()> completion)> runTaskFirst;
    };

    // Storage only: no restores, CreateCard gives a default card.
    CardManager();
    explicit CardManager(Services services);
    ~CardManager();
    CardManager(const CardManager&) = delete;
    CardManager& operator=(const CardManager&) = delete;

    // ---- the database ------------------------------------------------------------------------
    bool HasDatabase() const { return m_db != nullptr; }
    // False without a database or when the write fails.
    bool SaveCardToDB(const std::string& projectName, const std::string& cardName, const CardRecord& card);
    // A default card without a database, for a missing key or a value that does not decode.
    CardRecord GetCard(const std::string& projectName, const std::string& cardName) const;
    // Every card stored under the project's exact name (never those of a project whose name
    // merely begins with it), by the card name after the key's last ':'.
    ProjectCards GetProjectCards(const std::string& projectName) const;
    // True also for a card that does not exist.
    bool DeleteCard(const std::string& projectName, const std::string& cardName);
    // Card files (".qvc"): one binary record, the path taken as given.
    static bool SaveCardToFile(const CardRecord& card, const std::string& path);
    static CardRecord GetSupplementalCard(const std::string& path);

    // ---- making and saving -------------------------------------------------------------------
    // The current view (default card without an application or a project).
    CardRecord CreateCard();
    // On a worker: the picture goes to the user's pictures folder as PNG, into the card as
    // Base64 PNG with a one-eighth thumbnail, and the card into the database under 32 random
    // lower-case hexadecimal digits. Then, on the frame thread, the card-saved callback and
    // `saved` (when given) are called, also when storing failed.
    void SaveCard(CardRecord card, Raster raster, CardSaved saved = {});

    // ---- restoring ----------------------------------------------------------------------------
    // In a session whose projects differ the card is announced first; connected and not a
    // shared restore, that is all here (the session reopens the projects on every user).
    // Otherwise the restore runs at the next frame-thread pump.
    void RestoreState(CardRecord card, bool isSharedRestore = false, bool isPlaceholder = false);
    // Opens the card's project with the named attached project (none when empty) at the next
    // frame-thread pump; `done` hears the outcome there (never after the manager is gone).
    void RestoreState(CardRecord card, const std::string& attachedName, RestoreDone done = {});
    std::pair<bool, CardRecord> GetIsRestoringSharedCard() const { return {m_isRestoringSharedCard, m_sharedCard}; }
    bool IsRestoringSharedCard() const { return m_isRestoringSharedCard; }
    // Sets the flag; the shared card goes back to a default card.
    void SetIsRestoringSharedCard(bool restoring);
    void SetSceneHost(std::unique_ptr<CardSceneHost> host);
    // A restore is queued and has not run yet (the application then leaves the session's
    // projects to it).
    bool HasPendingRestore() const { return m_pendingRestores > 0; }

    // ---- the host's callbacks (not owned; null skips) -------------------------------------------
    void SetCardSavedCallback(CSharpCallback* callback) { m_cardSavedCallback = callback; }
    void SetRefreshProjectInfoCallback(CSharpCallback* callback) { m_refreshProjectInfoCallback = callback; }
    void SetRefreshProjectTreeViewCallback(CSharpCallback* callback);
    // A host of our own without a callback object.
    void SetRefreshProjectTreeViewCallback(std::function<void()> callback);
    // Any thread (the IPC channel answers a refresh off the frame thread); the host's
    // callback is then called on that thread.
    void RefreshProjectTreeView();
    void CreateTest() {}

private:
    // Writes one card into the database (none: false).
    static bool StoreCard(leveldb::DB* db, const std::string& projectName, const std::string& cardName,
                          const CardRecord& card);
    void OpenDatabase();
    void RestoreProcedure(const CardRecord& card, bool isSharedRestore, bool isPlaceholder);
    void RestoreWithAttached(const CardRecord& card, const std::string& attachedName, const RestoreDone& done);
    // The steps both restores end with once the main project is open.
    void ApplyMainProject(const CardRecord& card, bool resetInRoom, const std::string& name);
    void FinishRestore();
    void Post(std::function<void(CardManager&)> job);

    Services m_services;
    // Shared with queued saves, which may outlive the manager.
    std::shared_ptr<leveldb::DB> m_db;
    bool m_hasCore = false;
    bool m_isRestoringSharedCard = false;
    std::atomic<int> m_pendingRestores{0};
    CardRecord m_sharedCard;
    CSharpCallback* m_cardSavedCallback = nullptr;
    CSharpCallback* m_refreshProjectInfoCallback = nullptr;
    // Guards the two tree-view callbacks, which are set on the frame thread and called on any.
    std::mutex m_treeViewMutex;
    CSharpCallback* m_refreshProjectTreeViewCallback = nullptr;
    std::shared_ptr<const std::function<void()>> m_refreshTreeView;
    std::unique_ptr<CardSceneHost> m_host;
    // Queued jobs hold this weakly: a job that runs after the manager is gone does nothing.
    std::shared_ptr<CardManager*> m_self;
};
