/*
 * Dials the engine's socket, sends a request and hands on the texts of its answer until the
 * terminator arrives. The constructor opens the socket and registers the pipe callback; Connect
 * must then succeed before SendMessage sends anything. The callback reports through the atomic
 * flags of the shared State, which ReceiveAnswer reads whenever a receive brings no text. Failures
 * are printed or simply returned, as false or -1.
 */
#include "ipc/nngdialer.h"

#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "ipc/ipcaddress.h"
#include "ipc/ipcrequest.h"

// Atomic members, because nng runs the pipe callback on threads of its own while the caller reads
// the flags. Once strangerRefused is set it stays set, so a dialer that met a foreign listener
// does not become usable later.
struct NNGDialer::State {
    std::atomic<uint32_t> pipe{0};
    std::atomic<bool> engineGone{false};
    // A listener of another user took the address: its pipes are closed before any message.
    std::atomic<bool> strangerRefused{false};
};

namespace {

void PipeCallback(nng_pipe pipe, nng_pipe_ev event, void* state) {
    auto* s = static_cast<NNGDialer::State*>(state);
    if (event == NNG_PIPE_EV_ADD_PRE) {
        // Anyone may listen at an address another user left free; only our own engine is
        // answered, as the engine answers only its own user.
        uint64_t uid = 0;
        // A peer whose user id cannot be read is treated like a stranger.
        if (nng_pipe_get_uint64(pipe, NNG_OPT_IPC_PEER_UID, &uid) != 0 || uid != uint64_t(::geteuid())) {
            s->strangerRefused.store(true);
            nng_pipe_close(pipe);
        }
    }
    if (event == NNG_PIPE_EV_REM_POST) s->engineGone.store(true);
    // nng's dialer reconnects by itself after losing its pipe, so a new pipe takes the mark back.
    if (event == NNG_PIPE_EV_ADD_POST) s->engineGone.store(false);
}

}  // namespace

NNGDialer::NNGDialer(std::string address) : m_address(std::move(address)), m_state(std::make_shared<State>()) {
    if (m_address.empty()) {
        const Ipc::AddressChoice choice = Ipc::ChooseDefaultAddress();
        m_address = choice.address;
        // A problem is an error only when no address came out of the choice; otherwise it is
        // printed as a notice and the chosen address is used.
        if (!choice.problem.empty()) printf("%s%s\n", m_address.empty() ? "ERROR: " : "", choice.problem.c_str());
    }
    nng_socket socket = NNG_SOCKET_INITIALIZER;
    // On failure m_socketOpen stays false, which makes Connect return false and the destructor
    // skip the close.
    if (nng_pair0_open(&socket) != 0) {
        printf("ERROR: Failed to open NNG socket with pair protocol\n");
        return;
    }
    m_socket = nng_socket_id(socket);
    m_socketOpen = true;
    // The state lives as long as the dialer; the socket (and its callbacks) end before it.
    nng_pipe_notify(socket, NNG_PIPE_EV_ADD_PRE, PipeCallback, m_state.get());
    nng_pipe_notify(socket, NNG_PIPE_EV_ADD_POST, PipeCallback, m_state.get());
    nng_pipe_notify(socket, NNG_PIPE_EV_REM_POST, PipeCallback, m_state.get());
}

NNGDialer::~NNGDialer() {
    if (m_socketOpen && nng_close(nng_socket{m_socket}) != 0) printf("ERROR: Failed to close dialing NNG socket.\n");
}

bool NNGDialer::Connect() {
    if (!m_socketOpen) return false;
    const nng_socket socket{m_socket};
    // With flags 0 the first attempt is made before the call returns, and a failed one leaves no
    // dialer trying in the background, so a caller may simply call Connect again.
    const int dialed = nng_dial(socket, m_address.c_str(), nullptr, 0);
    // Looked at before the dial's result, because closing the pipe in the callback may or may not
    // make the dial itself fail.
    if (m_state->strangerRefused.load()) {
        printf("ERROR: The listener at %s runs as another user; it was not asked.\n", m_address.c_str());
        return false;
    }
    if (dialed != 0) {
        printf("Attempting to connect to Qvistor, please wait...\n");
        return false;
    }
    // The 100 ms are not the limit on an answer but the pace at which ReceiveAnswer gets to check
    // its flags and the silence.
    if (nng_socket_set_ms(socket, NNG_OPT_RECVTIMEO, 100) != 0 ||
        nng_socket_set_ms(socket, NNG_OPT_SENDTIMEO, 5000) != 0) {
        printf("ERROR: Failed to set timeout for dialing NNG socket\n");
        return false;
    }
    m_valid = true;
    return true;
}

int NNGDialer::SendMessage(int32_t id, std::string payload) {
    const std::vector<uint8_t> request = Ipc::EncodeRequest(id, payload);
    return SendMessage(request.data(), request.size());
}

int NNGDialer::SendMessage(const uint8_t* bytes, size_t size) {
    if (!m_valid) {
        printf("ERROR: Cannot send message from invalid dialer.\n");
        return -1;
    }
    if (nng_send(nng_socket{m_socket}, const_cast<uint8_t*>(bytes), size, 0) != 0) {
        printf("ERROR: Failed to send message via NNG.\n");
        return -1;
    }
    return ReceiveAnswer();
}

int NNGDialer::ReceiveAnswer() {
    using Clock = std::chrono::steady_clock;
    const nng_socket socket{m_socket};
    // Measures silence, not total time: each text received starts it again, so a long request can
    // outlast the limit as long as the engine keeps sending.
    auto silentSince = Clock::now();
    // Kept across rounds, since the shutdown text is judged only when the terminator after it
    // arrives.
    std::string last;
    for (;;) {
        void* data = nullptr;
        size_t size = 0;
        // nng allocates the buffer, which has to go back through nng_free with its size once the
        // text has been copied.
        const int error = nng_recv(socket, &data, &size, NNG_FLAG_ALLOC);
        if (error == 0) {
            silentSince = Clock::now();
            const char* text = static_cast<const char*>(data);
            const bool terminator = size >= 2 && text[0] == '\t' && text[1] == '\0';
            // Each text arrives with its NUL; one without is taken whole.
            if (!terminator) {
                // Five bytes "Done" plus NUL give four characters; a size of 0 is tested first, so
                // the byte before the buffer is not read.
                last.assign(text, size > 0 && text[size - 1] == '\0' ? size - 1 : size);
                Print(last);
            }
            nng_free(data, size);
            if (!terminator) continue;
            // An answer the engine cut short as it went away is complete, but its request is not.
            if (last == Ipc::k_shuttingDownText) {
                printf("ERROR: The engine shut down before the request was completed.\n");
                return -1;
            }
            return 0;
        }
        // Other errors, such as the 100 ms time-out, go on to the checks below and then to another
        // receive.
        if (error == NNG_ECLOSED) return -1;
        if (m_state->strangerRefused.load()) {
            printf("ERROR: The listener at %s runs as another user; its answers are not read.\n", m_address.c_str());
            return -1;
        }
        if (m_state->engineGone.load()) {
            printf("ERROR: The engine closed the channel before its answer was complete.\n");
            return -1;
        }
        // Tested only between receives, so the wait can run past the limit by about one receive
        // time-out.
        if (Clock::now() - silentSince >= std::chrono::seconds(m_answerTimeoutSeconds)) {
            printf("ERROR: No answer from the engine for %d seconds; stopped waiting.\n", m_answerTimeoutSeconds);
            return -1;
        }
    }
}

void NNGDialer::Print(const std::string& text) const {
    if (m_sink) {
        m_sink(text);
    } else {
        printf("%s\n", text.c_str());
        // Flushed for each text, so a program reading through a pipe sees progress as it happens.
        fflush(stdout);
    }
}
