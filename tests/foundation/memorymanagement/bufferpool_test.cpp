#include "foundation/memorymanagement/bufferpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class BufferPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_limit = BufferPool::GetRetainLimit();
        BufferPool::Trim();
    }
    void TearDown() override {
        BufferPool::SetRetainLimit(m_limit);
        BufferPool::Trim();
    }
    uint64_t m_limit = 0;
};

TEST_F(BufferPoolTest, AReturnedBufferServesTheNextRequestOfItsSizeClassAndZeroedMeansZero) {
    const uint64_t bytes = uint64_t(3) << 20;
    unsigned char* first = nullptr;
    {
        std::shared_ptr<unsigned char> buffer = BufferPool::Acquire(bytes, true);
        ASSERT_TRUE(buffer);
        first = buffer.get();
        for (uint64_t i = 0; i < bytes; i += 4096) EXPECT_EQ(buffer.get()[i], 0) << i;
        std::memset(buffer.get(), 0xAB, bytes);
    }
    EXPECT_GE(BufferPool::GetIdleBytes(), bytes);
    // A few bytes more fall in the same 2 MiB class: the same buffer comes back, cleared.
    std::shared_ptr<unsigned char> again = BufferPool::Acquire(bytes + 100, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.get(), first);
    std::vector<unsigned char> zeros(bytes + 100, 0);
    EXPECT_EQ(std::memcmp(again.get(), zeros.data(), zeros.size()), 0);
    EXPECT_EQ(BufferPool::GetIdleBytes(), 0u);
}

TEST_F(BufferPoolTest, IdleBytesStayWithinTheRetainLimitAndTrimReleasesThem) {
    BufferPool::SetRetainLimit(uint64_t(4) << 20);
    {
        std::vector<std::shared_ptr<unsigned char>> buffers;
        for (int i = 0; i < 4; ++i) buffers.push_back(BufferPool::Acquire(uint64_t(2) << 20, false));
        for (const auto& b : buffers) ASSERT_TRUE(b);
    }
    EXPECT_EQ(BufferPool::GetIdleBytes(), uint64_t(4) << 20);
    BufferPool::Trim();
    EXPECT_EQ(BufferPool::GetIdleBytes(), 0u);
    // Small requests never enter the pool; empty ones get nothing.
    { auto small = BufferPool::Acquire(1000, true); ASSERT_TRUE(small); EXPECT_EQ(small.get()[999], 0); }
    EXPECT_EQ(BufferPool::GetIdleBytes(), 0u);
    EXPECT_FALSE(BufferPool::Acquire(0, false));
}

// New buffers are cut from larger mappings; those cut apart, handed back beyond the limit or
// trimmed, must still be whole, disjoint and (when fresh) zero.
TEST_F(BufferPoolTest, FreshBuffersAreZeroDisjointAndSurviveReleasesAndTrims) {
    BufferPool::SetRetainLimit(0);  // every buffer handed back is unmapped at once
    const uint64_t MiB = uint64_t(1) << 20;
    const uint64_t sizes[] = {2 * MiB, 1 * MiB, 5 * MiB, 4 * MiB, 1 * MiB, 90 * MiB, 2 * MiB, 6 * MiB, 30 * MiB, 50 * MiB, 3 * MiB};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::shared_ptr<unsigned char>> held;
        std::vector<uint64_t> lengths;
        for (int i = 0; i < 12; ++i) {
            const uint64_t bytes = sizes[size_t(i) % std::size(sizes)];
            auto buffer = BufferPool::Acquire(bytes, false);
            ASSERT_TRUE(buffer) << bytes;
            // Nothing used before: a fresh buffer reads as zero without being cleared.
            for (uint64_t k = 0; k < bytes; k += 4096) ASSERT_EQ(buffer.get()[k], 0) << round << " " << i << " " << k;
            std::memset(buffer.get(), 0x10 + i, bytes);
            held.push_back(buffer);
            lengths.push_back(bytes);
            if (i % 3 == 2) {  // some go back at once, cutting their mapping apart
                held.back().reset();
                lengths.back() = 0;
            }
        }
        for (size_t i = 0; i < held.size(); ++i) {
            if (!held[i]) continue;
            for (uint64_t k = 0; k < lengths[i]; k += 65536) ASSERT_EQ(held[i].get()[k], 0x10 + int(i)) << i << " " << k;
            for (size_t j = i + 1; j < held.size(); ++j) {
                if (held[j]) {
                    EXPECT_TRUE(held[i].get() + lengths[i] <= held[j].get() || held[j].get() + lengths[j] <= held[i].get());
                }
            }
        }
        if (round == 1) BufferPool::Trim();  // also while buffers are out
    }
    EXPECT_EQ(BufferPool::GetIdleBytes(), 0u);
}

TEST_F(BufferPoolTest, ThreadsTakingAndReturningBuffersAtOnceNeverShareOne) {
    std::vector<std::thread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                auto buffer = BufferPool::Acquire(uint64_t(1) << 20, false);
                if (!buffer) continue;
                std::memset(buffer.get(), t, 1 << 20);
                for (int k = 0; k < (1 << 20); k += 65536)
                    if (buffer.get()[k] != t) ++clashes;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(clashes.load(), 0);
}

}  // namespace
