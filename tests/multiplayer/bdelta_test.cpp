/*
 * Checks a binary delta in both directions: a diff turns an old and a new buffer into a delta, and
 * a patch applied to the old buffer must give back the new one. Two wrappers take the malloc'ed
 * output into vectors and free it, so the tests can compare plain values. Random edits cover the
 * round trip, fixed tables pin the exact bytes and the error codes, and a last test bounds the
 * time spent on buffers with little in common.
 */
#include "multiplayer/bdelta.h"

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
    int code = -1;
    Bytes bytes;
    // True when a zero byte follows the output, beyond the reported size. It stays false when no
    // buffer came back.
    bool terminated = false;
};

Result Diff(const Bytes& a, const Bytes& b) {
    void* out = nullptr;
    size_t size = 0;
    Result r;
    r.code = BDeltaDiff(a.data(), a.size(), b.data(), b.size(), &out, &size);
    if (out) {
        const auto* p = static_cast<const uint8_t*>(out);
        r.bytes.assign(p, p + size);
        r.terminated = p[size] == 0;
        std::free(out);
    }
    return r;
}

// The output arguments start with junk so that a failing patch has to reset them itself. An
// untouched pointer would be taken for a buffer and read, and a null one must come with size 0.
Result Patch(const Bytes& a, const Bytes& delta) {
    void* out = reinterpret_cast<void*>(1);
    size_t size = 99;
    Result r;
    r.code = BDeltaPatch(a.data(), a.size(), delta.data(), delta.size(), &out, &size);
    if (out) {
        const auto* p = static_cast<const uint8_t*>(out);
        r.bytes.assign(p, p + size);
        r.terminated = p[size] == 0;
        std::free(out);
    } else {
        EXPECT_EQ(size, 0u);
    }
    return r;
}

Bytes Random(std::mt19937& rng, size_t size, int alphabet = 256) {
    Bytes b(size);
    for (auto& v : b) v = uint8_t(rng() % alphabet);
    return b;
}

// Runs of inserted, deleted and replaced bytes at random places.
Bytes Edit(std::mt19937& rng, Bytes b, int edits, int alphabet) {
    for (int i = 0; i < edits; ++i) {
        // The position may equal the size. An insertion then appends, while a deletion or
        // replacement does nothing, and an empty buffer can still grow.
        const size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
        const size_t run = 1 + rng() % 12;
        switch (rng() % 3) {
        case 0: {
            const Bytes extra = Random(rng, run, alphabet);
            b.insert(b.begin() + at, extra.begin(), extra.end());
            break;
        }
        // A run is 1 to 12 bytes and may reach past the end, so it is cut there: at 8 of 10 bytes,
        // a run of 5 erases 2.
        case 1: b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + run)); break;
        default:
            for (size_t j = at; j < std::min(b.size(), at + run); ++j) b[j] = uint8_t(rng() % alphabet);
        }
    }
    return b;
}

}  // namespace

TEST(BDelta, PatchOfDiffRebuildsRandomlyEditedBuffers) {
    std::mt19937 rng(75);
    for (int i = 0; i < 4000; ++i) {
        // Small alphabets make many equal bytes by chance, which is where edit paths branch.
        const int alphabet = (i % 3 == 0) ? 2 : (i % 3 == 1) ? 16 : 256;
        // Every tenth pair may reach 2999 bytes, the others 299. Length 0 can come up too, as can
        // zero edits, which leave both buffers equal.
        const Bytes a = Random(rng, rng() % (i % 10 == 0 ? 3000 : 300), alphabet);
        const Bytes b = Edit(rng, a, int(rng() % 20), alphabet);
        const Result d = Diff(a, b);
        ASSERT_EQ(d.code, BDeltaOk);
        ASSERT_TRUE(d.terminated);
        ASSERT_LE(d.bytes.size(), b.size() + 1) << "never longer than the literal form";
        const Result p = Patch(a, d.bytes);
        ASSERT_EQ(p.code, BDeltaOk) << "pair " << i;
        ASSERT_EQ(p.bytes, b) << "pair " << i;
        ASSERT_TRUE(p.terminated);
    }
}

// In the expected bytes, 10 opens the literal form, followed by the whole new buffer, and 11 a
// list of operations. There 5 copies with one length byte and 9 with two, high byte first: 1, 44
// is 256 + 44 = 300. The literal form wins ties, so two equal bytes give {10, 7, 8} although {11,
// 5, 2} is no longer.
TEST(BDelta, DiffEdgeCases) {
    Bytes b255(255), b300(300), b2{7, 8}, b1{7};
    for (size_t i = 0; i < b300.size(); ++i) b300[i] = uint8_t(i * 13);
    for (size_t i = 0; i < b255.size(); ++i) b255[i] = uint8_t(i * 7);
    std::mt19937 rng(1);
    const Bytes x = Random(rng, 400), y = Random(rng, 400);
    // Bytes overwritten in place (a fixed-layout record): copy, skip and insert around each.
    Bytes overwritten = b300;
    // Flipping a bit guarantees a changed byte. The copies around the two changes are 10, 189 and
    // 99 bytes, which with the two inserted bytes make 300.
    overwritten[10] ^= 1;
    overwritten[200] ^= 1;
    Bytes longer = b300;
    longer.insert(longer.end(), {1, 2, 3, 4});
    struct Case {
        const char* name;
        Bytes a, b, expected;
    } cases[] = {
        {"equal, 3 bytes", {1, 2, 3}, {1, 2, 3}, {11, 5, 3}},
        {"equal, 255 bytes", b255, b255, {11, 5, 255}},
        {"equal, 2 bytes: literal", b2, b2, {10, 7, 8}},
        {"equal, 1 byte: literal", b1, b1, {10, 7}},
        {"empty new buffer", {1, 2, 3}, {}, {10}},
        {"a copy of 300", b300, b300, {11, 9, 1, 44}},
        {"prefix of the old buffer: no trailing skip", longer, b300, {11, 9, 1, 44}},
        {"one appended byte", {1, 2, 3, 4}, {1, 2, 3, 4, 5}, {11, 5, 4, 3, 5}},
        {"two bytes overwritten", b300, overwritten,
         {11, 5, 10, 2, 3, overwritten[10], 5, 189, 2, 3, overwritten[200], 5, 99}},
    };
    for (const Case& c : cases) EXPECT_EQ(Diff(c.a, c.b).bytes, c.expected) << c.name;

    const Result different = Diff(x, y);
    EXPECT_EQ(different.bytes.size(), y.size() + 1);
    EXPECT_EQ(different.bytes[0], 10);
    EXPECT_EQ(Patch({}, {10}).code, BDeltaOk);
    EXPECT_TRUE(Patch({}, {10}).bytes.empty());
    // A caller may pass null for both outputs and still get the result code.
    EXPECT_EQ(BDeltaDiff(x.data(), x.size(), y.data(), y.size(), nullptr, nullptr), BDeltaOk);
}

// Two kinds of refusal are told apart: a delta broken in itself, and a readable one that needs
// more old bytes than there are. A huge copy is of the second kind; a huge insert is of the first,
// because its data would have to be in the delta.
TEST(BDelta, MalformedDeltasAreRefusedWithinTheirBuffers) {
    const Bytes old{1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        Bytes delta;
        int code;
    } cases[] = {
        {"empty", {}, BDeltaMalformed},
        {"unknown form", {12, 1}, BDeltaMalformed},
        {"operation code 0", {11, 0}, BDeltaMalformed},
        {"five length bytes", {11, 21, 0, 0, 0, 0, 1}, BDeltaMalformed},
        {"truncated length", {11, 9, 1}, BDeltaMalformed},
        {"insert data missing", {11, 7, 3, 1}, BDeltaMalformed},
        {"copy past the end", {11, 5, 6}, BDeltaDoesNotFit},
        {"skip past the end", {11, 1, 1, 1, 1, 1, 6, 1}, BDeltaDoesNotFit},
        {"huge copy", {11, 17, 0xFF, 0xFF, 0xFF, 0xFF}, BDeltaDoesNotFit},
        {"huge insert", {11, 19, 0xFF, 0xFF, 0xFF, 0xFF, 1}, BDeltaMalformed},
        {"copy, skip, insert", {11, 5, 2, 2, 3, 9}, BDeltaOk},
    };
    for (const Case& c : cases) {
        const Result r = Patch(old, c.delta);
        EXPECT_EQ(r.code, c.code) << c.name;
        if (c.code == BDeltaOk) {
            EXPECT_EQ(r.bytes, (Bytes{1, 2, 9})) << c.name;
        }
    }
    EXPECT_EQ(BDeltaPatch(old.data(), old.size(), nullptr, 0, nullptr, nullptr), BDeltaMalformed);
}

// Two unrelated blobs would need a D² table of gigabytes; the capped search gives up early.
TEST(BDelta, VeryDifferentLargeBuffersFallBackToTheLiteralFormQuickly) {
    std::mt19937 rng(3);
    const Bytes a = Random(rng, 300000), b = Random(rng, 300000);
    // CPU time of this thread: a loaded machine stretches wall time, not the work done.
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    const Result d = Diff(a, b);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    // The nanosecond difference may be negative and still add up: from 1.9 s to 2.1 s it is 1 -
    // 0.8 = 0.2.
    const double seconds = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) * 1e-9;
    EXPECT_EQ(d.code, BDeltaOk);
    EXPECT_EQ(d.bytes.size(), b.size() + 1);
    EXPECT_LT(seconds, 2.0);
}
