/*
 * Claims the address, opens a socket on it and serves requests one after another on a thread of
 * its own. Listen copies each message and hands it to Serve, which starts the command, forwards
 * its texts until it is done and closes with the terminator. OnPipeEvent, called by nng, marks a
 * client that left, and Send then drops the rest of the answer. The destructor shares m_stop and
 * m_commandMutex with Serve to end a running command, and joins the thread before it closes the
 * socket.
 */
#include "ipc/nnglistener.h"

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ipc/ipccommand.h"
#include "ipc/ipcrequest.h"
#include "kzframework/kzassert.h"

namespace {

// nng takes a plain function and a pointer, so this passes the event on to the object. The
// listener must therefore outlive its socket, which the destructor closes before the members go.
void ListenerPipeCallback(nng_pipe pipe, nng_pipe_ev event, void* listener) {
    static_cast<NNGListener*>(listener)->OnPipeEvent(nng_pipe_id(pipe), int(event));
}

void LogFailure(const char* text, int error) {
    Print(LogError, "%s (%s)", text, nng_strerror(error));
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
}

// Whose socket (or lock beside it) holds the address: another user's, when either belongs to
// someone else; else another engine of this user.
void ReportTaken(const std::string& address) {
    const std::string path = address.substr(std::strlen("ipc://"));
    std::string holder = "another running engine serves it";
    for (const std::string& file : {path, path + ".lock"}) {
        struct stat info {};
        // lstat looks at a link itself, not at its target. A file that cannot be examined is
        // passed over, which leaves the default text about another engine.
        if (::lstat(file.c_str(), &info) == 0 && info.st_uid != ::geteuid()) {
            holder = "user " + std::to_string(info.st_uid) + " holds " + file + ", not this user (" +
                     std::to_string(::geteuid()) + ")";
            break;
        }
    }
    Print(LogError, "The IPC address %s is taken: %s. This engine serves no IPC channel (give it another address "
          "with QVISTOR_IPC_ADDRESS).", address.c_str(), holder.c_str());
}

}  // namespace

NNGListener::NNGListener(const std::string& address, Ipc::Services services)
    : m_address(address), m_services(std::make_shared<const Ipc::Services>(std::move(services))) {
    // The channel is for programs of this machine and this user only.
    if (m_address.rfind("ipc://", 0) != 0 || m_address.size() <= 6) {
        Print(LogError, "The IPC address \"%s\" is not a local (ipc://) address; the channel stays closed.",
              m_address.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return;
    }
    // Taken before the socket is opened and kept as a member, so the claim lasts as long as the
    // listener.
    m_addressLock = std::make_unique<Ipc::AddressLock>(m_address.substr(6));
    if (m_addressLock->GetState() == Ipc::AddressLock::State::Taken) {
        ReportTaken(m_address);
        return;
    }
    nng_socket socket = NNG_SOCKET_INITIALIZER;
    if (const int error = nng_pair0_open(&socket); error != 0) {
        LogFailure("Failed to open listener NNG socket with pair protocol.", error);
        return;
    }
    m_socket = nng_socket_id(socket);
    m_socketOpen = true;
    // Registered before the listener starts, so that no client can connect without its user being
    // checked.
    nng_pipe_notify(socket, NNG_PIPE_EV_ADD_PRE, ListenerPipeCallback, this);
    nng_pipe_notify(socket, NNG_PIPE_EV_REM_POST, ListenerPipeCallback, this);
    nng_listener listener = NNG_LISTENER_INITIALIZER;
    // Created and started in separate steps because the permissions must be set before the start
    // creates the socket file. Each step runs only if the one before it succeeded, so `error`
    // keeps the first failure.
    int error = nng_listener_create(&listener, socket, m_address.c_str());
    // Owner-only: other users cannot even connect.
    if (error == 0) error = nng_listener_set_int(listener, NNG_OPT_IPC_PERMISSIONS, 0600);
    if (error == 0) error = nng_listener_start(listener, 0);
    if (error == NNG_EADDRINUSE) {
        ReportTaken(m_address);
        return;
    }
    if (error != 0) {
        LogFailure("Failed to begin listening on NNG socket.", error);
        return;
    }
    // Set before the thread exists: the receive limit lets Listen notice m_stop, and the send
    // limit keeps a client that does not read from holding up the join.
    if ((error = nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, k_receiveTimeoutMs)) != 0 ||
        (error = nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, k_sendTimeoutMs)) != 0) {
        LogFailure("Failed to set timeout for listening NNG socket.", error);
        return;
    }
    m_thread = std::thread([this] { Listen(); });
}

NNGListener::~NNGListener() {
    // Set before the lock is taken. Serve stores its command and then reads m_stop under the same
    // mutex, so a command starting at this moment is finished either here or there, and the join
    // does not wait for its normal end.
    m_stop.store(true);
    {
        std::lock_guard<std::mutex> lock(m_commandMutex);
        if (m_command) m_command->Finish(Ipc::k_shuttingDownText);
    }
    // Joined while the socket is still open, so Serve can send the shutdown text and the
    // terminator.
    if (m_thread.joinable()) m_thread.join();
    if (m_socketOpen) nng_close(nng_socket{m_socket});
}

void NNGListener::OnPipeEvent(uint32_t pipe, int event) {
    if (event == NNG_PIPE_EV_ADD_PRE) {
        nng_pipe p;
        p.id = pipe;
        uint64_t uid = 0;
        // A client whose user id cannot be read is refused too.
        if (nng_pipe_get_uint64(p, NNG_OPT_IPC_PEER_UID, &uid) != 0 || uid != uint64_t(::geteuid())) {
            Print(LogWarning, "An IPC client of another user (or of unknown user) was refused.");
            nng_pipe_close(p);
        }
    } else if (event == NNG_PIPE_EV_REM_POST && pipe == m_answeredPipe.load()) {
        // Only the pipe being answered counts; another client's pipe going away must not silence
        // this answer.
        m_clientGone.store(true);
    }
}

void NNGListener::Listen() {
    const nng_socket socket{m_socket};
    while (!m_stop.load()) {
        nng_msg* message = nullptr;
        const int error = nng_recvmsg(socket, &message, 0);
        if (error == NNG_ECLOSED) break;
        // Time-outs come every 100 ms while idle: that is when a stop is noticed.
        if (error != 0) continue;
        const uint8_t* body = static_cast<const uint8_t*>(nng_msg_body(message));
        // Copied so that the message can be freed before serving, which may take long. The pipe id
        // is read before that, as it comes from the message.
        std::vector<uint8_t> request(body, body + nng_msg_len(message));
        const uint32_t pipe = nng_pipe_id(nng_msg_get_pipe(message));
        nng_msg_free(message);
        Serve(request.data(), request.size(), pipe);
    }
}

void NNGListener::Serve(const uint8_t* data, size_t size, uint32_t pipe) {
    m_answeredPipe.store(pipe);
    // Clears the mark of the previous answer; otherwise one client that left would silence the
    // answers to later ones.
    m_clientGone.store(false);
    // Run is called on this thread, and the command may still be at work elsewhere when this
    // returns; the loop below follows it.
    std::shared_ptr<IPCCommand> command = Ipc::StartRequest(data, size, m_services);
    {
        std::lock_guard<std::mutex> lock(m_commandMutex);
        m_command = command;
        if (m_stop.load()) command->Finish(Ipc::k_shuttingDownText);
    }
    auto lastSent = IPCCommand::Clock::now();
    const auto keepAlive = m_services->keepAlive;
    for (;;) {
        // Waits until the earlier of one second from now and the next keep-alive: with a keepAlive
        // of 20 s and the last text 19.5 s ago, that is half a second.
        command->WaitForWork(std::min(IPCCommand::Clock::now() + std::chrono::seconds(1), lastSent + keepAlive));
        while (command->HasMessage()) {
            Send(command->PopMessage());
            lastSent = IPCCommand::Clock::now();
        }
        if (command->IsDone()) break;
        // Still at work and silent: the client hears so before its own limit ends the wait.
        if (IPCCommand::Clock::now() - lastSent >= keepAlive) {
            Send(Ipc::k_stillWorkingText);
            lastSent = IPCCommand::Clock::now();
        }
    }
    // Sent after refusals and shutdown texts as well, since the client reads on until it comes.
    Send(Ipc::k_terminator);
    std::lock_guard<std::mutex> lock(m_commandMutex);
    // Reset under the mutex, because the destructor may be reading the pointer on another thread.
    m_command.reset();
}

bool NNGListener::Send(const std::string& text) {
    // A client that left (or stopped reading) hears nothing more of this answer.
    if (m_clientGone.load()) return false;
    nng_msg* message = nullptr;
    if (nng_msg_alloc(&message, 0) != 0) return false;
    // The empty literal still holds one byte, its NUL, so "Done" is sent as 5 bytes.
    if (nng_msg_append(message, text.data(), text.size()) != 0 || nng_msg_append(message, "", 1) != 0 ||
        nng_sendmsg(nng_socket{m_socket}, message, 0) != 0) {
        // nng takes over a message only when the send succeeds; after a failure it still belongs
        // to this code.
        nng_msg_free(message);
        printf("ERROR: Failed to send message via NNG.\n");
        fflush(stdout);
        // A client that let the send time out counts as gone, so the remaining texts are dropped
        // at once instead of waiting 2 seconds each.
        m_clientGone.store(true);
        return false;
    }
    return true;
}
