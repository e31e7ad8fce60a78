// Launch requests over the local link: what is kept, what is acknowledged and refused, and how
// the next frames join a room or hand a link to the host.
#include "application/services/host/ddehandler.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <thread>

#include "platform/csharpcallback.h"
#include "platform/dialogs.h"
#include "support/testsupport.h"

namespace {

namespace Dde = Platform::Dde;
using Pending = ServerSecretaryRelay::PendingRoom;

// Sends one request from another thread while this one serves the link, as the frame does.
Dde::SendResult Send(const std::string& text, const std::string& topic = DDEHandler::k_topicName,
                     const std::string& service = DDEHandler::k_serviceName) {
    // The flag is atomic because both threads touch it while the loop runs. The result is a plain
    // value: the client writes it before setting the flag, and this thread reads it after the
    // join.
    std::atomic<bool> done{false};
    Dde::SendResult result = Dde::SendResult::Failed;
    std::thread client([&] {
        result = Dde::SendExecute(service, topic, text);
        done = true;
    });
    // SendExecute waits for an answer that ProcessMessages gives, so calling both on one thread
    // would leave the request unserved. Serving stops when the client is done or after five
    // seconds, whichever comes first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        DDEHandler::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client.join();
    return result;
}

// Gives each test a registered link, a recording dialog handler and a fake session. Tests set the
// state fields to choose what the session reports, then compare the recorded calls and notices
// with what they expect.
class DDEHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pending code and link are static to DDEHandler and outlive a test, so they are
        // cleared on both sides of each one.
        DDEHandler::ClearPending();
        ASSERT_TRUE(DDEHandler::Init());
        // The handler captures this fixture, which is why TearDown must put the previous one back
        // before the fixture goes away. Answering IDOK at once keeps a notice from waiting for a
        // user.
        m_previous = Platform::SetDialogHandler([this](const Platform::DialogRequest& request) {
            m_notices.push_back(request.title + ": " + request.text);
            return Platform::IDOK;
        });
    }
    void TearDown() override {
        Platform::SetDialogHandler(m_previous);
        DDEHandler::Free();
        DDEHandler::ClearPending();
    }

    // A session whose client, narration and audio record every call.
    DDEHandler::Services Session() {
        // The callbacks hold a pointer to the fixture and read its fields when called, not when
        // the session is built. A test may therefore change the client or narration state after it
        // has constructed the handler.
        DDEHandler::Services s;
        s.findPrivateRoom = [this](const std::string& code) {
            m_calls.push_back("find " + code);
            auto pending = std::make_shared<Pending>();
            // The code picks the answer: NOROOM gives the name DNE, which the handler reports as
            // an invalid code; OLD gives a processor hash unlike "ours", reported as an
            // incompatible version; any other code gives a room that can be joined.
            if (code == "NOROOM") {
                pending->result.name = "DNE";
            } else {
                pending->result.name = "room-" + code;
                pending->result.procHash = code == "OLD" ? "other" : "ours";
                pending->result.accessCode = code;
            }
            // The handler and the fixture share this object, so a test that leaves it unfinished
            // here can finish the lookup later through m_pending.
            pending->done = m_answerAtOnce;
            m_pending = pending;
            return pending;
        };
        s.processorHash = [] { return std::string("ours"); };
        s.narrationState = [this] { return m_narration; };
        s.stopNarrationPlaying = [this] { m_calls.push_back("stop playing"); };
        s.stopNarrationRecording = [this] { m_calls.push_back("stop narration recording"); };
        s.audioRecording = [this] { return m_audioRecording; };
        s.stopAudioRecording = [this] { m_calls.push_back("stop audio"); };
        s.clientState = [this] { return m_clientState; };
        s.clientInit = [this] { m_calls.push_back("init"); };
        s.clientConnect = [this](const ServerInfo& server, const std::string& code) {
            // The quotes make an empty second argument visible in the record: a join by access
            // code is expected to log "connect room-R1 ''".
            m_calls.push_back("connect " + server.name + " '" + code + "'");
        };
        s.clientDisconnect = [this] { m_calls.push_back("disconnect"); };
        s.clientDeinit = [this] { m_calls.push_back("deinit"); };
        return s;
    }

    // Its own home: the link's address follows it, so no other engine is met.
    QvTest::ScratchHome m_home;
    Platform::DialogHandler m_previous;
    std::vector<std::string> m_notices;
    std::vector<std::string> m_calls;
    std::shared_ptr<Pending> m_pending;
    bool m_answerAtOnce = true;
    // In the cases below, 1 makes the handler stop narration recording, 2 makes it stop narration
    // playback, and 0 needs no stop.
    int m_narration = 0;
    bool m_audioRecording = false;
    // In the cases below, 0 goes straight to init, 2 is disconnected and deinitialised first, and
    // 3 keeps the handler from touching the client.
    int m_clientState = 0;
};

// A code is taken from the third piece when there are exactly three: "qvistor::ABC123" splits into
// "qvistor", "" and "ABC123", while "a::b::c" has five pieces and gives none. A third piece equal
// to "vaultra", in that exact case, with more text after it makes the whole text a link.
TEST_F(DDEHandlerTest, ExecuteTextsAreSplitAtEveryColon) {
    // The prefix has 12 characters, so the text is 312 long and the 255 that are kept end in 243
    // of the x's.
    const std::string longLink = "q::vaultra::" + std::string(300, 'x');
    struct Case {
        std::string text;
        std::string code;  // pending access code, "" for none
        std::string link;  // pending link, "" for none
    } cases[] = {
        {"qvistor::ABC123", "ABC123", ""},
        {"a:b:c", "c", ""},
        {"x::", "", ""},  // an empty code is kept but never looked up
        {"x:ABC", "", ""},
        {"ABC", "", ""},
        {"a::b::c", "", ""},
        {"q::vaultra::https://share/x?y=1", "", "q::vaultra::https://share/x?y=1"},
        {"q:x:vaultra:y", "", "q:x:vaultra:y"},
        {"q:vaultra::y", "", ""},
        {"q::Vaultra::y", "", ""},
        // Read up to 255 bytes: the link is cut there, never read past.
        {longLink, "", longLink.substr(0, 255)},
        {std::string("q::A\0B", 6), "A", ""},
    };
    for (const Case& c : cases) {
        DDEHandler::ClearPending();
        // Texts that yield neither code nor link are acknowledged too: the answer says that the
        // request arrived, not that it was of use.
        EXPECT_EQ(Send(c.text), Dde::SendResult::Acknowledged) << c.text;
        EXPECT_EQ(DDEHandler::GetPendingAccessCode(), c.code) << c.text;
        EXPECT_EQ(DDEHandler::IsVaultraLinkPending(), !c.link.empty()) << c.text;
        EXPECT_EQ(DDEHandler::GetPendingVaultraLink(), c.link) << c.text;
    }
}

TEST_F(DDEHandlerTest, OtherTopicsServicesAndPeersAreRefused) {
    // A wrong topic reaches the engine and is turned down by it, whereas a wrong service name
    // finds no listener at all, hence the two different results.
    EXPECT_EQ(Send("x::CODE", "Other_Topic"), Dde::SendResult::Refused);
    EXPECT_EQ(Send("x::CODE", DDEHandler::k_topicName, "Elsewhere"), Dde::SendResult::NoServer);
    EXPECT_FALSE(DDEHandler::IsAccessCodePending());
    // Names are compared without regard to case, as the platform's string handles are.
    EXPECT_EQ(Send("x::CODE", "qvistor_dde"), Dde::SendResult::Acknowledged);
    EXPECT_TRUE(DDEHandler::IsAccessCodePending());
    if (geteuid() != 0) GTEST_SKIP() << "another user's peer needs the superuser to be made";
    DDEHandler::ClearPending();
    // The peer's user is what is tested, so the sender has to be a separate process: changing the
    // user here would change it for the whole test run.
    const pid_t child = fork();
    if (child == 0) {
        // Exit code 3 keeps a failed change of user from passing as a refusal, which is 0. The
        // child leaves through _exit so that it does not run the test program's own exit handlers.
        if (setuid(65534) != 0) _exit(3);
        // Served by the parent: this peer is another user.
        _exit(Dde::SendExecute(DDEHandler::k_serviceName, DDEHandler::k_topicName, "x::OTHER") ==
                      Dde::SendResult::Acknowledged
                  ? 1
                  : 0);
    }
    int status = 0;
    // WNOHANG lets the parent serve the link between checks. A blocking wait would hold up the
    // very answer the child is waiting for.
    for (int i = 0; i < 5000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        DDEHandler::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(DDEHandler::IsAccessCodePending());
}

// The order of calls matters: narration and audio are stopped before the client is torn down, and
// a running client is disconnected and deinitialised before the new init. OLD is set up with
// playback and audio running, yet expects no stop, so a room is checked before anything is
// interrupted.
TEST_F(DDEHandlerTest, AccessCodesJoinOrGiveTheirNotices) {
    struct Case {
        std::string code;
        int clientState;
        int narration;
        bool audio;
        std::vector<std::string> calls;
        std::string notice;
    } cases[] = {
        {"NOROOM", 0, 0, false, {"find NOROOM"}, "Invalid Access Code: Could not find a server with access code: NOROOM"},
        {"OLD", 0, 2, true, {"find OLD"},
         "Incompatible Server Version: This version of Qvistor is not compatible with the selected server."},
        {"R1", 0, 0, false, {"find R1", "init", "connect room-R1 ''"}, ""},
        {"R2", 2, 2, true, {"find R2", "stop playing", "stop audio", "disconnect", "deinit", "init", "connect room-R2 ''"}, ""},
        {"R3", 0, 1, false, {"find R3", "stop narration recording", "init", "connect room-R3 ''"}, ""},
        // Recording or replaying a session: the client is left alone.
        {"R4", 3, 0, false, {"find R4"}, ""},
    };
    for (const Case& c : cases) {
        DDEHandler handler(Session());
        m_calls.clear();
        m_notices.clear();
        m_clientState = c.clientState;
        m_narration = c.narration;
        m_audioRecording = c.audio;
        ASSERT_EQ(Send("qvistor::" + c.code), Dde::SendResult::Acknowledged);
        handler.CheckForPrivateServerLaunch();  // asks the room service
        handler.CheckForPrivateServerLaunch();  // acts on its answer
        EXPECT_EQ(m_calls, c.calls) << c.code;
        EXPECT_EQ(m_notices.empty() ? "" : m_notices.front(), c.notice) << c.code;
        // The code is used up whatever the outcome, so a failed join is not tried again on the
        // next frame.
        EXPECT_FALSE(DDEHandler::IsAccessCodePending());
    }
}

TEST_F(DDEHandlerTest, TheFrameGoesOnWhileTheRoomServiceIsAsked) {
    DDEHandler handler(Session());
    // Keeps the lookup of FIRST open until the test finishes it by hand.
    m_answerAtOnce = false;
    ASSERT_EQ(Send("a::FIRST"), Dde::SendResult::Acknowledged);
    handler.CheckForPrivateServerLaunch();
    // Two codes before the lookup ends: only the later one waits.
    ASSERT_EQ(Send("a::SECOND"), Dde::SendResult::Acknowledged);
    ASSERT_EQ(Send("a::THIRD"), Dde::SendResult::Acknowledged);
    for (int frame = 0; frame < 5; ++frame) handler.CheckForPrivateServerLaunch();
    EXPECT_TRUE(handler.IsLookingUpRoom());
    EXPECT_EQ(m_calls, (std::vector<std::string>{"find FIRST"}));
    // Set before the next frames so that the lookup of THIRD is answered at once; the lookup of
    // FIRST already exists and is finished through the shared object.
    m_answerAtOnce = true;
    m_pending->done = true;
    handler.CheckForPrivateServerLaunch();
    handler.CheckForPrivateServerLaunch();
    // SECOND is missing because THIRD replaced it while waiting. No disconnect comes before the
    // second init because the recording client leaves m_clientState at 0.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"find FIRST", "init", "connect room-FIRST ''", "find THIRD", "init",
                                                 "connect room-THIRD ''"}));
}

class RecordingCallback : public CSharpCallback {
public:
    void PerformVoidCallbackStringArg(std::string link) override { links.push_back(link); }
    std::vector<std::string> links;
};

// Links queue differently from access codes: while one waits, a later one is acknowledged but
// dropped, so "second" does not reach the host. Once "first" has been handed over, there is room
// for "third".
TEST_F(DDEHandlerTest, LinksWaitForTheHostAndOneAtATime) {
    DDEHandler handler(Session());
    RecordingCallback host;
    handler.SetVaultraLinkCallback(&host);
    ASSERT_EQ(Send("q::vaultra::first"), Dde::SendResult::Acknowledged);
    ASSERT_EQ(Send("q::vaultra::second"), Dde::SendResult::Acknowledged);
    for (int frame = 0; frame < 3; ++frame) handler.CheckForVaultraLaunch();
    EXPECT_TRUE(host.links.empty());
    handler.SetVaultraCheckEnabled(true);
    handler.CheckForVaultraLaunch();
    EXPECT_EQ(host.links, (std::vector<std::string>{"q::vaultra::first"}));
    ASSERT_EQ(Send("q::vaultra::third"), Dde::SendResult::Acknowledged);
    // The second call shows that a delivered link is cleared and not handed over again.
    handler.CheckForVaultraLaunch();
    handler.CheckForVaultraLaunch();
    EXPECT_EQ(host.links, (std::vector<std::string>{"q::vaultra::first", "q::vaultra::third"}));
    // Without a host callback the link is taken and dropped.
    handler.SetVaultraLinkCallback(nullptr);
    ASSERT_EQ(Send("q::vaultra::fourth"), Dde::SendResult::Acknowledged);
    handler.CheckForVaultraLaunch();
    EXPECT_FALSE(DDEHandler::IsVaultraLinkPending());
}

TEST_F(DDEHandlerTest, NoEngineMeansNoServer) {
    DDEHandler::Free();
    EXPECT_EQ(Dde::SendExecute(DDEHandler::k_serviceName, DDEHandler::k_topicName, "x::CODE"), Dde::SendResult::NoServer);
    // Registering again shows that Free gave the name back, and leaves the link as TearDown
    // expects it.
    ASSERT_TRUE(DDEHandler::Init());
}

// A listener on this user's launch-link name in another process, as anyone can bind an
// abstract name first: it answers as an engine would and passes on every execute text it
// hears. Runs as `uid`.
class NameHolder {
public:
    explicit NameHolder(uid_t uid) {
        // The address is worked out before the fork and the change of user, so a holder running as
        // another user still binds the name this user's clients look for.
        const std::string name = Dde::ServiceAddress(DDEHandler::k_serviceName);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The first byte of sun_path stays zero, which marks an abstract name. Such names are
        // compared by length, so the length counts that byte and the name but no terminator.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        int ready[2], heard[2];
        // The ready pipe tells the parent that the child is listening; the heard pipe carries the
        // texts back and must not block, or Heard would hang once it is drained. If either fails,
        // the holder stays not ready.
        if (::pipe(ready) != 0 || ::pipe2(heard, O_NONBLOCK) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // System calls only: this process's other threads are not here.
            if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) _exit(3);
            // SOCK_SEQPACKET keeps message boundaries, so one recv returns one frame with its kind
            // in the first byte.
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) _exit(4);
            // Written after listen has succeeded, so a client that starts once the parent is ready
            // finds a listener.
            if (::write(ready[1], "r", 1) != 1) _exit(5);
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                char frame[512];
                ssize_t got = 0;
                while ((got = ::recv(peer, frame, sizeof(frame), 0)) > 0) {
                    // The text goes into the pipe before the "A" is sent, so it can already be
                    // read when the client reports Acknowledged.
                    if (frame[0] == 'E' && ::write(heard[1], frame + 1, size_t(got - 1)) < 0) _exit(6);
                    ::send(peer, frame[0] == 'E' ? "A" : "\1", 1, MSG_NOSIGNAL);
                }
                ::close(peer);
            }
        }
        ::close(ready[1]);
        ::close(heard[1]);
        m_heard = heard[0];
        pollfd p{ready[0], POLLIN, 0};
        char byte = 0;
        // If the child exits early, its end of the pipe closes: poll returns, read gets 0 bytes
        // and the holder is not ready.
        m_ready = ::poll(&p, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~NameHolder() {
        // The check also matters for a failed fork: kill with -1 would signal every process this
        // user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_heard >= 0) ::close(m_heard);
    }
    bool IsReady() const { return m_ready; }
    pid_t GetPid() const { return m_pid; }
    // The execute texts heard so far.
    std::string Heard() const {
        // Reading empties the pipe, so a second call returns just what came in between.
        std::string texts;
        char bytes[512];
        ssize_t got = 0;
        while ((got = ::read(m_heard, bytes, sizeof(bytes))) > 0) texts.append(bytes, size_t(got));
        return texts;
    }

private:
    pid_t m_pid = -1;
    int m_heard = -1;
    bool m_ready = false;
};

// Whoever holds the name, the engine that cannot register it says who; a client hands its
// request (a private room's access code here) only to a listener of its own user.
TEST(DDEHandlerNameTaken, TheEngineSaysWhoHoldsTheNameAndClientsTellOnlyTheirOwnUser) {
    QvTest::ScratchHome home;
    const std::string me = std::to_string(::geteuid());
    struct Case {
        const char* what;
        uid_t uid;
        Dde::SendResult sent;
        std::string heard;
        std::string holder;  // how the engine names the holder; the process id follows
    } cases[] = {
        {"another engine of this user", ::geteuid(), Dde::SendResult::Acknowledged, "Invite::SECRET",
         "is taken by another running engine of this user (process "},
        {"another user", 65534, Dde::SendResult::AnotherUser, "", "is taken by user 65534 (process "},
    };
    for (const Case& c : cases) {
        // The case for another user comes last, so skipping here still leaves the first one
        // tested.
        if (c.uid != ::geteuid() && ::geteuid() != 0) GTEST_SKIP() << "another user's listener needs the superuser";
        // Made anew for each case: its destructor kills the child, which frees the name for the
        // next holder.
        NameHolder holder(c.uid);
        ASSERT_TRUE(holder.IsReady()) << c.what;
        std::string why;
        EXPECT_EQ(Dde::SendExecute(DDEHandler::k_serviceName, DDEHandler::k_topicName, "Invite::SECRET", &why), c.sent)
            << c.what << ": " << why;
        // For another user's listener this must be empty: the client has to find out who is
        // listening before it sends the text.
        EXPECT_EQ(holder.Heard(), c.heard) << c.what;
        if (c.sent == Dde::SendResult::AnotherUser) {
            EXPECT_NE(why.find("held by user 65534 (process " + std::to_string(holder.GetPid()) + "), not by this user (" +
                               me + "); nothing was sent"),
                      std::string::npos)
                << why;
        }
        // Set up before Init so that the line it logs on failure is caught.
        QvTest::LogRecorder log;
        QvTest::DialogScript dialogs;
        EXPECT_FALSE(DDEHandler::Init()) << c.what;
        DDEHandler::Free();
        EXPECT_TRUE(log.Contains("This engine takes no launch links: the launch-link name \"" +
                                 Dde::ServiceAddress(DDEHandler::k_serviceName) + "\" " + c.holder +
                                 std::to_string(holder.GetPid()) + ")"))
            << c.what << ": " << log.Text();
    }
}

}  // namespace
