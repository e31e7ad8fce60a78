/*
 * Compares the next four bytes with the protocol id, advancing the file position.
 */
#include "multiplayer/protocolprefix.h"

#include <cstring>

#include "multiplayer/datagram.h"

bool QvistorPrefix(KZ::FileHandle& file) {
    char prefix[5] = {};
    file.Read(prefix, 4);
    return qv_protocol_id && std::strcmp(prefix, qv_protocol_id) == 0;
}
