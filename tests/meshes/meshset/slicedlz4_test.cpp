// Arrays packed in slices on several threads and joined: every joined block is one ordinary
// LZ4 block that the plain decoder turns back into exactly the array, whatever the slices
// hold (incompressible bytes, long runs, literal-only slices between compressible ones), and
// mesh records built that way are byte for byte the serialiser's layout of their fields.
#include <cstring>
#include <random>

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>

#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/slicedlz4.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzserialisation.h"

namespace {

enum class Fill { Noise, Zeros, Floats, NoiseThenRuns };

// Equal arguments give equal bytes, because the generator is seeded by the caller; Zeros and
// Floats never draw from it.
std::vector<unsigned char> SlicedInput(Fill fill, size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    std::mt19937 random(seed);
    for (size_t i = 0; i < size; ++i) {
        switch (fill) {
            case Fill::Noise: bytes[i] = uint8_t(random()); break;
            case Fill::Zeros: bytes[i] = 0; break;
            case Fill::Floats: {
                // Byte i belongs to float i / 4, and i % 4 picks the byte within it. The second
                // term shifts the ramp every 4096 bytes: float 1023 is 127.875, while float 1024
                // is 128 + 3 = 131. As 4096 is a multiple of 4, all four bytes of one float come
                // from the same value.
                const float f = float(i / 4) * 0.125f + 3.0f * float(int(i / 4096) % 7);
                bytes[i] = reinterpret_cast<const unsigned char*>(&f)[i % 4];
                break;
            }
            // Alternating stretches: some slices are nothing but literals, others nearly all matches.
            case Fill::NoiseThenRuns: bytes[i] = (i / 700) % 2 ? uint8_t(i / 700) : uint8_t(random()); break;
        }
    }
    return bytes;
}

TEST(SlicedLZ4, JoinedSlicesDecodeAsOneBlock) {
    struct Case {
        Fill fill;
        size_t size, slice;
        int threads;
    };
    // The sizes around 4096 * 3 test the last slice: exactly full, one byte over (a final slice of
    // a single byte) and one byte short. Slices of 700 line up with the 700-byte stretches of
    // NoiseThenRuns, so each holds only noise or only one repeated value, while slices of 512
    // straddle the stretches.
    const Case cases[] = {
        {Fill::Noise, 1, 64, 1},          {Fill::Zeros, 13, 64, 2},          {Fill::Floats, 100, 64, 3},
        {Fill::Noise, 5000, 64, 4},       {Fill::Zeros, 5000, 64, 4},        {Fill::Floats, 5000, 64, 4},
        {Fill::NoiseThenRuns, 50000, 512, 4}, {Fill::NoiseThenRuns, 50000, 700, 3},
        {Fill::Floats, 4096 * 3, 4096, 2}, {Fill::Floats, 4096 * 3 + 1, 4096, 2}, {Fill::Floats, 4096 * 3 - 1, 4096, 2},
        {Fill::Floats, 3 << 20, SlicedLZ4::k_defaultSliceBytes, 0}, {Fill::Noise, 3 << 20, SlicedLZ4::k_defaultSliceBytes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fill " << int(c.fill) << ", " << c.size << " bytes in slices of " << c.slice);
        const std::vector<unsigned char> input = SlicedInput(c.fill, c.size, unsigned(c.size));
        // Packed in the same call, so that slices ending up in the wrong array would show. For an
        // input of 1 byte, 1 / 3 makes this array empty as well.
        const std::vector<unsigned char> other = SlicedInput(Fill::Zeros, c.size / 3, 1);
        SlicedLZ4 packer;
        ASSERT_TRUE(packer.Compress({{input.data(), input.size()}, {other.data(), other.size()}, {nullptr, 0}}, c.slice,
                                    c.threads));
        for (size_t array = 0; array < 3; ++array) {
            const std::vector<unsigned char>& expected = array == 0 ? input : array == 1 ? other : std::vector<unsigned char>();
            // The extra byte keeps the buffer non-empty, so Join gets a real pointer even if the
            // bound is 0.
            std::vector<unsigned char> joined(packer.JoinedBound(array) + 1, 0xEE);
            const size_t size = packer.Join(array, joined.data());
            ASSERT_LE(size, packer.JoinedBound(array));
            // An empty array has to join to no bytes at all, and the decoder would report an error
            // for a source of length 0, so the round trip is skipped.
            if (expected.empty()) {
                EXPECT_EQ(size, 0u);
                continue;
            }
            // The 16 spare bytes give a block that decodes to slightly too much room to do so,
            // which then shows as a wrong count instead of a bare decoder error.
            std::vector<unsigned char> back(expected.size() + 16, 0xCD);
            const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(joined.data()),
                                                    reinterpret_cast<char*>(back.data()), int(size), int(back.size()));
            ASSERT_EQ(decoded, int(expected.size())) << "array " << array;
            // Vector comparison includes the length, so the spare bytes must go first.
            back.resize(expected.size());
            EXPECT_TRUE(back == expected) << "array " << array;
        }
    }
}

// Matches cannot be shared freely across slices packed apart, so slicing may cost some size. The
// yardstick is the same input packed as one block by LZ4 HC at level 9, and the joined slices may
// be at most 1% larger: 1010 bytes where the single block takes 1000.
TEST(SlicedLZ4, CutsCostLittleRatio) {
    const std::vector<unsigned char> input = SlicedInput(Fill::Floats, 8 << 20, 7);
    SlicedLZ4 packer;
    ASSERT_TRUE(packer.Compress({{input.data(), input.size()}}));
    std::vector<unsigned char> joined(packer.JoinedBound(0));
    const size_t sliced = packer.Join(0, joined.data());
    std::vector<char> whole(size_t(LZ4_compressBound(int(input.size()))));
    const int single = LZ4_compress_HC(reinterpret_cast<const char*>(input.data()), whole.data(), int(input.size()),
                                       int(whole.size()), 9);
    // LZ4_compress_HC returns 0 on failure, which would otherwise turn up as a failed ratio.
    ASSERT_GT(single, 0);
    EXPECT_LE(double(sliced), 1.01 * double(single));
}

// The record built in place reads as a record whose serialised fields are the same bytes.
TEST(SlicedLZ4, StoredMeshRecordsAreTheSerialisersLayout) {
    struct Case {
        int32_t floats;
        size_t vertices, indices;
        bool wide;
    };
    // The cases cover 16-bit indices, vertices without indices, 32-bit indices for 400000 vertices
    // (more than 16 bits can number) and a wholly empty geometry.
    const Case cases[] = {{4, 4, 12, false}, {7, 300, 0, false}, {5, 400000, 1200000, true}, {4, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.floats << " floats, " << c.vertices << " vertices, " << c.indices);
        MeshRecords::Geometry geometry;
        geometry.floatsPerVertex = c.floats;
        for (size_t i = 0; i < c.vertices * size_t(c.floats); ++i) geometry.vertices.push_back(float(i % 977) * 0.5f);
        // The modulo keeps each index below the vertex count. With no vertices the index count is
        // 0 too, so the division by zero is never reached.
        for (size_t i = 0; i < c.indices; ++i) {
            if (c.wide)
                geometry.indices32.push_back(uint32_t((i * 7) % c.vertices));
            else
                geometry.indices16.push_back(uint16_t((i * 7) % c.vertices));
        }
        geometry.boxMin = glm::vec3(-1.0f, -2.0f, -3.0f);
        geometry.boxMax = glm::vec3(4.0f, 5.0f, 6.0f);
        MeshRecords::StoredRecord stored;
        std::string error;
        ASSERT_TRUE(MeshRecords::EncodeStored(geometry, stored, error)) << error;
        // The stored bytes are read into a record, which is then written out again by the
        // serialiser and compared with them.
        KZ::FileHandle in(std::make_shared<KZ::MemoryFileNoCopy>(stored.buffer.get(), stored.size), {});
        MeshRecord record;
        ASSERT_TRUE(Read(in, record));
        // Reading must end exactly at the end of the buffer; surplus bytes after the last field
        // would go unnoticed otherwise.
        EXPECT_EQ(in.Tell(), stored.size);
        KZ::FileHandle out(std::make_shared<KZ::MemoryFileAppenable>(), {});
        ASSERT_TRUE(Write(out, record));
        // The sizes have to match before memcmp, which reads stored.size bytes from both buffers.
        ASSERT_EQ(out.GetSize(), stored.size);
        EXPECT_EQ(0, std::memcmp(out.GetPointerConst(), stored.buffer.get(), stored.size));
        MeshRecords::Geometry back;
        // Equal bytes prove the layout but not the packed contents, so the record is also unpacked
        // and compared with the source arrays.
        ASSERT_TRUE(MeshRecords::Decode(record, back, error)) << error;
        EXPECT_EQ(back.vertices, geometry.vertices);
        EXPECT_EQ(back.indices16, geometry.indices16);
        EXPECT_EQ(back.indices32, geometry.indices32);
        EXPECT_EQ(back.boxMax, geometry.boxMax);
    }
}

}  // namespace
