/*
 * Checks that StreamAssembler turns a byte stream, cut at arbitrary places, back into the message
 * bodies it was built from. Message and Header build the length-prefixed bytes, Assemble feeds
 * them piecewise into a fresh assembler and gathers the bodies, and the tests compare those with
 * what went in. Lengths that are refused end the stream: nothing more is handed over until Reset.
 */
#include "network/streamassembler.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Network::StreamAssembler;
using Bytes = std::vector<uint8_t>;

namespace {

// The length comes first as eight bytes, lowest byte first, and counts itself: "first" has 5
// characters, so its prefix holds 13.
Bytes Message(const std::string& body) {
    Bytes m(8);
    uint64_t size = body.size() + 8;
    for (int i = 0; i < 8; ++i) m[i] = uint8_t(size >> (8 * i));
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

Bytes Header(uint64_t size) {
    Bytes m(8);
    for (int i = 0; i < 8; ++i) m[i] = uint8_t(size >> (8 * i));
    return m;
}

// Feeds `stream` in the given piece sizes (cycled) and collects the bodies.
std::vector<std::string> Assemble(const Bytes& stream, const std::vector<size_t>& pieces, bool* ok = nullptr) {
    StreamAssembler assembler;
    std::vector<std::string> bodies;
    size_t at = 0, i = 0;
    bool fine = true;
    while (at < stream.size()) {
        const size_t n = std::min(pieces[i++ % pieces.size()], stream.size() - at);
        // Feed stands left of &&, so later pieces are still fed after a refusal, while fine stays
        // false.
        fine = assembler.Feed(stream.data() + at, n, [&](const uint8_t* b, size_t s) { bodies.emplace_back(b, b + s); }) && fine;
        at += n;
    }
    if (ok) *ok = fine;
    return bodies;
}

}  // namespace

TEST(StreamAssembler, MessagesSurviveAnyCutOfTheStream) {
    Bytes stream;
    // A length of 0 yields no body, whereas Message("") has length 8 and yields an empty one.
    for (const Bytes& part : {Message("first"), Header(0), Message(""), Message(std::string(3000, 'x')), Message("last")})
        stream.insert(stream.end(), part.begin(), part.end());
    const std::vector<std::string> expected{"first", "", std::string(3000, 'x'), "last"};
    for (size_t piece : {1, 2, 3, 7, 8, 9, 13, 1400, 100000}) EXPECT_EQ(Assemble(stream, {piece}), expected) << piece;
    std::mt19937 rng(4);
    for (int run = 0; run < 50; ++run) {
        std::vector<size_t> pieces(20);
        for (size_t& p : pieces) p = 1 + rng() % 40;
        EXPECT_EQ(Assemble(stream, pieces), expected);
    }
}

TEST(StreamAssembler, AHundredThousandByteMessageIsHandedOverOnce) {
    std::string body(100000 - 8, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 31);
    const Bytes stream = Message(body);
    // With 99999 a single byte is left for the second feed.
    for (size_t piece : {1400, 32768, 5, 99999}) {
        const auto bodies = Assemble(stream, {piece});
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(bodies[0], body);
    }
}

TEST(StreamAssembler, LengthsThatCannotFrameAMessageBreakTheStream) {
    for (uint64_t size : {uint64_t(1), uint64_t(7), StreamAssembler::k_defaultMaxMessage + 1, ~uint64_t(0)}) {
        Bytes stream = Message("before");
        const Bytes bad = Header(size);
        stream.insert(stream.end(), bad.begin(), bad.end());
        const Bytes after = Message("after");
        stream.insert(stream.end(), after.begin(), after.end());
        bool ok = true;
        // In pieces of 3, bytes 21 to 23 finish the bad header and already carry two bytes of the
        // next message, which must not come out.
        EXPECT_EQ(Assemble(stream, {3}, &ok), std::vector<std::string>{"before"}) << size;
        EXPECT_FALSE(ok) << size;
    }
    StreamAssembler assembler;
    const Bytes bad = Header(5);
    EXPECT_FALSE(assembler.Feed(bad.data(), bad.size()));
    EXPECT_EQ(assembler.GetRefusedLength(), 5u);
    assembler.Reset();
    const Bytes good = Message("ok");
    int handed = 0;
    EXPECT_TRUE(assembler.Feed(good.data(), good.size(), [&](const uint8_t*, size_t) { ++handed; }));
    EXPECT_EQ(handed, 1);
}
