/*
 * Checks the IPC commands in two steps: first the raw request bytes and their fields, then whole
 * commands served by an IpcTestSession, with the test's own thread in the part of the frame
 * thread. Most cases put a project in the library or write an image series, call Serve and compare
 * the texts it returns, where a last "\t" shows that the command ended. Tests about waiting keep
 * the frame queue unpumped, or start the command and pump by hand. Edit() must come before the
 * request it is meant for, because the services are copied when a request starts.
 */
#include "ipc/ipccommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "voxels/imagefixtures.h"
#include "ipc/ipcrequest.h"
#include "kzframework/kzresult.h"
#include "ipctestsession.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Copies by the string's length, so NUL bytes inside the text reach the request unchanged.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The command id is the first four bytes, low byte first, read as a signed number: 05 00 00 00 is
// 5 and 00 00 00 80 is -2147483648. Fewer than four bytes are refused by their count, before any
// id is read.
TEST(IpcRequest, MalformedRequestsAreRefusedWithTheirReason) {
    struct Case {
        std::string bytes;
        bool accepted;
        std::string reasonStart;
    };
    const std::string nul(1, '\0');
    // The literals with NUL bytes are given an explicit length, since a std::string made from a
    // bare literal would stop at the first NUL and the case would test a shorter request.
    const Case cases[] = {
        {"", false, "The request has 0 byte(s)"},
        {std::string("\x04", 1), false, "The request has 1 byte(s)"},
        {std::string("\x04\0\0", 3), false, "The request has 3 byte(s)"},
        {std::string("\x05\0\0\0", 4), false, "Unknown command id 5;"},
        {std::string("\xff\xff\xff\xff", 4), false, "Unknown command id -1;"},
        {std::string("\0\0\0\x80", 4), false, "Unknown command id -2147483648;"},
        {std::string("\0\0\0\0", 4), false, "Command 0 needs a text payload"},
        {std::string("\x03\0\0\0", 4), false, "Command 3 needs a text payload"},
        {std::string("\x01\0\0\0abc", 7), false, "The payload of command 1 must end in a NUL byte"},
        {std::string("\x02\0\0\0a\0b\0", 8), false, "The payload of command 2 holds a NUL byte inside"},
        // The refresh command ignores its payload, whatever it is.
        {std::string("\x04\0\0\0", 4), true, ""},
        {std::string("\x04\0\0\0xyz", 7), true, ""},
        {std::string("\0\0\0\0", 4) + nul, true, ""},
        {std::string("\x01\0\0\0a\tb", 7) + nul, true, ""},
    };
    for (const Case& c : cases) {
        const auto bytes = Bytes(c.bytes);
        const KZ::Result<int32_t> id = Ipc::CheckRequest(bytes.data(), bytes.size());
        const std::string error = KZ::UserMessage(id.GetStatus());
        EXPECT_EQ(id.IsOk(), c.accepted) << c.bytes.size();
        // rfind with position 0 matches at the start only, so this is a prefix test. An empty
        // reasonStart matches whatever the text is, which leaves the accepted rows to the IsOk
        // check above.
        EXPECT_EQ(error.rfind(c.reasonStart, 0), 0u) << error;
    }
}

TEST(IpcRequest, FieldsKeepEveryEmptyPiece) {
    // A text with n separators gives n + 1 fields, and empty ones are kept: "a\t\tb" has two tabs
    // and gives "a", "" and "b". The commands depend on this to tell an empty field from a missing
    // one.
    const std::pair<std::string, Texts> cases[] = {
        {"", {""}}, {"a", {"a"}}, {"a\t", {"a", ""}}, {"\t\t", {"", "", ""}}, {"a\t\tb", {"a", "", "b"}}};
    for (const auto& [text, fields] : cases) EXPECT_EQ(Ipc::SplitFields(text, '\t'), fields) << text;
    // As a 32-bit value -2 is 0xfffffffe, written low byte first as fe ff ff ff. The payload
    // follows as it is: no NUL is added, so callers of commands with a text payload append their
    // own.
    EXPECT_EQ(Ipc::EncodeRequest(-2, "x"), (std::vector<uint8_t>{0xfe, 0xff, 0xff, 0xff, 'x'}));
}

class IpcCommandsTest : public ::testing::Test {
protected:
    // Enters a project by name and path only; no file is written. For "alpha" the path ends in
    // alpha/alpha.qvg. That is enough for opening, because the session's scene host accepts a path
    // without looking at the disk. A failed ASSERT here leaves this helper, not the calling test.
    void AddLibraryProject(const std::string& name) {
        VolumeLibrary::LibraryEntry entry;
        entry.name = name;
        entry.path = (m_dir / name / (name + ".qvg")).string();
        ASSERT_TRUE(m_session.m_library.PutEntry(entry, "", true));
    }
    // Writes count small TIFF files, numbered from img_000.tif, and returns the path of the first.
    // A create request names just this one file and the command finds the rest of the series from
    // it.
    std::string WriteSeries(const std::string& folder, int count) {
        fs::create_directories(m_dir / folder);
        for (int z = 0; z < count; ++z) {
            char name[32];
            snprintf(name, sizeof(name), "img_%03d.tif", z);
            // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used
            // in a function that returns a string.
            EXPECT_TRUE(QvTest::WriteTiff((m_dir / folder / name).string(), {QvTest::MakePage(24, 16, 1, 16, z)}));
        }
        return (m_dir / folder / "img_000.tif").string();
    }
    // Joins the five fields of a create request with four tabs, even when the last two are empty:
    // a name "n" without bits or voxel size ends in "n\t\t". The NUL at the end is left to Serve.
    std::string CreateText(const std::string& reference, const std::string& name, const std::string& bits,
                           const std::string& voxelSize) {
        return reference + "\t" + (m_dir / "out").string() + "\t" + name + "\t" + bits + "\t" + voxelSize;
    }

    // The order matters: members are built from top to bottom, so the scratch home exists before
    // the session's constructor loads the library. They are destroyed in reverse, so the session
    // joins its workers while the scratch directories are still there.
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    QvTest::IpcTestSession m_session;
};

TEST_F(IpcCommandsTest, RefreshIsAnsweredWithoutWaitingForAFrame) {
    // No frame runs at all: the answer still comes, at once.
    const auto started = std::chrono::steady_clock::now();
    // The last argument turns pumping off. If the refresh waited for a frame job, Serve would run
    // out its 5 seconds and return no "\t".
    EXPECT_EQ(m_session.Serve(Ipc::EncodeRequest(Ipc::k_refreshProjectList, ""), 5, false),
              (Texts{"Refreshed 2D UI project list.", "\t"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(m_session.m_refreshes, 1);
}

TEST_F(IpcCommandsTest, AFrameThreadThatNeverComesEndsTheAnswerAndTheLateJobDoesNothing) {
    // Set before Serve, which copies the services when it starts the request.
    m_session.Edit().frameThreadWait = std::chrono::milliseconds(200);
    const fs::path file = m_dir / "settings.json";
    const auto started = std::chrono::steady_clock::now();
    std::string payload = file.string();
    // This Serve overload sends the bytes as given, so the NUL that a text payload must end in is
    // added by hand.
    payload.push_back('\0');
    const Texts texts = m_session.Serve(Ipc::EncodeRequest(Ipc::k_exportShaderSettings, payload), 10, false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // The text counts in whole seconds, so the bound of 200 ms is told as 1 second.
    EXPECT_EQ(texts, (Texts{"The engine did not hand over its shader settings within 1 second; nothing was written.",
                            "\t"}));
    // The export's job is still in the queue, since nothing has pumped so far. It runs now, after
    // the command has ended, and must see that and write no file.
    m_session.Pump();
    m_session.JoinWorkers();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(IpcCommandsTest, ACommandThatNeedsTheFrameSaysSoWhileTheFrameIsBusy) {
    // Short enough to pass while the test holds the frame back; the session's default of an hour
    // would keep the notice from ever showing here.
    m_session.Edit().frameNotice = std::chrono::milliseconds(50);
    AddLibraryProject("alpha");
    const std::string path = (m_dir / "s.json").string();
    struct Case {
        int32_t id;
        std::string text;
        std::string answer;
    };
    const Case cases[] = {
        {Ipc::k_openProject, "alpha", "Opened project alpha."},
        {Ipc::k_exportShaderSettings, path, "Cannot export shader settings because no project is open."},
        {Ipc::k_importShaderSettings, path, "Cannot import shader settings because no project is open."},
    };
    for (const Case& c : cases) {
        std::string payload = c.text;
        payload.push_back('\0');
        const auto request = Ipc::EncodeRequest(c.id, payload);
        // Started by hand instead of through Serve, so that the test decides when the frame jobs
        // run and can look at the command in between.
        auto command = Ipc::StartRequest(request.data(), request.size(), m_session.Services());
        // The frame is "drawing": the notice comes first, once.
        ASSERT_TRUE(command->WaitForWork(IPCCommand::Clock::now() + std::chrono::seconds(5))) << c.id;
        ASSERT_TRUE(command->HasMessage());
        EXPECT_EQ(command->PopMessage(), Ipc::k_frameWaitText);
        // Waits three times the notice's 50 ms. A notice that was repeated would show up as new
        // work and make this true.
        EXPECT_FALSE(command->WaitForWork(IPCCommand::Clock::now() + std::chrono::milliseconds(150))) << c.id;
        // Then the frame runs the request.
        m_session.Pump();
        // Joined before the answer is looked for, so that a text posted by a worker thread is
        // already there.
        m_session.JoinWorkers();
        ASSERT_TRUE(command->HasMessage()) << c.id;
        EXPECT_EQ(command->PopMessage(), c.answer);
        // IsDone needs both the end of the command and an empty message list, so this also shows
        // that nothing follows the one answer.
        EXPECT_TRUE(command->IsDone());
    }
    // A refresh needs no frame: no notice, whatever the time.
    EXPECT_EQ(m_session.Serve(Ipc::EncodeRequest(Ipc::k_refreshProjectList, ""), 5, false),
              (Texts{"Refreshed 2D UI project list.", "\t"}));
}

TEST_F(IpcCommandsTest, RefreshesOffTheFrameThreadDoNotRaceTheCallbackBeingSet) {
    // The listener refreshes while the frame thread replaces the host's callback; run under
    // the thread sanitizer this shows any unguarded access.
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    // Odd rounds set a counting callback and even rounds an empty one, so a refresh may meet
    // either. The callback that counts m_refreshes is replaced here, which is why this test keeps
    // its own count.
    std::thread frame([&] {
        for (int i = 0; !stop.load(); ++i)
            m_session.m_cards->SetRefreshProjectTreeViewCallback(
                i % 2 ? std::function<void()>([&calls] { ++calls; }) : std::function<void()>());
    });
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(m_session.Serve(Ipc::EncodeRequest(Ipc::k_refreshProjectList, ""), 5, false).back(), "\t");
    // The frame loop ends only on this flag, so it has to be set before the join.
    stop.store(true);
    frame.join();
    // An upper bound and no exact number: each of the 300 refreshes runs the callback at most
    // once, and those that meet the empty one count nothing.
    EXPECT_LE(calls.load(), 300);
}

// The first name is the main project, the second the attached one, and further names are ignored,
// even unknown ones such as gamma in third place. Both names are looked up before anything is
// opened: "alpha\tgamma" leaves alpha closed.
TEST_F(IpcCommandsTest, OpenFindsItsProjectsInTheLibrary) {
    AddLibraryProject("alpha");
    AddLibraryProject("beta");
    struct Case {
        std::string text;
        Texts answer;
        // The opening as the session's host notes it, "MAIN|ATTACHED", with nothing after the bar
        // for a single project. Empty means that no opening may be tried.
        std::string opened;
    };
    const std::string alpha = (m_dir / "alpha" / "alpha.qvg").string();
    const std::string beta = (m_dir / "beta" / "beta.qvg").string();
    const Case cases[] = {
        {"alpha", {"Opened project alpha.", "\t"}, alpha + "|"},
        {"alpha\tbeta", {"Opened project alpha and project beta.", "\t"}, alpha + "|" + beta},
        {"alpha\tbeta\tgamma", {"Opened project alpha and project beta.", "\t"}, alpha + "|" + beta},
        {"gamma", {"No project named gamma was found.", "\t"}, ""},
        {"alpha\tgamma", {"No project named gamma was found.", "\t"}, ""},
        // A trailing tab names an empty second project.
        {"alpha\t", {"No project named  was found.", "\t"}, ""},
        {"", {"No project named  was found.", "\t"}, ""},
    };
    for (const Case& c : cases) {
        // The session adds to this list with each opening, so what the case before left must go.
        m_session.m_opened.clear();
        EXPECT_EQ(m_session.Serve(Ipc::k_openProject, c.text), c.answer) << c.text;
        EXPECT_EQ(m_session.m_opened, c.opened.empty() ? Texts{} : Texts{c.opened}) << c.text;
    }
    // From here on the host refuses, and its reason has to come back inside the command's answer.
    m_session.m_openSucceeds = false;
    EXPECT_EQ(m_session.Serve(Ipc::k_openProject, "alpha"),
              (Texts{"The project alpha could not be opened: refused by the test.", "\t"}));
}

TEST_F(IpcCommandsTest, OpenFindsAProjectAnotherProgramAddedToTheSavedLibrary) {
    AddLibraryProject("alpha");
    {
        // A script's own library over the same saved index, as the Python module makes one.
        VolumeLibrary other;
        ASSERT_TRUE(other.ReloadLibrary());
        VolumeLibrary::LibraryEntry entry;
        entry.name = "scripted";
        entry.path = (m_dir / "scripted" / "scripted.qvg").string();
        ASSERT_TRUE(other.PutEntry(entry, "", true));
    }
    // Makes sure that the session's library does not know the entry yet. Without this the next
    // open would not show that the command reads the saved index again.
    ASSERT_FALSE(m_session.m_library.HasEntry("scripted")) << "the engine read its library before";
    EXPECT_EQ(m_session.Serve(Ipc::k_openProject, "scripted"), (Texts{"Opened project scripted.", "\t"}));
    EXPECT_EQ(m_session.m_opened, Texts{(m_dir / "scripted" / "scripted.qvg").string() + "|"});
    EXPECT_TRUE(m_session.m_library.HasEntry("alpha")) << "the saved entries stay";
    // A name that is missing even after the second look still gets the plain answer.
    EXPECT_EQ(m_session.Serve(Ipc::k_openProject, "missing"), (Texts{"No project named missing was found.", "\t"}));
}

TEST_F(IpcCommandsTest, OpenThatNeverHappensEndsAtItsBound) {
    AddLibraryProject("alpha");
    m_session.Edit().openWait = std::chrono::milliseconds(100);
    // The card manager is gone before the frame thread gets to the opening.
    m_session.Edit().cards = nullptr;
    // Drops each job instead of queueing it, so the command can end only by its own bound of 100
    // ms, again told as 1 second.
    m_session.Edit().postToFrameThread = [](std::function<void()>) {};
    EXPECT_EQ(m_session.Serve(Ipc::k_openProject, "alpha"),
              (Texts{"The project alpha did not open within 1 second; it may still open.", "\t"}));
}

TEST_F(IpcCommandsTest, ShaderSettingsNeedAnOpenProject) {
    // The session's project service returns null, which is what both commands take as no open
    // project. The path names no existing file, so the refusal must come before the file is
    // needed.
    for (int32_t id : {Ipc::k_importShaderSettings, Ipc::k_exportShaderSettings}) {
        const std::string path = (m_dir / "settings.json").string();
        const Texts texts = m_session.Serve(id, path);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], std::string("Cannot ") + (id == Ipc::k_importShaderSettings ? "import" : "export") +
                                " shader settings because no project is open.");
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(IpcCommandsTest, CreateAnswersInOrderAndEntersTheLibrary) {
    const std::string reference = WriteSeries("series", 3);
    const Texts texts = m_session.Serve(Ipc::k_createProject, CreateText(reference, "made", "8", "1, 2,3"));
    // Guards the step back by four from the end below, which would leave the vector if the answer
    // were shorter.
    ASSERT_GE(texts.size(), 5u) << texts.front();
    EXPECT_EQ(texts.front(), "Found 3 file(s) from which to create the project.");
    EXPECT_EQ(texts[1], "Marked for downsampling to 8-bit.");
    const Texts tail(texts.end() - 4, texts.end());
    // The voxel size is split at commas and its parts are printed as they came, joined with ", ".
    // From "1, 2,3" the second part is " 2", hence the two spaces before the 2.
    EXPECT_EQ(tail, (Texts{"Finished creating project.", "Added project \"made\" to library.",
                           "Voxel size set to (1,  2, 3).", "\t"}));
    // Between the first two texts and the last four only progress may appear. Its number is left
    // open, and none at all passes too.
    for (size_t i = 2; i + 4 < texts.size(); ++i) EXPECT_EQ(texts[i].rfind("Creating project: ", 0), 0u) << texts[i];
    const VolumeLibrary::LibraryEntry entry = m_session.m_library.GetEntry("made");
    // Compared in resolved form, since a scratch directory reached through a symlink would
    // otherwise differ from the path in the library.
    EXPECT_EQ(entry.path, (fs::weakly_canonical(m_dir.Path()) / "out" / "made" / "made.qvg").string());
    EXPECT_EQ(entry.dataType, "16-Bit");  // the source's type, before the reduction
    EXPECT_EQ(m_session.m_refreshes, 1);
}

TEST_F(IpcCommandsTest, CreateRefusalsChangeNothing) {
    const std::string reference = WriteSeries("series", 2);
    struct Case {
        std::string text;
        std::string answer;
    };
    // The first two rows are put together by hand, with four and six fields, because CreateText
    // cannot make a wrong count.
    const std::string out = (m_dir / "out").string();
    const Case cases[] = {
        {reference + "\t" + out + "\tname\t8", "A create request has 5 tab-separated fields"},
        {reference + "\t" + out + "\tname\t8\t\textra", "A create request has 5 tab-separated fields"},
        {CreateText(reference, "..", "", ""), "The project name \"..\" cannot be used"},
        {CreateText(reference, "/etc/passwd", "", ""), "The project name \"/etc/passwd\" cannot be used"},
        {CreateText(reference, "a/../../b", "", ""), "The project name \"a/../../b\" cannot be used"},
        {CreateText(reference, "n", "", "1,2"),
         "Voxel size was not applied; not enough comma-separated dimensions were found."},
        {CreateText(reference, "n", "", "1,x,2"), "Voxel size was not applied; \"x\" is not a number from 1e-09 to 1000000."},
        {CreateText((m_dir / "none.tif").string(), "n", "", ""), "The file at \""},
    };
    for (const Case& c : cases) {
        const Texts texts = m_session.Serve(Ipc::k_createProject, c.text);
        // Exactly the refusal and the end: no "Found" line or progress may come before a refusal.
        ASSERT_EQ(texts.size(), 2u) << c.text;
        EXPECT_EQ(texts[0].rfind(c.answer, 0), 0u) << texts[0];
        EXPECT_EQ(texts[1], "\t");
    }
    // Not even the output folder may exist, so the request has to be checked in full before the
    // first directory is made.
    EXPECT_FALSE(fs::exists(m_dir / "out"));
    EXPECT_FALSE(fs::exists(m_dir.Path().parent_path() / "b"));
    EXPECT_TRUE(m_session.m_library.GetLibraryEntries().empty());
}

TEST_F(IpcCommandsTest, ReplacingTheOpenProjectClosesItFirst) {
    const std::string reference = WriteSeries("series", 2);
    const Texts first = m_session.Serve(Ipc::k_createProject, CreateText(reference, "twice", "", ""));
    // The last text is the "\t" that Serve adds, so the command's own final text is the one before
    // it.
    ASSERT_EQ(first[first.size() - 2], "Added project \"twice\" to library.") << first.front();
    const fs::path target = m_dir / "out" / "twice";
    ASSERT_TRUE(fs::exists(target / "twice.qvg"));
    EXPECT_EQ(m_session.m_closes, 0);
    // Tells the command that the target itself is open. The session empties this list when the
    // projects are closed, so it has to be set again for each case.
    m_session.m_openFiles = {(target / "twice.qvg").string()};
    const Texts texts = m_session.Serve(Ipc::k_createProject, CreateText(reference, "twice", "", ""));
    EXPECT_EQ(texts[texts.size() - 2], "Added project \"twice\" to library.");
    EXPECT_EQ(m_session.m_closes, 1);
    // A project elsewhere stays open.
    m_session.m_openFiles = {(m_dir / "elsewhere" / "x.qvg").string()};
    m_session.Serve(Ipc::k_createProject, CreateText(reference, "twice", "", ""));
    EXPECT_EQ(m_session.m_closes, 1);
}

// A close of the open project that fails (its metadata was not archived) keeps the project
// there: the request fails with the close's reason and nothing is replaced.
TEST_F(IpcCommandsTest, AFailedCloseOfTheOpenProjectRefusesItsReplacement) {
    const std::string reference = WriteSeries("series", 2);
    const Texts first = m_session.Serve(Ipc::k_createProject, CreateText(reference, "kept", "", ""));
    ASSERT_EQ(first[first.size() - 2], "Added project \"kept\" to library.") << first.front();
    const fs::path target = m_dir / "out" / "kept";
    // The contents are kept from before the second request, so that the comparison at the end
    // finds a changed file and not just a missing one.
    const std::string container = QvTest::ReadFileBytes(target / "kept.qvg");
    const std::string archive = QvTest::ReadFileBytes(target / "kept.qvm");
    m_session.m_openFiles = {(target / "kept.qvg").string()};
    m_session.m_closeAnswer = KZ::Status::IOError("The metadata of kept.qvm was not archived: No space left on device");
    const Texts texts = m_session.Serve(Ipc::k_createProject, CreateText(reference, "kept", "", ""));
    EXPECT_EQ(m_session.m_closes, 1);
    ASSERT_GE(texts.size(), 2u);
    // Counted from the end, because texts posted before the close was tried may come first.
    const std::string& answer = texts[texts.size() - 2];
    EXPECT_EQ(answer.rfind("Creating the project failed: the open project at \"", 0), 0u) << answer;
    EXPECT_NE(answer.find("could not be closed (The metadata of kept.qvm was not archived: No space left on device); "
                          "nothing was replaced."),
              std::string::npos)
        << answer;
    EXPECT_EQ(texts.back(), "\t");
    EXPECT_EQ(QvTest::ReadFileBytes(target / "kept.qvg"), container);
    EXPECT_EQ(QvTest::ReadFileBytes(target / "kept.qvm"), archive);
    // The hidden entry beside the target must be gone as well after the failure.
    EXPECT_FALSE(fs::exists(m_dir / "out" / ".kept.creating"));
}

TEST_F(IpcCommandsTest, CommandsHoldTheirTextsUntilTakenAndDropThoseAfterTheEnd) {
    auto services = m_session.Services();
    // Made directly and not through StartRequest, so the list taken below holds just what this
    // test posts.
    RefreshProjectListCommand command(services);
    command.PostMessage("one");
    command.PostMessage("two");
    EXPECT_TRUE(command.Finish("three"));
    EXPECT_FALSE(command.Finish("again"));
    command.PostMessage("late");
    // The end is already reached, but three texts still wait to be taken; the command counts as
    // done only when they are gone.
    EXPECT_FALSE(command.IsDone());
    Texts taken;
    while (command.HasMessage()) taken.push_back(command.PopMessage());
    EXPECT_EQ(taken, (Texts{"one", "two", "three"}));
    EXPECT_TRUE(command.IsDone());
    // Once finished, a command can no longer be claimed.
    EXPECT_FALSE(command.Claim());
}

}  // namespace
