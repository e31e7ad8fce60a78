#include "platform/ddelink.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

namespace Platform::Dde {

namespace {

// Frames of the local protocol (one datagram each): the client's connect ('C', service, NUL,
// topic) and execute ('E', data); the server answers a connect with one byte (1 accepted, 0
// refused) and an execute with 'A' (acknowledged) or 'N'.
constexpr char k_connectFrame = 'C';
constexpr char k_executeFrame = 'E';
constexpr size_t k_maxNameBytes = 255;
// Beyond these a pump leaves the rest for the next frame, and further peers are turned away.
constexpr size_t k_maxPeers = 16;
constexpr int k_maxMessagesPerPump = 32;
constexpr int k_clientTimeoutMs = 3000;
// A handle no created string has: texts a peer names that this process never registered.
constexpr HSZ k_unknownHandle = ~HSZ(0);

struct Peer {
    int fd = -1;
    bool connected = false;
    HSZ topic = 0;  // the conversation's topic, named when it connected
};

struct Data {
    const char* bytes;
    size_t size;
};

struct Instance {
    uint32_t id = 0;
    Callback callback = nullptr;
    std::vector<std::string> strings;  // handle h is strings[h - 1]
    int listener = -1;
    std::vector<Peer> peers;
    std::string nameProblem;  // why the last registration failed
};

std::mutex s_mutex;
Instance* s_instance = nullptr;
uint32_t s_nextId = 1;

Instance* Find(uint32_t id) { return s_instance && s_instance->id == id && id != 0 ? s_instance : nullptr; }

HSZ Lookup(const Instance& instance, const std::string& text) {
    for (size_t i = 0; i < instance.strings.size(); ++i)
        if (strcasecmp(instance.strings[i].c_str(), text.c_str()) == 0) return HSZ(i + 1);
    return k_unknownHandle;
}

void ClosePeer(Instance& instance, Peer& peer) {
    if (peer.connected && instance.callback) instance.callback(XTYP_DISCONNECT, 0, HCONV(peer.fd), 0, 0, 0, 0, 0);
    ::close(peer.fd);
    peer.fd = -1;
}

// The user and process at the other end of a connected socket (for a client: the ones that
// made the listener).
bool PeerOf(int fd, ucred& credentials) {
    socklen_t length = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof(credentials);
}

bool SameUser(int fd) {
    ucred credentials{};
    return PeerOf(fd, credentials) && credentials.uid == ::geteuid();
}

bool Reply(int fd, char answer) { return ::send(fd, &answer, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1; }

sockaddr_un AddressOf(const std::string& service, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = ServiceAddress(service);
    // The abstract namespace: a leading NUL, then the name (cut to what the address holds).
    const size_t size = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), size);
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

// One datagram of a peer; false when the peer is to be dropped.
bool Serve(Instance& instance, Peer& peer, const char* message, size_t size) {
    if (size == 0) return false;
    if (message[0] == k_connectFrame && !peer.connected) {
        const std::string body(message + 1, size - 1);
        const size_t split = body.find('\0');
        if (split == std::string::npos) {
            Reply(peer.fd, 0);
            return false;
        }
        const HSZ service = Lookup(instance, body.substr(0, split));
        const HSZ topic = Lookup(instance, body.substr(split + 1));
        const HDDEDATA accepted =
            instance.callback ? instance.callback(XTYP_CONNECT, 0, 0, topic, service, 0, 0, 0) : 0;
        if (!accepted) {
            Reply(peer.fd, 0);
            return false;
        }
        peer.connected = true;
        peer.topic = topic;
        return Reply(peer.fd, 1);
    }
    if (message[0] == k_executeFrame && peer.connected) {
        // At most k_maxExecuteBytes of data arrived; the text ends at its first NUL, if any.
        Data data{message + 1, size - 1};
        const HDDEDATA result = instance.callback ? instance.callback(XTYP_EXECUTE, 0, HCONV(peer.fd), peer.topic, 0,
                                                                      reinterpret_cast<HDDEDATA>(&data), 0, 0)
                                                  : 0;
        return Reply(peer.fd, result == DDE_FACK ? 'A' : 'N');
    }
    return false;
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Who holds a name this process could not bind, in words: learnt by connecting to it (without
// waiting) and asking for the listener's credentials; the holder sees a peer that leaves.
std::string NameHolder(const sockaddr_un& address, socklen_t length) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return "a process that could not be asked (" + std::string(std::strerror(errno)) + ")";
    ucred holder{};
    const bool known =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && PeerOf(fd, holder);
    const int error = errno;
    ::close(fd);
    if (!known) return "a process that could not be asked (" + std::string(std::strerror(error)) + ")";
    if (holder.uid == ::geteuid())
        return "another running engine of this user (process " + std::to_string(holder.pid) + ")";
    return "user " + std::to_string(holder.uid) + " (process " + std::to_string(holder.pid) + "), not this user (" +
           std::to_string(::geteuid()) + ")";
}

// Waits (bounded) for the one-byte answer of the server.
bool ReadAnswer(int fd, char& answer) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, k_clientTimeoutMs) != 1) return false;
    return ::recv(fd, &answer, 1, 0) == 1;
}

}  // namespace

std::string ServiceAddress(const std::string& service) {
    const char* home = std::getenv("QVISTOR_HOME");
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "qvistor-dde/%u/%016llx/", unsigned(::geteuid()),
                  static_cast<unsigned long long>(Fnv1a(home ? home : "")));
    std::string name = prefix;
    for (char c : service) name += char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

unsigned DdeInitialize(uint32_t* instance, Callback callback, unsigned, unsigned) {
    if (!instance) return DMLERR_DLL_USAGE;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_instance) return DMLERR_DLL_USAGE;
    s_instance = new Instance;
    s_instance->id = s_nextId++;
    s_instance->callback = callback;
    *instance = s_instance->id;
    return DMLERR_NO_ERROR;
}

bool DdeUninitialize(uint32_t id) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Instance* instance = Find(id);
    if (!instance) return false;
    for (Peer& peer : instance->peers) ::close(peer.fd);
    if (instance->listener >= 0) ::close(instance->listener);
    delete instance;
    s_instance = nullptr;
    return true;
}

HSZ DdeCreateStringHandle(uint32_t id, const char* text, int) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Instance* instance = Find(id);
    if (!instance || !text || std::strlen(text) > k_maxNameBytes) return 0;
    const HSZ existing = Lookup(*instance, text);
    if (existing != k_unknownHandle) return existing;
    instance->strings.emplace_back(text);
    return HSZ(instance->strings.size());
}

bool DdeNameService(uint32_t id, HSZ service, HSZ, unsigned command) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Instance* instance = Find(id);
    if (!instance || service == 0 || service > instance->strings.size()) return false;
    if (command == DNS_UNREGISTER) {
        if (instance->listener >= 0) ::close(instance->listener);
        instance->listener = -1;
        return true;
    }
    if (command != DNS_REGISTER || instance->listener >= 0) return false;
    instance->nameProblem.clear();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        instance->nameProblem = std::string("no socket for the launch-link name: ") + std::strerror(errno);
        return false;
    }
    socklen_t length = 0;
    const sockaddr_un address = AddressOf(instance->strings[service - 1], length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) {
        const int error = errno;
        ::close(fd);
        const std::string name = ServiceAddress(instance->strings[service - 1]);
        // Taken: by another engine of this user and home, or by anyone else, since abstract
        // names have no owner. Either way this engine takes no launch links.
        instance->nameProblem = error == EADDRINUSE
                                    ? "the launch-link name \"" + name + "\" is taken by " + NameHolder(address, length)
                                    : "the launch-link name \"" + name + "\" cannot be served: " + std::strerror(error);
        return false;
    }
    instance->listener = fd;
    return true;
}

std::string DdeNameServiceProblem(uint32_t id) {
    std::lock_guard<std::mutex> lock(s_mutex);
    const Instance* instance = Find(id);
    return instance ? instance->nameProblem : std::string();
}

uint32_t DdeGetData(HDDEDATA handle, void* destination, uint32_t max, uint32_t offset) {
    const Data* data = reinterpret_cast<const Data*>(handle);
    if (!data) return 0;
    if (!destination) return uint32_t(data->size);
    if (offset >= data->size) return 0;
    const size_t count = std::min<size_t>(max, data->size - offset);
    std::memcpy(destination, data->bytes + offset, count);
    return uint32_t(count);
}

void DdePump(uint32_t id) {
    // The callback runs without the lock: it may create string handles.
    Instance* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        instance = Find(id);
        if (!instance || instance->listener < 0) return;
    }
    for (;;) {
        const int fd = ::accept4(instance->listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        if (!SameUser(fd) || instance->peers.size() >= k_maxPeers) {
            ::close(fd);
            continue;
        }
        instance->peers.push_back({fd, false, 0});
    }
    char message[1 + 2 * k_maxNameBytes + 2];
    for (size_t i = 0; i < instance->peers.size(); ++i) {
        Peer& peer = instance->peers[i];
        for (int n = 0; n < k_maxMessagesPerPump && peer.fd >= 0; ++n) {
            // An execute reads its tag and at most k_maxExecuteBytes; a connect its two names.
            const ssize_t got = ::recv(peer.fd, message, peer.connected ? 1 + k_maxExecuteBytes : sizeof(message),
                                       MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || !Serve(*instance, peer, message, size_t(got))) ClosePeer(*instance, peer);
        }
    }
    std::erase_if(instance->peers, [](const Peer& peer) { return peer.fd < 0; });
}

SendResult SendExecute(const std::string& service, const std::string& topic, const std::string& text,
                       std::string* why) {
    const auto fail = [why](SendResult result, const std::string& reason) {
        if (why) *why = reason;
        return result;
    };
    if (service.size() > k_maxNameBytes || topic.size() > k_maxNameBytes)
        return fail(SendResult::Failed, "the service or topic name is too long");
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(SendResult::Failed, std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    socklen_t length = 0;
    const sockaddr_un address = AddressOf(service, length);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return fail(SendResult::NoServer, "no running engine serves \"" + service + "\"");
    // Anyone may bind this user's name first: a listener of another user hears nothing.
    ucred listener{};
    if (!PeerOf(fd, listener))
        return fail(SendResult::Failed, "the listener's user could not be learnt; nothing was sent");
    if (listener.uid != ::geteuid())
        return fail(SendResult::AnotherUser, "the launch-link name of \"" + service + "\" is held by user " +
                                                 std::to_string(listener.uid) + " (process " +
                                                 std::to_string(listener.pid) + "), not by this user (" +
                                                 std::to_string(::geteuid()) + "); nothing was sent");
    std::string frame(1, k_connectFrame);
    frame += service;
    frame += '\0';
    frame += topic;
    char answer = 0;
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size()) || !ReadAnswer(fd, answer))
        return fail(SendResult::Failed, "the engine did not answer the connection");
    if (answer != 1) return fail(SendResult::Refused, "the engine refused the topic \"" + topic + "\"");
    frame.assign(1, k_executeFrame);
    frame += text;
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size()) || !ReadAnswer(fd, answer))
        return fail(SendResult::Failed, "the engine did not answer the request");
    return answer == 'A' ? SendResult::Acknowledged : fail(SendResult::NotAcknowledged, "the engine did not accept the request");
}

}  // namespace Platform::Dde
