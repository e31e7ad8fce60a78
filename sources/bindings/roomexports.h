#pragma once
// What the room exports carry themselves: the process-wide list of a server's clients, the
// protocol id as the host reads and replaces it, and datagram bodies over a host's buffer.
#include <cstddef>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "multiplayer/datagram.h"
#include "multiplayer/multiplayerserver.h"

namespace QvBindings {

// The layout a C host reads the client list by (apps/qvistor-chost/clientinfolayout.h):
// a std::vector (first and end pointers) of records this many bytes apart.
constexpr size_t k_clientInfoStride = 56;

// Empties the one list the exports hand out and refills it with `server`'s clients, under a
// lock of its own: two threads calling at once each leave a whole list, never a torn one.
// The host reads it until its next call.
std::vector<MultiplayerServer::ClientInfo>* RefillClientInfo(const MultiplayerServer& server);

UDPPacketHeader ZeroedHeader();

// A body over the host's bytes, positioned after the protocol id and header; a buffer
// shorter than those 34 bytes is refused (std::invalid_argument) before anything is written.
KZ::FileHandle* ConstructPacketBodyForHost(std::vector<char>& buffer, UDPPacketHeader header);

std::string GetProtocolId();
// Replaces the id with a copy of `id`; null or fewer than four characters is refused
// (NullArgument / std::invalid_argument) and the id in use stays. Earlier ids stay allocated:
// the packet threads may still be reading the one they took.
void SetProtocolId(const char* id);

}  // namespace QvBindings
