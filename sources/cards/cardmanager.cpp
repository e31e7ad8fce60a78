/*
 * Stores cards as binary records, either as values in a LevelDB database or as single files; both
 * forms share the same record reader and writer. The constructors open the database once, and if
 * that fails the manager lives on without it: storing and deleting answer false, reading gives
 * default or empty results. Work for the frame thread goes through Post, which counts it and ties
 * it weakly to the manager. The tree-view callbacks are copied under a mutex and called outside
 * it.
 */
#include "cards/cardmanager.h"

#include <leveldb/db.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>

#include <string_view>

#include "cards/cardscenehost.h"
#include "cards/privatedbenv.h"
#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/csharpcallback.h"

namespace {

std::string CardKey(const std::string& projectName, const std::string& cardName) {
    return projectName + "::" + cardName;
}

// The bytes must stay valid during the call. After a false result the card may be partly filled,
// which is why GetCard returns a new one then.
bool DecodeCard(const char* data, size_t size, CardRecord& card) {
    // The value is read in place: no copy of the bytes.
    KZ::FileHandle file(new KZ::MemoryFileNoCopy(data, size), "card");
    return ReadCardRecord(file, card);
}

}  // namespace

// The shared pointer owns only a small cell holding the manager's address, not the manager. It
// expires with the manager, and queued jobs can tell from that. Without services m_hasCore stays
// false, so a database failure is logged but not announced to the user.
CardManager::CardManager() : m_self(std::make_shared<CardManager*>(this)) { OpenDatabase(); }

CardManager::CardManager(Services services)
    : m_services(std::move(services)), m_hasCore(true), m_self(std::make_shared<CardManager*>(this)) {
    OpenDatabase();
}

CardManager::~CardManager() = default;

void CardManager::OpenDatabase() {
    const std::filesystem::path folder = KZ::FileSystem::GetAbsolutePath("cards", KZ::Location::LocalAppData);
    std::error_code error;
    // Only the parent is made here; LevelDB creates the database folder itself. An error is not
    // examined, as opening the database would then fail and report it.
    std::filesystem::create_directories(folder.parent_path(), error);
    leveldb::Options options;
    options.create_if_missing = true;
    options.env = Cards::PrivateDatabaseEnv();
    // A database an older version made readable to others becomes private too.
    if (std::filesystem::is_directory(folder, error)) {
        // Gives the folder mode 0700 and, below, its files 0600. The folder keeps the execute bit
        // because its owner could not enter it otherwise.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     error);
        // Every step uses the error code instead of exceptions, and the first error ends the walk
        // without keeping the database from being opened.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error))
                std::filesystem::permissions(it->path(),
                                             std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::replace, error);
        error.clear();
    }
    leveldb::DB* db = nullptr;
    const leveldb::Status status = leveldb::DB::Open(options, folder.string(), &db);
    if (status.ok()) {
        // LevelDB hands over a raw pointer that the caller must delete; the shared pointer takes
        // that on.
        m_db.reset(db);
        return;
    }
    Print(LogWarning, "The card database %s could not be opened: %s", folder.string().c_str(), status.ToString().c_str());
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    if (m_hasCore && ConfigManager::GetBoolVariable("childWindow"))
        NotificationMessage("%s",
                            "Qvistor can't seem to access your cards. Card features will be disabled for now, and "
                            "pictures taken in Qvistor will just be saved in your user pictures directory.");
}

bool CardManager::SaveCardToDB(const std::string& projectName, const std::string& cardName, const CardRecord& card) {
    return StoreCard(m_db.get(), projectName, cardName, card);
}

// Static and given the database, so it needs no living manager. An existing card under the same
// key is replaced.
bool CardManager::StoreCard(leveldb::DB* db, const std::string& projectName, const std::string& cardName,
                            const CardRecord& card) {
    if (!db) return false;
    KZ::MemoryFileAppenable* memory = new KZ::MemoryFileAppenable();
    const KZ::FileHandle file(memory, "card");
    if (!WriteCardRecord(file, card)) return false;
    // Built with an explicit size, since a binary record may contain zero bytes that would cut a
    // plain C string short.
    const std::string value(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
    // Default write options do not wait for the disk: a stored card survives a crash of the
    // program, but a power failure may lose the newest ones.
    const leveldb::Status status = db->Put(leveldb::WriteOptions(), CardKey(projectName, cardName), value);
    if (!status.ok()) {
        Print(LogError, "The card %s could not be stored: %s", CardKey(projectName, cardName).c_str(),
              status.ToString().c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    }
    return status.ok();
}

CardRecord CardManager::GetCard(const std::string& projectName, const std::string& cardName) const {
    if (!m_db) return CardRecord();
    std::string value;
    // A missing key and a read error end alike, so the caller cannot tell them apart from the
    // result.
    if (!m_db->Get(leveldb::ReadOptions(), CardKey(projectName, cardName), &value).ok()) return CardRecord();
    CardRecord card;
    if (!DecodeCard(value.data(), value.size(), card)) return CardRecord();
    return card;
}

CardManager::ProjectCards CardManager::GetProjectCards(const std::string& projectName) const {
    ProjectCards cards;
    if (!m_db) return cards;
    // Keys sort bytewise, so the project's own keys "NAME::CARD" lie together from "NAME::"
    // on, past every key of a longer name such as "NAME2" ('2' sorts before ':') and before
    // "NAMEstem". The project's part of a key is all up to its last "::": a name holding ':'
    // is told apart, and "NAME::sub::CARD" belongs to the project "NAME::sub".
    const std::string prefix = projectName + "::";
    const std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(leveldb::ReadOptions()));
    for (it->Seek(prefix); it->Valid(); it->Next()) {
        const leveldb::Slice key = it->key();
        // Keys come in sorted order, so the first one without the prefix ends the project's range
        // and the rest of the database is not read.
        if (!key.starts_with(prefix)) break;
        const std::string_view rest(key.data() + prefix.size(), key.size() - prefix.size());
        if (rest.find("::") != std::string_view::npos) continue;
        const size_t colon = rest.rfind(':');
        const std::string cardName(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
        // The slice points into the iterator's memory and is valid only until the iterator moves,
        // so the value is decoded before the next step.
        const leveldb::Slice value = it->value();
        DecodeCard(value.data(), value.size(), cards[cardName]);
    }
    return cards;
}

bool CardManager::DeleteCard(const std::string& projectName, const std::string& cardName) {
    if (!m_db) return false;
    return m_db->Delete(leveldb::WriteOptions(), CardKey(projectName, cardName)).ok();
}

bool CardManager::SaveCardToFile(const CardRecord& card, const std::string& path) {
    const KZ::FileHandle file = KZ::FileSystem::OpenFile(path, KZ::IFile::FILE_WRITE, KZ::Location::WorkingDir);
    if (!file.Valid()) {
        Print(LogError, "The card file %s could not be written", path.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    const bool written = WriteCardRecord(file, card);
    // Flushed before HasFailed is asked, so that errors from writing buffered bytes are included
    // in the answer.
    file.Flush();
    return written && !file.HasFailed();
}

CardRecord CardManager::GetSupplementalCard(const std::string& path) {
    const KZ::FileHandle file = KZ::FileSystem::OpenFile(path, KZ::IFile::FILE_READ, KZ::Location::WorkingDir);
    CardRecord card;
    if (!file.Valid()) {
        Print(LogError, "The card file %s could not be opened", path.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return card;
    }
    ReadCardRecord(file, card);
    return card;
}

CardRecord CardManager::CreateCard() {
    CardRecord card;
    // Without a scene host the card keeps its defaults. After a failed capture a new card is
    // returned, so nothing half filled gets out.
    if (m_host && !m_host->CaptureView(card)) return CardRecord();
    return card;
}

void CardManager::SetIsRestoringSharedCard(bool restoring) {
    m_isRestoringSharedCard = restoring;
    m_sharedCard = CardRecord();
}

void CardManager::SetSceneHost(std::unique_ptr<CardSceneHost> host) { m_host = std::move(host); }

void CardManager::SetRefreshProjectTreeViewCallback(CSharpCallback* callback) {
    std::lock_guard<std::mutex> lock(m_treeViewMutex);
    m_refreshProjectTreeViewCallback = callback;
}

void CardManager::SetRefreshProjectTreeViewCallback(std::function<void()> callback) {
    // An empty function becomes a null pointer, which RefreshProjectTreeView tests for. Sharing it
    // lets a running call keep its function alive while another thread replaces it.
    auto shared = callback ? std::make_shared<const std::function<void()>>(std::move(callback)) : nullptr;
    std::lock_guard<std::mutex> lock(m_treeViewMutex);
    m_refreshTreeView = std::move(shared);
}

void CardManager::RefreshProjectTreeView() {
    // Called without the lock: a callback may set the callbacks again.
    CSharpCallback* host = nullptr;
    std::shared_ptr<const std::function<void()>> own;
    {
        std::lock_guard<std::mutex> lock(m_treeViewMutex);
        host = m_refreshProjectTreeViewCallback;
        own = m_refreshTreeView;
    }
    // Both callbacks run when both are set, the host's first, on the calling thread.
    if (host) host->PerformVoidCallback();
    if (own) (*own)();
}

void CardManager::Post(std::function<void(CardManager&)> job) {
    // Without the service the job is dropped and not counted, so HasPendingRestore cannot stay
    // true for work that will never run.
    if (!m_services.postToFrameThread) return;
    std::weak_ptr<CardManager*> self = m_self;
    // Counted before the job is handed over, so the restore is already pending when Post returns
    // and the job's own decrement cannot come first.
    m_pendingRestores.fetch_add(1);
    m_services.postToFrameThread([self, job = std::move(job)] {
        if (const std::shared_ptr<CardManager*> manager = self.lock()) {
            (*manager)->m_pendingRestores.fetch_sub(1);
            // The count has dropped by now, so a job does not see itself as pending. The locked
            // pointer does not prolong the manager's life: the manager must not be destroyed on
            // another thread while a job runs.
            job(**manager);
        }
    });
}
