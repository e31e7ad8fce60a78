#pragma once
// Rebuilds the messages of a TCP stream from chunks of any size. A message is a uint64
// little-endian total length (its own 8 bytes included) and the body; a length of 0 is a
// keep-alive of exactly 8 bytes. A length of 1 to 7 cannot frame a message and one above the
// cap would need a buffer nobody should grant a peer: either breaks the stream, and the
// owner closes the link. Bodies grow with the bytes that arrive, never ahead of them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Network {

class StreamAssembler {
public:
    static constexpr uint64_t k_defaultMaxMessage = uint64_t(64) << 20;
    using MessageHandler = std::function<void(const uint8_t* body, size_t size)>;

    // `keepBytes` false only checks the framing (the packet managers watch their links so).
    explicit StreamAssembler(uint64_t maxMessage = k_defaultMaxMessage, bool keepBytes = true);
    // Calls `handler` once per completed message, in order. False once the stream is broken;
    // nothing more is handed over until Reset.
    bool Feed(const uint8_t* data, size_t size, const MessageHandler& handler = {});
    void Reset();
    bool IsBroken() const { return m_broken; }
    // The length of the message that broke the stream.
    uint64_t GetRefusedLength() const { return m_refused; }
    // How many bytes of the last Feed's data end with a whole message or keep-alive (0:
    // none ended in it); the bytes after them begin a message still open.
    size_t GetLastBoundary() const { return m_boundary; }

private:
    uint64_t m_maxMessage;
    bool m_keepBytes;
    uint8_t m_header[8] = {};
    size_t m_headerBytes = 0;
    uint64_t m_remaining = 0;
    std::vector<uint8_t> m_body;
    bool m_broken = false;
    uint64_t m_refused = 0;
    size_t m_boundary = 0;
};

}  // namespace Network
