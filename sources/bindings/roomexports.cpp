/*
 * Holds the process-wide client list and protocol id behind the room exports, each changed under
 * its own mutex, and builds packet bodies over the host's buffers.
 */
#include "bindings/roomexports.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "bindings/nullargument.h"

namespace QvBindings {

// The host finds records and fields by raw byte distance, so a changed layout must stop the build
// here instead of giving it wrong values.
static_assert(sizeof(MultiplayerServer::ClientInfo) == k_clientInfoStride, "the C host's stride");
static_assert(offsetof(MultiplayerServer::ClientInfo, ip) == 0 && offsetof(MultiplayerServer::ClientInfo, port) == 4 &&
                  offsetof(MultiplayerServer::ClientInfo, loss) == 8 && offsetof(MultiplayerServer::ClientInfo, name) == 16,
              "the C host's field offsets");

std::vector<MultiplayerServer::ClientInfo>* RefillClientInfo(const MultiplayerServer& server) {
    static std::mutex s_mutex;
    static std::vector<MultiplayerServer::ClientInfo> s_list;
    // The list is fetched before the lock is taken, so the lock covers only the swap; the old
    // contents are freed with this local after the lock is released.
    std::vector<MultiplayerServer::ClientInfo> fresh = server.GetClientInfo();
    std::lock_guard<std::mutex> lock(s_mutex);
    s_list.swap(fresh);
    return &s_list;
}

UDPPacketHeader ZeroedHeader() {
    UDPPacketHeader header;
    header.groupSize = 0;
    return header;
}

KZ::FileHandle* ConstructPacketBodyForHost(std::vector<char>& buffer, UDPPacketHeader header) {
    if (buffer.size() < Datagram::k_prefixSize)
        throw std::invalid_argument("the buffer holds fewer than the 34 bytes of protocol id and header");
    // The handle is newly allocated and passes to the caller, who has to delete it.
    return new KZ::FileHandle(ConstructPacketBody(buffer.data(), buffer.size(), header));
}

namespace {
std::mutex s_idMutex;
}  // namespace

std::string GetProtocolId() {
    // The text is copied while the lock is held; a null id reads as an empty string.
    std::lock_guard<std::mutex> lock(s_idMutex);
    return qv_protocol_id ? qv_protocol_id : "";
}

void SetProtocolId(const char* id) {
    if (!id) throw NullArgument("null string");
    if (std::strlen(id) < Datagram::k_idSize)
        throw std::invalid_argument("the protocol id needs four characters; the id in use stays");
    // A deque does not move its elements when it grows at the end, so pointers from earlier
    // c_str() calls stay valid. A vector could relocate the strings and break them.
    static std::deque<std::string> s_ids;
    std::lock_guard<std::mutex> lock(s_idMutex);
    s_ids.emplace_back(id);
    qv_protocol_id = s_ids.back().c_str();
}

}  // namespace QvBindings
