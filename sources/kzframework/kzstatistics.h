#pragma once
// Render statistics for the debug profiler: draw calls and triangles per frame and the
// frame rate. Written on the frame thread; the closed frame's figures and the frame rate are
// read from the profiler's thread too. Triangles are counted in 64 bits: a frame of many
// instanced meshes passes 2^31.
#include <atomic>
#include <cstdint>

namespace KZ {

class Statistics {
public:
    static Statistics& GetInstance();

    void AddDrawCall() { ++m_drawCalls; }
    // Negative counts are refused.
    void AddTriangles(int count);
    // Once per frame: closes the running frame and, about once a second, the frame rate.
    void Update(float seconds);

    float GetFPS() const { return m_fps.load(std::memory_order_relaxed); }
    int GetDrawCalls() const { return m_drawCalls; }
    int64_t GetTriangles() const { return m_triangles; }
    int GetLastFrameDrawCalls() const { return m_lastDrawCalls.load(std::memory_order_relaxed); }
    int64_t GetLastFrameTriangles() const { return m_lastTriangles.load(std::memory_order_relaxed); }

private:
    int32_t m_frames = 0;
    float m_seconds = 0.0f;
    std::atomic<float> m_fps{0.0f};
    int32_t m_drawCalls = 0;
    int64_t m_triangles = 0;
    std::atomic<int32_t> m_lastDrawCalls{0};
    std::atomic<int64_t> m_lastTriangles{0};
};

}  // namespace KZ
