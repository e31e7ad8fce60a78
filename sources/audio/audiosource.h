#pragma once
// One streaming OpenAL source with a ring of 8 buffers: blocks are queued on free buffers and
// the buffers the source has played are taken back each frame. A block that finds no free
// buffer is dropped; nothing waits. A source made without an OpenAL context does nothing.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

class AudioSource {
public:
    static constexpr int k_bufferCount = 8;
    static constexpr int k_sampleRate = 12000;

    AudioSource();
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // False when the block was dropped (no free buffer, no source).
    bool Queue(const void* samples, int byteCount);
    void Reclaim();
    void SetPosition(const glm::vec3& position);
    void SetDirection(const glm::vec3& direction);
    void SetGain(float gain);
    float GetGain() const;
    // Roll-off 1 (fainter with distance) or 0.
    void SetSpatial(bool spatial);
    // Forgets its OpenAL names without deleting them: their context is gone.
    void Abandon();

    // Where OpenAL has the source; zero without one.
    glm::vec3 GetPosition() const;
    int GetFreeBufferCount() const { return int(m_freeBuffers.size()); }
    bool IsValid() const { return m_source != 0; }

    // OpenAL errors met by any source since the start (each also logged); a test's check.
    static int GetErrorCount();

private:
    std::vector<uint32_t> m_freeBuffers;
    uint32_t m_source = 0;
    std::vector<uint32_t> m_buffers;
};
