/*
 * Exercises CardManager against a real LevelDB database in a scratch home: storing, listing and
 * deleting cards, damaged values, a database held by someone else, and cards saved as files.
 * Saving with a picture runs in the background, so those tests use a session that supplies the
 * manager's two services. Work runs on real threads, and its completion waits in a queue until the
 * test empties it. The order is therefore SaveCard, Join, then Pump; pumping first could miss
 * completions not yet queued.
 */
#include "cards/cardmanager.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include <leveldb/db.h>

#include "cards/cardpicture.h"
#include "voxels/raster.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/csharpcallback.h"
#include "taskmanager/taskmanager.h"
#include "support/expectassertion.h"
#include "support/base64pngsize.h"
#include "support/testsupport.h"

namespace {

// A default CardRecord is the answer for a missing card, so the title and the pose make a stored
// one distinguishable from it.
CardRecord Titled(const std::string& title) {
    CardRecord card;
    card.m_title = title;
    card.m_hasPose = true;
    return card;
}

// Joins name and title, so a listing that pairs the right name with another card's value fails
// too.
std::set<std::string> Names(const CardManager::ProjectCards& cards) {
    std::set<std::string> names;
    for (const auto& [name, card] : cards) names.insert(name + "=" + card.m_title);
    return names;
}

// The width and height of a PNG file given as Base64.
using QvTest::Base64PngSize;

// Has no lock: the count and the thread id are plain fields, which works because the callback is
// expected on the thread that pumps. The recorded id lets a test check exactly that.
class CountingCallback : public CSharpCallback {
public:
    void PerformVoidCallback() override {
        ++m_calls;
        m_thread = std::this_thread::get_id();
    }
    int m_calls = 0;
    std::thread::id m_thread;
};

// A frame thread the test pumps, and workers on threads of their own.
class CardSession {
public:
    CardSession() {
        CardManager::Services services;
        services.postToFrameThread = [this](std::function<void()> job) { Post(std::move(job)); };
        // The new thread may reach Post while this lock is still held; it then waits until the
        // worker has been entered in the list. The completion is queued and not run here, so it
        // ends up on the pumping thread.
        services.runTaskFirst = [this](std::function<void()> work, std::function<void()> completion) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_workers.emplace_back([this, work = std::move(work), completion = std::move(completion)] {
                work();
                Post(completion);
            });
        };
        m_cards = std::make_unique<CardManager>(services);
    }
    // Destroying a thread that was not joined ends the program, and the workers still use the
    // mutex and the queue, so they must finish before the members go.
    ~CardSession() { Join(); }
    void Post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frame.push_back(std::move(job));
    }
    void Join() {
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The threads are swapped out under the lock and joined without it. A worker takes the
            // same mutex in Post as its last step, so joining while holding it would deadlock.
            workers.swap(m_workers);
        }
        for (std::thread& worker : workers) worker.join();
    }
    // Runs jobs until the queue is empty, including those that a job posts itself. It does not
    // wait for workers, so Join has to come first when their results matter.
    void Pump() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_frame.empty()) return;
                job = std::move(m_frame.front());
                m_frame.pop_front();
            }
            // Called after the lock is released, because the job may call Post and the mutex
            // cannot be taken twice by one thread.
            job();
        }
    }
    std::unique_ptr<CardManager> m_cards;

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_frame;
    std::vector<std::thread> m_workers;
};

}  // namespace

TEST(CardManager, StoresReadsAndDeletesCards) {
    QvTest::ScratchHome home;
    CardManager cards;
    ASSERT_TRUE(cards.HasDatabase());
    EXPECT_TRUE(cards.SaveCardToDB("Brain", "front", Titled("one")));
    EXPECT_EQ(cards.GetCard("Brain", "front"), Titled("one"));
    EXPECT_TRUE(cards.SaveCardToDB("Brain", "front", Titled("two")));
    EXPECT_EQ(cards.GetCard("Brain", "front").m_title, "two");
    EXPECT_EQ(cards.GetCard("Brain", "missing"), CardRecord());
    EXPECT_TRUE(cards.DeleteCard("Brain", "front"));
    EXPECT_EQ(cards.GetCard("Brain", "front"), CardRecord());
    // A card that does not exist counts as deleted.
    EXPECT_TRUE(cards.DeleteCard("Brain", "never"));
}

TEST(CardManager, ListsExactlyTheProjectsCards) {
    QvTest::ScratchHome home;
    CardManager cards;
    struct Stored {
        const char* project;
        const char* card;
    };
    // Keys of longer names sort before ("Brain2::", "Brain-x::") and after ("Brainstem") the
    // project's own; "Br:ain" holds the separator character.
    const Stored stored[] = {{"Brain", "a"},      {"Brain", "b"},    {"Brain2", "x"}, {"Brainstem", "y"},
                             {"Brain-x", "z"},    {"Br:ain", "c"},   {"Br", "d"},     {"Brain::sub", "e"},
                             {"Brain", "old:f"},  {"Bra", "g"},      {"", "h"}};
    for (const Stored& s : stored)
        ASSERT_TRUE(cards.SaveCardToDB(s.project, s.card, Titled(std::string(s.project) + "/" + s.card)));
    struct Case {
        const char* project;
        std::set<std::string> names;
    };
    // The key "Brain::sub::e" also begins with "Brain::", yet e belongs to "Brain::sub" alone. The
    // card "old:f" is listed as "f", the part behind its colon. "Brai" is merely the start of
    // other projects' names and finds nothing.
    const Case cases[] = {
        {"Brain", {"a=Brain/a", "b=Brain/b", "f=Brain/old:f"}},
        {"Brain2", {"x=Brain2/x"}},
        {"Brainstem", {"y=Brainstem/y"}},
        {"Br:ain", {"c=Br:ain/c"}},
        {"Br", {"d=Br/d"}},
        {"Brain::sub", {"e=Brain::sub/e"}},
        {"", {"h=/h"}},
        {"Nothing", {}},
        {"Brai", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(cards.GetProjectCards(c.project)), c.names) << c.project;
}

TEST(CardManager, DamagedValuesReadAsDefaultCards) {
    QvTest::ScratchHome home;
    {
        // The block closes the manager, because LevelDB lets one owner at a time open a database
        // and the raw access below needs it.
        CardManager cards;
        ASSERT_TRUE(cards.SaveCardToDB("Brain", "good", Titled("good")));
    }
    {
        leveldb::DB* raw = nullptr;
        const std::string folder = KZ::FileSystem::GetAbsolutePath("cards", KZ::Location::LocalAppData).string();
        ASSERT_TRUE(leveldb::DB::Open(leveldb::Options(), folder, &raw).ok());
        // Writes past the manager, under a key of its own form, project and card joined by "::".
        // Three bytes are too few for a card.
        raw->Put(leveldb::WriteOptions(), "Brain::bad", std::string("\x01\x02\x03", 3));
        // Closes the database again, so that the manager below can open it.
        delete raw;
    }
    CardManager cards;
    QvTest::ExpectAssertion reported;
    EXPECT_EQ(cards.GetCard("Brain", "bad"), CardRecord());
    const CardManager::ProjectCards listed = cards.GetProjectCards("Brain");
    // The damaged card is still listed, with default values, and does not hide the good one.
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.at("good").m_title, "good");
}

TEST(CardManager, WithoutADatabaseEveryStoreSaysSo) {
    QvTest::ScratchHome home;
    CardManager holder;
    // Starts before the session, since the message about the failed opening is logged while the
    // manager is constructed.
    QvTest::LogRecorder log;
    // The database is held by the first manager: the second has none.
    CardSession session;
    CardManager& cards = *session.m_cards;
    EXPECT_FALSE(cards.HasDatabase());
    EXPECT_TRUE(log.Contains("could not be opened"));
    EXPECT_FALSE(cards.SaveCardToDB("Brain", "a", Titled("a")));
    EXPECT_FALSE(cards.DeleteCard("Brain", "a"));
    EXPECT_EQ(cards.GetCard("Brain", "a"), CardRecord());
    EXPECT_TRUE(cards.GetProjectCards("Brain").empty());
    CountingCallback saved;
    cards.SetCardSavedCallback(&saved);
    // Both start at the opposite of what is expected, so a completion that never runs cannot pass.
    bool reported = false, stored = true;
    cards.SaveCard(Titled("a"), Raster(), [&](bool ok, const std::string&) {
        reported = true;
        stored = ok;
    });
    session.Join();
    session.Pump();
    EXPECT_TRUE(reported);
    EXPECT_FALSE(stored);
    // The saved callback fires after a failed store as well; success or failure is told by the
    // completion's first argument.
    EXPECT_EQ(saved.m_calls, 1);
    EXPECT_TRUE(log.Contains("could not be stored"));
}

TEST(CardManager, SaveCardStoresPictureAndThumbnailUnderARandomName) {
    QvTest::ScratchHome home;
    CardSession session;
    CardManager& cards = *session.m_cards;
    CountingCallback saved;
    cards.SetCardSavedCallback(&saved);
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(100, 60, 1));
    picture.GetScanLinePtr(0, 0)[0] = 200;
    CardRecord card = Titled("shot");
    // Holds characters that a folder name cannot carry. The database takes the name as it is,
    // while the picture folder becomes "a_b_c".
    card.m_projectName = "a/b:c";
    card.m_imageFilename = "kept.png";
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i)
        cards.SaveCard(card, picture, [&names](bool stored, const std::string& name) {
            EXPECT_TRUE(stored);
            // Needs no lock, since completions run inside Pump on this thread.
            names.push_back(name);
        });
    // Nothing is called back before the frame thread pumps.
    session.Join();
    EXPECT_EQ(saved.m_calls, 0);
    session.Pump();
    EXPECT_EQ(saved.m_calls, 2);
    EXPECT_EQ(saved.m_thread, std::this_thread::get_id());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    for (const std::string& name : names) {
        // A random UUID as 32 hex digits without dashes, which puts the version at position 12 and
        // the variant at 16.
        ASSERT_EQ(name.size(), 32u);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        // Version 4, variant 10.
        EXPECT_EQ(name[12], '4');
        // The variant's top two bits are 10, leaving 1000 to 1011, that is 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(name[16]), std::string::npos) << name;
        const CardRecord back = cards.GetCard("a/b:c", name);
        EXPECT_EQ(back.m_title, "shot");
        EXPECT_EQ(back.m_imageFilename, "kept.png");
        EXPECT_EQ(Base64PngSize(back.m_imageDataFull), glm::ivec2(100, 60));
        // An eighth of each side, cut to whole pixels: 100 / 8 = 12.5 gives 12 and 60 / 8 = 7.5
        // gives 7.
        EXPECT_EQ(Base64PngSize(back.m_imageDataThumbnail), glm::ivec2(12, 7));
    }
    EXPECT_EQ(cards.GetProjectCards("a/b:c").size(), 2u);
    // The picture file lies in one cleaned folder of the pictures folder.
    TaskManager::GetInstance().WaitUntilIdle();
    const std::filesystem::path folder = KZ::FileSystem::GetAbsolutePath("a_b_c", KZ::Location::UserPictures);
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::is_empty(folder));
}

TEST(CardManager, PictureNamesAndThumbnailSizes) {
    const std::pair<const char*, const char*> names[] = {
        {"Brain", "Brain"}, {"a/b", "a_b"}, {"a\\b", "a_b"}, {"..", "_.."}, {"", "_"}, {"x\ny", "x_y"}, {"C:", "C_"}};
    // Characters with a meaning in paths become "_". The name ".." gets one in front, as it would
    // otherwise mean the parent folder, and an empty name becomes "_" so that there is a folder at
    // all.
    for (const auto& [in, out] : names) EXPECT_EQ(CardPictureFolderName(in), out) << in;
    EXPECT_EQ(CardThumbnailSize({100, 60}, 8), glm::ivec2(12, 7));
    EXPECT_EQ(CardThumbnailSize({1000, 600}, 4), glm::ivec2(250, 150));
    // 3 / 8 would be 0, so a side is kept at 1 pixel or more.
    EXPECT_EQ(CardThumbnailSize({3, 40}, 8), glm::ivec2(1, 5));
}

TEST(CardManager, CardFilesRoundTrip) {
    QvTest::ScratchDir dir;
    CardRecord card = Titled("file");
    card.m_has_2 = true;
    card.m_projectName_2 = "Heart";
    const std::string path = (dir / "view.qvc").string();
    EXPECT_TRUE(CardManager::SaveCardToFile(card, path));
    EXPECT_EQ(CardManager::GetSupplementalCard(path), card);
    // A second save replaces the file whole.
    EXPECT_TRUE(CardManager::SaveCardToFile(Titled("x"), path));
    // The exact size shows that no tail of the earlier record, with its longer title and second
    // project name, is left behind.
    EXPECT_EQ(std::filesystem::file_size(path), 150u + 1u);
    QvTest::LogRecorder log;
    EXPECT_EQ(CardManager::GetSupplementalCard((dir / "missing.qvc").string()), CardRecord());
    // Missing folders are not created on the way; the save reports failure.
    EXPECT_FALSE(CardManager::SaveCardToFile(card, (dir / "no" / "such" / "folder.qvc").string()));
}

TEST(CardManager, SharedRestoreFlagResetsTheCard) {
    QvTest::ScratchHome home;
    CardManager cards;
    cards.SetIsRestoringSharedCard(true);
    // Raising the flag also leaves the shared card at its defaults, so no card of an earlier
    // restore is handed out.
    EXPECT_EQ(cards.GetIsRestoringSharedCard(), std::make_pair(true, CardRecord()));
    EXPECT_TRUE(cards.IsRestoringSharedCard());
    cards.SetIsRestoringSharedCard(false);
    EXPECT_FALSE(cards.GetIsRestoringSharedCard().first);
    // Without an application a card of the view is a default card.
    EXPECT_EQ(cards.CreateCard(), CardRecord());
}
