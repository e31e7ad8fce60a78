/*
 * Tests the listener and the dialer over sockets, with an IpcTestSession behind the listener to
 * run the commands. A request goes from a dialer, or from a bare nng socket, to the listener, and
 * the command's texts come back one message each up to a terminator. The fixture's own thread
 * plays the frame thread, and clearing m_pumping makes it look busy. The services are copied in
 * Listen(), so changes through Edit() have to be made before it. The other tests cover the life of
 * the socket: restart, an address already taken, other users and an engine that goes away.
 */
#include "ipc/nnglistener.h"

#include <gtest/gtest.h>
#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "voxels/imagefixtures.h"
#include "ipc/ipcrequest.h"
#include "ipc/nngdialer.h"
#include "ipctestsession.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Each test serves its own socket: parallel runs never meet.
std::string UniqueAddress() {
    // The process id keeps parallel test programs apart and the counter the tests within one:
    // process 4242 gets names ending in -4242-0, then -4242-1.
    static std::atomic<int> s_count{0};
    return "ipc:///tmp/qvistor-ipc-test-" + std::to_string(::getpid()) + "-" + std::to_string(s_count++);
}

class NNGListenerTest : public ::testing::Test {
protected:
    // The thread starts in the constructor's body, when the flags and the session it uses are
    // already built.
    NNGListenerTest() : m_address(UniqueAddress()) {
        // The frame thread of this session: pumps posted jobs until the test ends.
        m_frame = std::thread([this] {
            while (!m_stopFrame.load()) {
                if (m_pumping.load()) m_session.Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~NNGListenerTest() override {
        // The flag comes first, or the join would never return. A job that is still running must
        // end too, so a test that blocks the frame has to release it. Workers are joined last,
        // when no frame job can start another.
        m_stopFrame.store(true);
        m_frame.join();
        m_session.JoinWorkers();
    }
    std::unique_ptr<NNGListener> Listen() {
        auto listener = std::make_unique<NNGListener>(m_address, *m_session.Services());
        EXPECT_TRUE(listener->IsListening());
        return listener;
    }
    // Sends one request with the dialer; the texts it printed and its result.
    int Ask(NNGDialer& dialer, int32_t id, const std::string& payload, Texts& texts) {
        // The sink stays set after the call and refers to the caller's texts, so the next send on
        // this dialer needs a new sink first, which Ask sets each time.
        dialer.SetTextSink([&texts](const std::string& text) { texts.push_back(text); });
        return dialer.SendMessage(id, payload);
    }

    QvTest::ScratchHome m_home;
    QvTest::IpcTestSession m_session;
    std::string m_address;
    // False holds posted jobs in the queue, as a long frame would; it does not stop a job that is
    // already running.
    std::atomic<bool> m_pumping{true};
    std::atomic<bool> m_stopFrame{false};
    std::thread m_frame;
};

TEST_F(NNGListenerTest, DialerGetsTheAnswerAndEveryTextInOrder) {
    // A build that posts many texts at once: all arrive, in order, before the terminator.
    m_session.Edit().buildProject = [](const Ipc::CreateProjectRequest&, const Ipc::CreateProjectPlan&,
                                       const Ipc::PostFunc& post, const Ipc::ReleaseFunc&, std::string& type) {
        for (int i = 0; i < 500; ++i) post("Creating project: " + std::to_string(i) + "% complete...");
        type = "16-Bit";
        return KZ::Status::Ok();
    };
    auto listener = Listen();
    NNGDialer dialer(m_address);
    ASSERT_TRUE(dialer.Connect());
    Texts texts;
    ASSERT_EQ(Ask(dialer, Ipc::k_refreshProjectList, "", texts), 0);
    EXPECT_EQ(texts, Texts{"Refreshed 2D UI project list."});

    QvTest::ScratchDir dir;
    const fs::path series = dir / "img_000.tif";
    // The image has to exist although the build is replaced: the command checks the file and makes
    // its plan before it calls buildProject.
    ASSERT_TRUE(QvTest::WriteTiff(series.string(), {QvTest::MakePage(8, 8, 1, 16, 0)}));
    texts.clear();
    // The five fields are image, output folder, name, bits and voxel size, the last two empty, and
    // then the NUL.
    const std::string payload = series.string() + "\t" + (dir / "out").string() + "\tp\t\t" + std::string(1, '\0');
    ASSERT_EQ(Ask(dialer, Ipc::k_createProject, payload, texts), 0);
    // 500 progress texts, plus the "Found" line before them and the "Added" line after. The
    // terminator is not passed to the sink.
    ASSERT_EQ(texts.size(), 502u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(texts[1 + i], "Creating project: " + std::to_string(i) + "% complete...");
    EXPECT_EQ(texts.back(), "Added project \"p\" to library.");
}

TEST_F(NNGListenerTest, ASilentStepLongerThanTheClientsLimitStillEndsInTheAnswer) {
    // A conversion step that posts nothing for longer than the client's limit on silence (the
    // final read-back and sync of a large project, on a busy disk): the client hears that the
    // engine is at work and gets the whole answer instead of giving up.
    m_session.Edit().keepAlive = std::chrono::milliseconds(300);
    m_session.Edit().buildProject = [](const Ipc::CreateProjectRequest&, const Ipc::CreateProjectPlan&,
                                       const Ipc::PostFunc& post, const Ipc::ReleaseFunc&, std::string& type) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        post("Finished creating project.");
        type = "16-Bit";
        return KZ::Status::Ok();
    };
    auto listener = Listen();
    NNGDialer dialer(m_address);
    // The limit is on the silence between two texts, not on the whole answer, which takes over 2.5
    // seconds here.
    dialer.SetAnswerTimeout(1);
    ASSERT_TRUE(dialer.Connect());
    QvTest::ScratchDir dir;
    const fs::path series = dir / "img_000.tif";
    ASSERT_TRUE(QvTest::WriteTiff(series.string(), {QvTest::MakePage(8, 8, 1, 16, 0)}));
    Texts texts;
    const std::string payload = series.string() + "\t" + (dir / "out").string() + "\tp\t\t" + std::string(1, '\0');
    ASSERT_EQ(Ask(dialer, Ipc::k_createProject, payload, texts), 0);
    // In 2500 ms there is room for about eight signs of life at 300 ms each; asking for three
    // leaves a slow machine some slack.
    EXPECT_GE(std::count(texts.begin(), texts.end(), std::string(Ipc::k_stillWorkingText)), 3);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "Added project \"p\" to library.");
}

TEST_F(NNGListenerTest, RefreshIsAnsweredWhileTheFrameThreadIsBusy) {
    // Nothing is pumped from here on, so a refresh that was queued as a frame job would never be
    // answered.
    m_pumping.store(false);  // a frame that takes seconds to draw
    auto listener = Listen();
    NNGDialer dialer(m_address);
    ASSERT_TRUE(dialer.Connect());
    for (int i = 0; i < 20; ++i) {
        Texts texts;
        const auto started = Clock::now();
        ASSERT_EQ(Ask(dialer, Ipc::k_refreshProjectList, "", texts), 0);
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));
        EXPECT_EQ(texts, Texts{"Refreshed 2D UI project list."});
    }
    EXPECT_EQ(m_session.m_refreshes, 20);
}

TEST_F(NNGListenerTest, WhileAFrameIsDrawnOnlyRequestsThatNeedItWaitAndTheyAreAnsweredAtTheNextFrame) {
    // The frame thread is inside a frame that ends only when the test says so.
    std::mutex frameMutex;
    std::condition_variable frameChanged;
    bool inFrame = false, frameMayEnd = false;
    // Can be called more than once: the test calls it to go on, and frameEnds calls it again when
    // the test is left. The flag is set under the mutex so that the waiting job cannot miss the
    // change.
    const auto endFrame = [&] {
        {
            std::lock_guard<std::mutex> lock(frameMutex);
            frameMayEnd = true;
        }
        frameChanged.notify_all();
    };
    // However the test ends, the frame does, so that the frame thread can be joined.
    struct FrameEnds {
        std::function<void()> end;
        ~FrameEnds() { end(); }
    } frameEnds{endFrame};
    // Runs on the fixture's thread and blocks it there, which keeps the jobs queued behind it from
    // running.
    m_session.Post([&] {
        std::unique_lock<std::mutex> lock(frameMutex);
        inFrame = true;
        frameChanged.notify_all();
        frameChanged.wait(lock, [&] { return frameMayEnd; });
    });
    {
        std::unique_lock<std::mutex> lock(frameMutex);
        // The requests below are of use only once the frame has really begun, so the test waits
        // for it, up to 10 seconds.
        ASSERT_TRUE(frameChanged.wait_for(lock, std::chrono::seconds(10), [&] { return inFrame; }));
    }
    auto listener = Listen();
    NNGDialer dialer(m_address);
    // A refresh that waited for this frame would never be answered: the frame ends only after it.
    dialer.SetAnswerTimeout(10);
    ASSERT_TRUE(dialer.Connect());
    Texts texts;
    ASSERT_EQ(Ask(dialer, Ipc::k_refreshProjectList, "", texts), 0);
    EXPECT_EQ(texts, Texts{"Refreshed 2D UI project list."});
    EXPECT_EQ(m_session.m_refreshes, 1);

    // An export needs the frame thread: queued, unanswered until the frame ends, then answered
    // by the next round of posted work.
    texts.clear();
    std::string payload = "settings.json";
    payload.push_back('\0');
    // Atomic because the test looks at it while the client runs; result and texts are plain and
    // are read only after the join.
    std::atomic<bool> answered{false};
    int result = 1;
    std::thread client([&] {
        result = Ask(dialer, Ipc::k_exportShaderSettings, payload, texts);
        answered.store(true);
    });
    for (int i = 0; i < 1000 && m_session.QueuedFrameJobs() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Just the export's job: the blocking one has already left the queue.
    EXPECT_EQ(m_session.QueuedFrameJobs(), 1u);
    // Gives a wrong early answer time to arrive before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(answered.load());
    // The frame thread's loop now comes round and pumps the export. The session's notice time is
    // an hour, so no waiting text comes before the answer.
    endFrame();
    client.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(texts, Texts{"Cannot export shader settings because no project is open."});
}

TEST_F(NNGListenerTest, SecondRequestIsAnsweredAfterTheFirstAnswersEnd) {
    m_pumping.store(false);
    auto listener = Listen();
    nng_socket client;
    ASSERT_EQ(nng_pair0_open(&client), 0);
    ASSERT_EQ(nng_dial(client, m_address.c_str(), nullptr, 0), 0);
    // Makes a missing answer fail the test after 5 seconds instead of blocking it for good.
    nng_socket_set_ms(client, NNG_OPT_RECVTIMEO, 5000);
    // The first needs the frame thread, which is held back.
    std::string exportPayload = "settings.json";
    exportPayload.push_back('\0');
    // Both requests are sent before any answer is read, which is why the test uses a bare socket.
    // The second has an unknown id and could be refused at once without a frame, so an answer out
    // of turn would show up first.
    for (int i = 0; i < 2; ++i) {
        auto request = i == 0 ? Ipc::EncodeRequest(Ipc::k_exportShaderSettings, exportPayload)
                              : Ipc::EncodeRequest(9, "");
        ASSERT_EQ(nng_send(client, request.data(), request.size(), 0), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_pumping.store(true);
    Texts texts;
    // Each request gives two messages, its text and the terminator.
    while (texts.size() < 4) {
        char* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(nng_recv(client, &data, &size, NNG_FLAG_ALLOC), 0);
        ASSERT_GE(size, 1u);
        EXPECT_EQ(data[size - 1], '\0');
        // The NUL that ends each message is checked above and left out of the text.
        texts.emplace_back(data, size - 1);
        // With NNG_FLAG_ALLOC the buffer belongs to the caller and is given back with its size.
        nng_free(data, size);
    }
    EXPECT_EQ(texts[0], "Cannot export shader settings because no project is open.");
    EXPECT_EQ(texts[1], "\t");
    EXPECT_EQ(texts[2].rfind("Unknown command id 9;", 0), 0u);
    EXPECT_EQ(texts[3], "\t");
    nng_close(client);
}

TEST_F(NNGListenerTest, DestroyingTheListenerEndsAnAnswerInBoundedTime) {
    m_pumping.store(false);  // the frame thread never takes the export up
    bool exported = false;
    // An export that runs has to ask for the project, so this flag tells whether the frame job did
    // its work.
    m_session.Edit().project = [&exported] {
        exported = true;
        return nullptr;
    };
    auto listener = Listen();
    NNGDialer dialer(m_address);
    ASSERT_TRUE(dialer.Connect());
    Texts texts;
    int result = 1;
    std::string payload = "settings.json";
    payload.push_back('\0');
    // Capturing begins before the client thread starts, so that its error line is caught.
    testing::internal::CaptureStdout();
    std::thread client([&] { result = Ask(dialer, Ipc::k_exportShaderSettings, payload, texts); });
    // The listener goes while it serves the request: its export waits for the frame thread.
    for (int i = 0; i < 500 && m_session.QueuedFrameJobs() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_session.QueuedFrameJobs(), 1u);
    const auto started = Clock::now();
    // The frame thread takes no jobs, so a destructor that waited for the export would hang here.
    listener.reset();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
    client.join();
    // The answer ended, but the export never ran: a failure for the client.
    EXPECT_EQ(result, -1);
    // The client sees the shutdown text like any other, but the result and this line mark the
    // request as failed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: The engine shut down before the request was completed.\n");
    EXPECT_EQ(texts, Texts{"The engine is shutting down; the request may not have been completed."});
    // The late frame job finds its command ended and does nothing.
    m_session.Pump();
    EXPECT_FALSE(exported);
}

TEST_F(NNGListenerTest, IdleListenerStopsQuicklyAndAStaleSocketDoesNotBlockARestart) {
    {
        auto listener = Listen();
        // No client has connected, so this measures how fast a listener wakes from plain waiting.
        const auto started = Clock::now();
        listener.reset();
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));
    }
    // A socket file left by an engine that was killed.
    const std::string path = m_address.substr(std::strlen("ipc://"));
    // Binding a Unix socket creates its file, and closing the socket does not remove it. That
    // leaves what a killed engine leaves: a file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and one byte is held back, so the path ends in a NUL even if it is
    // cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(path));
    auto listener = Listen();
    // The file may be read and written by its owner alone, which keeps other users from
    // connecting.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    NNGDialer dialer(m_address);
    ASSERT_TRUE(dialer.Connect());
    Texts texts;
    EXPECT_EQ(Ask(dialer, Ipc::k_refreshProjectList, "", texts), 0);
}

TEST_F(NNGListenerTest, OnlyLocalAddressesAreServed) {
    // Captured and dropped, so that the expected refusal does not clutter the test's output.
    testing::internal::CaptureStderr();
    NNGListener listener("tcp://127.0.0.1:0", *m_session.Services());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(listener.IsListening());
}

TEST_F(NNGListenerTest, ASecondEngineAtATakenAddressSaysSoAndTheFirstKeepsServing) {
    auto first = Listen();
    {
        // The recorder is made before the second listener, so it is there for what the constructor
        // logs.
        QvTest::LogRecorder log;
        NNGListener second(m_address, *m_session.Services());
        EXPECT_FALSE(second.IsListening());
        EXPECT_TRUE(log.Contains("The IPC address " + m_address + " is taken")) << log.Text();
    }
    // The second engine's try left the first's listener accepting.
    m_pumping.store(true);
    NNGDialer dialer(m_address);
    // Connects after the second listener was destroyed, so its end must not have taken the first
    // one's socket away either.
    ASSERT_TRUE(dialer.Connect());
    Texts texts;
    EXPECT_EQ(Ask(dialer, Ipc::k_refreshProjectList, "", texts), 0);
    EXPECT_EQ(m_session.m_refreshes, 1);
}

TEST_F(NNGListenerTest, ClientsOfOtherUsersAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user here";
    auto listener = Listen();
    const pid_t child = ::fork();
    // The group is changed before the user, since after setuid the process has no right left to
    // change it.
    if (child == 0) {
        // Another user (a fresh program: this one's threads do not survive a fork): the
        // socket's permissions keep it out, and so would its user id.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
        ::execlp("nngcat", "nngcat", "--pair0", "--dial", m_address.c_str(), "--data", "x", "--recv-timeout", "1",
                 static_cast<char*>(nullptr));
        // Reached only if nngcat could not be started. _exit leaves without running the exit
        // handlers copied from the test program.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // 126 and 127 mean that the child never got to run nngcat, so a refusal counts only with a
    // status from 1 to 125.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_LT(WEXITSTATUS(status), 126) << "nngcat could not run as another user";
    EXPECT_EQ(m_session.m_refreshes, 0);
}

TEST_F(NNGListenerTest, AnAddressAnotherUserHoldsIsSaidToBeTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user here";
    const std::string path = m_address.substr(std::strlen("ipc://"));
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
        ::execlp("nngcat", "nngcat", "--pair0", "--listen", m_address.c_str(), "--recv-timeout", "30",
                 static_cast<char*>(nullptr));
        _exit(127);
    }
    // The child needs time to start and bind; the test looks for its socket file for up to 5
    // seconds.
    for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    {
        QvTest::LogRecorder log;
        NNGListener listener(m_address, *m_session.Services());
        // The message has to name the holder's user id and this one's, which is 0 because the test
        // runs as root only.
        EXPECT_FALSE(listener.IsListening());
        EXPECT_TRUE(log.Contains("The IPC address " + m_address + " is taken: user 65534 holds " + path +
                                 ", not this user (0)."))
            << log.Text();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // A killed process cannot clean up its socket file, so the test does. Removing a file that is
    // not there is no error for fs::remove.
    fs::remove(path);
    fs::remove(path + ".lock");
}

TEST(NNGDialer, FailsClearlyWithoutAnEngine) {
    const std::string address = UniqueAddress();
    NNGDialer dialer(address);
    testing::internal::CaptureStdout();
    // Sending before a successful Connect fails at once with its own message; the capture holds it
    // and Connect's line in that order.
    EXPECT_EQ(dialer.SendMessage(Ipc::k_refreshProjectList, ""), -1);
    EXPECT_FALSE(dialer.Connect());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "ERROR: Cannot send message from invalid dialer.\nAttempting to connect to Qvistor, please wait...\n");
}

TEST(NNGDialer, AnEngineThatLeavesMidAnswerEndsTheWait) {
    const std::string address = UniqueAddress();
    nng_socket engine;
    ASSERT_EQ(nng_pair0_open(&engine), 0);
    ASSERT_EQ(nng_listen(engine, address.c_str(), nullptr, 0), 0);
    std::thread server([&] {
        char* data = nullptr;
        size_t size = 0;
        // Takes the request first, so that the dialer is already waiting for its answer when the
        // text comes.
        if (nng_recv(engine, &data, &size, NNG_FLAG_ALLOC) == 0) nng_free(data, size);
        // Five bytes: "half" and the NUL that ends each text. No terminator follows, so the answer
        // stays incomplete.
        nng_send(engine, const_cast<char*>("half\0"), 5, 0);
        // Leaves time for the text to go out, as nng_close may drop messages that are still
        // queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        nng_close(engine);
    });
    NNGDialer dialer(address);
    ASSERT_TRUE(dialer.Connect());
    Texts texts;
    dialer.SetTextSink([&texts](const std::string& text) { texts.push_back(text); });
    // Starts after Connect, so that the line about connecting is not part of the compared output.
    testing::internal::CaptureStdout();
    const auto started = Clock::now();
    EXPECT_EQ(dialer.SendMessage(Ipc::k_refreshProjectList, ""), -1);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: The engine closed the channel before its answer was complete.\n");
    // The text that arrived before the break is still handed on, although the request as a whole
    // failed.
    EXPECT_EQ(texts, Texts{"half"});
    server.join();
}

}  // namespace
