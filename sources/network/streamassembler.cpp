/*
 * Works through the stream in turns: collect eight header bytes, count the body down, begin again.
 * The progress is kept in members, so a message may be split between Feed calls at any byte. Only
 * m_boundary starts afresh with each call.
 */
#include "network/streamassembler.h"

#include <algorithm>

namespace Network {

StreamAssembler::StreamAssembler(uint64_t maxMessage, bool keepBytes) : m_maxMessage(maxMessage), m_keepBytes(keepBytes) {}

void StreamAssembler::Reset() {
    m_headerBytes = 0;
    m_remaining = 0;
    m_body.clear();
    m_broken = false;
    m_refused = 0;
    m_boundary = 0;
}

bool StreamAssembler::Feed(const uint8_t* data, size_t size, const MessageHandler& handler) {
    size_t at = 0;
    m_boundary = 0;
    while (!m_broken && at < size) {
        if (m_headerBytes < 8) {
            // With 3 header bytes held from the last chunk, at most 5 more are taken.
            const size_t take = std::min(8 - m_headerBytes, size - at);
            std::copy(data + at, data + at + take, m_header + m_headerBytes);
            m_headerBytes += take;
            at += take;
            if (m_headerBytes < 8) break;
            uint64_t length = 0;
            // Goes from the last byte to the first because the length is little-endian: 0A
            // followed by seven zeros gives 10, a body of 2 bytes.
            for (int i = 7; i >= 0; --i) length = (length << 8) | m_header[i];
            if (length == 0) {  // keep-alive
                m_headerBytes = 0;
                m_boundary = at;
                continue;
            }
            if (length < 8 || length > m_maxMessage) {
                m_broken = true;
                m_refused = length;
                break;
            }
            m_remaining = length - 8;
            m_body.clear();
        }
        // Reached even when the chunk ends with the header, so a message of length 8 completes at
        // once with an empty body.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(m_remaining, size - at));
        if (m_keepBytes) m_body.insert(m_body.end(), data + at, data + at + take);
        at += take;
        m_remaining -= take;
        if (m_remaining == 0) {
            if (handler) handler(m_body.data(), m_body.size());
            m_body.clear();
            m_headerBytes = 0;
            m_boundary = at;
        }
    }
    return !m_broken;
}

}  // namespace Network
