/*
 * Drives CardManager's restore procedure against a host that records each call as a line of text.
 * RestoreState only posts a job to the fixture's queue, and Pump plays the frame thread by running
 * it, after which a test compares the recorded lines with the expected sequence. The m_host record
 * carries both the settings that steer the host and the log, so tests that loop over cases set or
 * clear it before each restore. The library is filled with three projects, and a card naming
 * another one stands for a missing project.
 */
#include <gtest/gtest.h>

#include <deque>

#include "cards/cardmanager.h"
#include "datalibraries/volumelibrary.h"
#include "platform/csharpcallback.h"
#include "support/recordingcardhost.h"
#include "support/testsupport.h"

namespace {

using Texts = std::vector<std::string>;

class StringCallback : public CSharpCallback {
public:
    void PerformVoidCallbackStringArg(std::string text) override { m_texts.push_back(text); }
    Texts m_texts;
};

// Members are destroyed in reverse order of declaration, so m_cards goes first, while the library,
// queue, host record and callback it was given still exist. Keep it declared last.
class CardRestoreTest : public ::testing::Test {
protected:
    CardRestoreTest() {
        m_library.ReloadLibrary();
        for (const char* name : {"Brain", "Heart", "Lung"}) {
            VolumeLibrary::LibraryEntry entry;
            entry.name = name;
            entry.path = std::string("/data/") + name + ".qvg";
            entry.dataType = std::string(name) + " type";
            m_library.PutEntry(entry, "", true);
        }
        CardManager::Services services;
        services.library = &m_library;
        // Jobs are only stored, which lets a test look at the state between the request and its
        // execution.
        services.postToFrameThread = [this](std::function<void()> job) { m_frame.push_back(std::move(job)); };
        m_cards = std::make_unique<CardManager>(services);
        // The manager owns the host object, but the log lives in the fixture's m_host and can
        // still be read after the manager is destroyed.
        m_cards->SetSceneHost(std::make_unique<QvTest::RecordingCardHost>(m_host));
        m_cards->SetRefreshProjectInfoCallback(&m_info);
    }
    // Runs what was posted to the frame thread; the number of jobs run.
    int Pump() {
        int ran = 0;
        while (!m_frame.empty()) {
            // The job is taken out of the queue before it runs, so it may post further jobs. Those
            // run in the same call and are counted too.
            std::function<void()> job = std::move(m_frame.front());
            m_frame.pop_front();
            job();
            ++ran;
        }
        return ran;
    }
    static CardRecord Card(const std::string& main, const std::string& attached = "", bool pose = true) {
        CardRecord card;
        card.m_projectName = main;
        card.m_projectName_2 = attached;
        // "\n" stands for no attached project, just as an empty name does, but it stays in
        // m_projectName_2, so the restore has to recognise it by itself.
        card.m_has_2 = !attached.empty() && attached != "\n";
        card.m_hasPose = pose;
        // Frame 3 and the settings "S" and "T" are markers: they show in the log which of the
        // card's values reached the main or the attached project.
        card.m_currentFrame = 3;
        card.m_shaderSettings = "S";
        card.m_shaderSettings_2 = "T";
        return card;
    }

    QvTest::ScratchHome m_home;
    VolumeLibrary m_library;
    std::deque<std::function<void()>> m_frame;
    QvTest::CardHostRecord m_host;
    StringCallback m_info;
    std::unique_ptr<CardManager> m_cards;
};

// What the log holds for a main project restored with a pose, from its name to the frustum. The
// card's frame is set twice, before and after the viewer step.
const Texts k_posedMain = {"name main Brain", "frame main 3", "settings main S", "viewer", "frame main 3",
                           "fade main", "pose main", "frustum"};

Texts Join(std::initializer_list<Texts> parts) {
    Texts all;
    for (const Texts& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST_F(CardRestoreTest, FlaggedRestoreInASession) {
    struct Case {
        const char* name;
        // As the cases use it, 0 means no client, 1 initialised but not connected, 2 connected and
        // 3 recording.
        int client;
        int narration;
        std::string sessionMain;
        bool shared;
        bool placeholder;
        // The announcement, or empty; whether the card is restored here at once.
        std::string announce;
        bool restores;
        bool restoringAfter;
    };
    // Only the first row stops at the announcement. Sharing, equal projects, a playing narration,
    // a placeholder or a missing connection each lead to a restore on the spot, and the last row
    // shows that nothing is announced without a client.
    const Case cases[] = {
        // Connected, other projects: only announced; the session brings the projects back.
        {"connected", 2, 0, "Lung", false, false, "announce Brain|Heart", false, true},
        {"connected shared", 2, 0, "Lung", true, false, "announce Brain|Heart", true, false},
        // The session already shows the card's projects.
        {"same projects", 2, 0, "Brain", false, false, "", true, false},
        {"narration playing", 2, 2, "Lung", false, false, "", true, false},
        {"placeholder", 2, 0, "Brain", false, true, "", true, false},
        // Initialised, not connected: announced into the local state and restored.
        {"no session", 1, 0, "Lung", false, false, "announce Brain|Heart", true, false},
        {"no client", 0, 0, "Lung", false, false, "", true, false},
    };
    for (const Case& c : cases) {
        m_host.calls.clear();
        m_host.clientState = c.client;
        m_host.narrationState = c.narration;
        m_host.sessionMain = c.sessionMain;
        // With "Brain" the session shows the same pair as the card, Brain and Heart. With "Lung"
        // it has no attached project, written as "\n".
        m_host.sessionAttached = c.sessionMain == "Brain" ? "Heart" : "\n";
        m_host.announceIsLocal = c.client != 2;
        m_cards->RestoreState(Card("Brain", "Heart"), c.shared, c.placeholder);
        // Nothing happens before the frame thread's pump.
        EXPECT_TRUE(m_host.calls.empty()) << c.name;
        EXPECT_TRUE(m_cards->HasPendingRestore()) << c.name;
        EXPECT_EQ(Pump(), 1) << c.name;
        EXPECT_FALSE(m_cards->HasPendingRestore()) << c.name;
        // rfind with position 0 can match only at the start of the text, so this tests for a
        // prefix. The empty check has to come first, since calls[0] needs an element.
        const bool announced = !m_host.calls.empty() && m_host.calls[0].rfind("announce", 0) == 0;
        EXPECT_EQ(announced ? m_host.calls[0] : std::string(), c.announce) << c.name;
        // The whole line has to match, so this also checks that the project is opened with sharing
        // exactly when the case asks for it.
        const bool opened = std::find(m_host.calls.begin(), m_host.calls.end(), "open /data/Brain.qvg" +
                                      std::string(c.shared ? " share" : "")) != m_host.calls.end();
        EXPECT_EQ(opened, c.restores) << c.name;
        const auto [restoring, card] = m_cards->GetIsRestoringSharedCard();
        EXPECT_EQ(restoring, c.restoringAfter) << c.name;
        // While the session is expected to bring the projects back, the manager keeps the card. In
        // the other cases it has been reset to a default record by now.
        EXPECT_EQ(card, c.restoringAfter ? Card("Brain", "Heart") : CardRecord()) << c.name;
        // Clears the state that the first case leaves set, so it cannot leak into the next one.
        m_cards->SetIsRestoringSharedCard(false);
    }
}

TEST_F(CardRestoreTest, RestoreAppliesTheCardInOrder) {
    m_host.clientState = 1;
    m_host.narrationRestoring = true;
    m_cards->RestoreState(Card("Brain", "Heart"), false, false);
    Pump();
    // Both projects are opened first, then the attached one is set up completely before the main
    // one. The card's frame 3 goes to the main project only; the attached one gets -1.
    const Texts expected = Join({{"announce Brain|Heart", "menus", "open /data/Brain.qvg", "attach /data/Heart.qvg",
                                  "name attached Heart", "settings attached T", "pose attached", "room attached",
                                  "frame attached -1", "fade attached"},
                                 k_posedMain,
                                 {"room main", "intro off"}});
    EXPECT_EQ(m_host.calls, expected);
    // The text is the data type from the main project's library entry, sent once; the attached
    // project's "Heart type" is not sent.
    EXPECT_EQ(m_info.m_texts, Texts{"Brain type"});
    // A narration's restore hands the transforms to the world state.
    EXPECT_TRUE(m_host.transformReplay);
    EXPECT_FALSE(m_host.narrationRestoring);
}

TEST_F(CardRestoreTest, CardsWithoutPoseOrSecondProject) {
    struct Case {
        const char* name;
        CardRecord card;
        Texts expected;
    };
    // Without a pose the card's frame 3 and settings "S" are not applied: the main project gets
    // frame -1 and no settings, viewer or pose line.
    const Case cases[] = {
        // No pose: only the projects open and their first frames load.
        {"no pose", Card("Brain", "", false),
         {"menus", "open /data/Brain.qvg", "name main Brain", "frame main -1", "fade main"}},
        // "\n" names no attached project.
        {"line feed", Card("Brain", "\n", false),
         {"menus", "open /data/Brain.qvg", "name main Brain", "frame main -1", "fade main"}},
        // An attached project missing from the library is skipped.
        {"missing second", Card("Brain", "Gone", false),
         {"menus", "open /data/Brain.qvg", "name main Brain", "frame main -1", "fade main"}},
        // The main project is not in the library: menus reset, nothing opens.
        {"missing main", Card("Gone", "Heart"), {"menus"}},
    };
    for (const Case& c : cases) {
        m_host.calls.clear();
        m_cards->RestoreState(c.card);
        Pump();
        EXPECT_EQ(m_host.calls, c.expected) << c.name;
        EXPECT_FALSE(m_cards->IsRestoringSharedCard()) << c.name;
    }
}

TEST_F(CardRestoreTest, PlaceholderTakesTheSessionsNames) {
    m_host.clientState = 2;
    m_host.sessionMain = "Remote";
    m_host.sessionAttached = "Remote2";
    m_cards->RestoreState(Card("Brain", "Heart", false), true, true);
    Pump();
    // The paths come from the library entries under the card's names, while the names shown are
    // the session's. The main name is set twice, right after opening and again before its first
    // frame. The attached project gets its settings "T" even without a pose.
    const Texts expected = {"menus",           "open /data/Brain.qvg share", "name main Remote", "attach /data/Heart.qvg",
                            "name attached Remote2", "settings attached T", "room attached", "frame attached -1",
                            "fade attached",   "name main Remote",          "frame main -1",    "fade main"};
    EXPECT_EQ(m_host.calls, expected);
    // The placeholders' library entries are gone.
    EXPECT_FALSE(m_library.HasEntry("Brain"));
    EXPECT_FALSE(m_library.HasEntry("Heart"));
    EXPECT_TRUE(m_library.HasEntry("Lung"));
}

TEST_F(CardRestoreTest, BusyMenusStopTheRestore) {
    // With this flag off the log ends at "menus": no project is opened, although the announcement
    // has already gone out.
    m_host.threeStates = false;
    m_host.clientState = 1;
    m_cards->RestoreState(Card("Brain", "Heart"));
    Pump();
    // The parentheses around the list are needed because the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(m_host.calls, (Texts{"announce Brain|Heart", "menus"}));
    // The shared-restore state ends with the procedure anyway.
    EXPECT_FALSE(m_cards->IsRestoringSharedCard());
}

TEST_F(CardRestoreTest, AttachedNameFormOpensTheNamedProject) {
    struct Case {
        const char* name;
        int client;
        std::string attached;
        bool opens;
        Texts expected;
    };
    // An empty name means none attached and is announced as "Brain|\n" in the connected case. This
    // form opens the main project with sharing in each row, and the attached one gets no name,
    // settings or pose line. A refused open is still logged, but nothing follows it.
    const Case cases[] = {
        {"recording", 3, "Heart", true,
         Join({{"announce Brain|Heart", "menus", "open /data/Brain.qvg share", "attach /data/Heart.qvg", "room attached",
                "frame attached -1", "fade attached"},
               k_posedMain,
               {"room main", "intro off"}})},
        {"alone, none attached", 1, "", true,
         Join({{"menus", "open /data/Brain.qvg share"}, k_posedMain, {"room main", "intro off"}})},
        {"refused", 2, "", false, {"announce Brain|\n", "menus", "open /data/Brain.qvg share"}},
    };
    for (const Case& c : cases) {
        m_host.calls.clear();
        m_host.clientState = c.client;
        m_host.openSucceeds = c.opens;
        bool done = false, opened = false;
        std::string why;
        // The card names Lung as its attached project, but the separate argument decides: Lung
        // appears in none of the expected logs. The lambda captures locals by reference, which
        // works because Pump runs it within the same iteration.
        m_cards->RestoreState(Card("Brain", "Lung"), c.attached, [&](bool ok, const std::string& reason) {
            done = true;
            opened = ok;
            why = reason;
        });
        // The result has to arrive from the posted job, not from within RestoreState.
        EXPECT_FALSE(done) << c.name;
        Pump();
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(opened, c.opens) << c.name << ": " << why;
        EXPECT_EQ(m_host.calls, c.expected) << c.name;
    }
}

TEST_F(CardRestoreTest, NothingRunsAfterTheManagerIsGone) {
    m_cards->RestoreState(Card("Brain"));
    // The posted job is still in the queue and runs below, so it has to notice that its manager is
    // gone before touching it or the host.
    m_cards.reset();
    EXPECT_EQ(Pump(), 1);
    EXPECT_TRUE(m_host.calls.empty());
    // Storage-only managers restore nothing.
    CardManager storage;
    // This manager was given no Services, so there is no function to post with. The call has to
    // return quietly, where calling an empty std::function would throw.
    storage.RestoreState(Card("Brain"));
    EXPECT_EQ(Pump(), 0);
}
