#include "kzframework/kzfilesystem/kzchunkeddeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "ziptestsupport.h"

using namespace ZipTest;

namespace {

// The raw deflate stream inflated in one call, as the zip reader does; empty on any error or
// when the stream does not end exactly at its last byte.
std::string Inflate(const std::vector<uint8_t>& packed, size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "inflateInit2 failed";
    stream.next_in = const_cast<uint8_t*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? out : "inflate failed";
}

// One deflate call over the whole buffer with the zip writer's settings of old.
std::vector<uint8_t> OneCall(const std::string& data, int level) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&stream, data.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint8_t> Chunked(const std::string& data, size_t chunkBytes, int threads, int level, uint32_t& crc) {
    KZ::DeflateSettings settings;
    settings.chunkBytes = chunkBytes;
    settings.threads = threads;
    settings.level = level;
    std::vector<uint8_t> out;
    EXPECT_TRUE(KZ::ChunkedDeflate(reinterpret_cast<const uint8_t*>(data.data()), data.size(), settings, out, crc));
    return out;
}

uint32_t Crc(const std::string& data) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

}  // namespace

// Cut or not, the output is one stream that inflates to the input with the input's CRC, and the
// same bytes on any number of threads.
TEST(ChunkedDeflateTest, EveryCutInflatesAsOneStream) {
    constexpr size_t k_chunk = 64 * 1024;
    struct Case {
        const char* what;
        std::string data;
    };
    const std::string random = RandomBytes(3 * k_chunk + 5000, 3);
    const Case cases[] = {
        {"empty", ""},
        {"shorter than a chunk", Compressible(1000)},
        {"exactly one chunk", Compressible(k_chunk)},
        {"a short rest rides with the last chunk", Compressible(2 * k_chunk + k_chunk / 8)},
        {"two and a half chunks", Compressible(5 * k_chunk / 2)},
        {"incompressible", random},
        {"text and noise in turn", Compressible(k_chunk + 77) + random + Compressible(k_chunk)},
    };
    for (const Case& c : cases) {
        for (int level : {1, 9}) {
            uint32_t crc1 = 0, crc4 = 0;
            const std::vector<uint8_t> one = Chunked(c.data, k_chunk, 1, level, crc1);
            const std::vector<uint8_t> four = Chunked(c.data, k_chunk, 4, level, crc4);
            EXPECT_EQ(Inflate(one, c.data.size()), c.data) << c.what << ", level " << level;
            EXPECT_EQ(one, four) << c.what << ": the threads change the bytes";
            EXPECT_EQ(crc1, Crc(c.data)) << c.what;
            EXPECT_EQ(crc4, crc1) << c.what;
        }
    }
}

// A buffer of one chunk is deflated exactly as one call did it, so small entries of every
// archive keep their bytes; across cuts the dictionary keeps the matches, so the ratio stays.
TEST(ChunkedDeflateTest, OneChunkIsOneCallAndCutsKeepTheRatio) {
    const std::string small = Compressible(100000);
    uint32_t crc = 0;
    EXPECT_EQ(Chunked(small, size_t(4) << 20, 0, 9, crc), OneCall(small, 9));
    EXPECT_EQ(Chunked("", size_t(4) << 20, 0, 9, crc), OneCall("", 9));

    // Words drawn from a few hundred: chunks of 32 KiB deflated without the text before them
    // come out about 6 % larger than the whole, with it well under 1 %.
    std::mt19937 random(5);
    std::string text;
    while (text.size() < 600000) {
        const unsigned word = random() % 300;
        text += "w" + std::to_string(word) + std::string(word % 7, 'x') + " ";
    }
    const size_t whole = OneCall(text, 9).size();
    const size_t cut = Chunked(text, 32 * 1024, 3, 9, crc).size();
    EXPECT_LT(double(cut), 1.01 * double(whole)) << "cut " << cut << " whole " << whole;
}
