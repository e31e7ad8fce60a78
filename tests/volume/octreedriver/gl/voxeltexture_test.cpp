/*
 * Uploads generated rasters into 3D textures and asks GL what arrived, through level queries,
 * texture parameters and full read-backs compared byte by byte. The typed upload must keep the
 * raster's sample type, while the byte upload turns each line into single-byte texels and x then
 * counts bytes. The fixture binds and unbinds around its queries and puts back the interpolation
 * setting that a test changes. Other tests cover the 4x4x4 placeholder, the refusal of invalid
 * rasters and the unpack alignment left behind by an upload.
 */
#include "volume/octreedriver/voxeltexture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "configsettings/configmanager.h"
#include "voxels/raster.h"
#include "rendering/kztexture/kztexture.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

// internalFormat is what GL must report after the upload. pixelFormat and pixelType describe the
// read-back, and pixelType also picks the sample kind FillPattern writes, so it has to match the
// sample size of the raster type.
struct TypeCase {
    Raster::DataType type;
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    // GL_ZERO for types without an alpha channel: sampling them gives alpha 0, where GL would by
    // default supply 1.
    GLint swizzleAlpha;
};

// Read-back formats per type (the 32-bit integer types are held in 16-bit texels).
const TypeCase k_cases[] = {
    {Raster::R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_ZERO},
    {Raster::R16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, GL_ZERO},
    {Raster::R32, GL_R16, GL_RED, GL_UNSIGNED_INT, GL_ZERO},
    {Raster::RG8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_ZERO},
    {Raster::RG16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, GL_ZERO},
    {Raster::RG32, GL_RG16, GL_RG, GL_UNSIGNED_INT, GL_ZERO},
    {Raster::RGB8, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, GL_ZERO},
    {Raster::RGB16, GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, GL_ZERO},
    {Raster::RGB32, GL_RGB16, GL_RGB, GL_UNSIGNED_INT, GL_ZERO},
    {Raster::RGBA8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_ALPHA},
    {Raster::RGBA16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, GL_ALPHA},
    {Raster::RGBA32, GL_RGBA16, GL_RGBA, GL_UNSIGNED_INT, GL_ALPHA},
    {Raster::RF, GL_R32F, GL_RED, GL_FLOAT, GL_ZERO},
    {Raster::RGF, GL_RG32F, GL_RG, GL_FLOAT, GL_ZERO},
    {Raster::RGBF, GL_RGB32F, GL_RGB, GL_FLOAT, GL_ZERO},
    {Raster::RGBAF, GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_ALPHA},
    {Raster::RHF, GL_R16F, GL_RED, GL_HALF_FLOAT, GL_ZERO},
    {Raster::RGHF, GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_ZERO},
    {Raster::RGBHF, GL_RGB16F, GL_RGB, GL_HALF_FLOAT, GL_ZERO},
    {Raster::RGBAHF, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_ALPHA},
};

// Sample values that survive each storage exactly: any byte, any 16-bit word, 32-bit words
// that are multiples of 65537 (exact in 16-bit normalised storage), small floats and halves.
void FillPattern(Raster& raster, GLenum pixelType) {
    const glm::ivec3 size = raster.GetSize();
    // The loop below writes whole samples, so this length must be a multiple of the sample size
    // that pixelType implies; otherwise the last memcpy would run past the line.
    const size_t lineBytes = raster.GetScanLineSize();
    // A fixed seed makes the same pattern on every run, and n carries on across lines and slices,
    // so a swapped or shifted line shows up in the comparison.
    uint32_t n = 7;
    for (int z = 0; z < size.z; ++z) {
        for (int y = 0; y < size.y; ++y) {
            unsigned char* line = raster.GetScanLinePtr(y, z);
            for (size_t b = 0; b < lineBytes;) {
                n = n * 1103515245u + 12345u;
                // The lowest bits of such a generator repeat after very few steps, so they are
                // dropped. The multiplication itself wraps modulo 2^32, which is well defined for
                // unsigned values.
                const uint32_t r = n >> 8;
                if (pixelType == GL_UNSIGNED_BYTE) {
                    line[b] = static_cast<unsigned char>(r);
                    b += 1;
                } else if (pixelType == GL_UNSIGNED_SHORT) {
                    const uint16_t v = static_cast<uint16_t>(r);
                    std::memcpy(line + b, &v, 2);
                    b += 2;
                } else if (pixelType == GL_UNSIGNED_INT) {
                    // Repeats the 16-bit word in both halves: 0x1234 becomes 0x12341234 and 0xFFFF
                    // becomes 0xFFFFFFFF. As 2^32 - 1 is 65535 times 65537, v / (2^32 - 1) equals
                    // word / 65535 exactly, and the trip through a 16-bit texel loses nothing.
                    const uint32_t v = (r & 0xFFFFu) * 65537u;
                    std::memcpy(line + b, &v, 4);
                    b += 4;
                } else if (pixelType == GL_FLOAT) {
                    // Quarters from -100 to 149.75, all exact in a float; a remainder of 401 gives
                    // 0.25.
                    const float v = static_cast<float>(r % 1000) * 0.25f - 100.0f;
                    std::memcpy(line + b, &v, 4);
                    b += 4;
                } else {
                    // Normal halves with a 10-bit mantissa, exponents 1..29, either sign.
                    const uint16_t v = static_cast<uint16_t>(((r & 1u) << 15) | ((1u + (r >> 1) % 29u) << 10) | ((r >> 6) & 0x3FFu));
                    std::memcpy(line + b, &v, 2);
                    b += 2;
                }
            }
        }
    }
}

// The interpolation setting is reached through static calls and so outlives a test. It is saved
// before each test and restored after it, or one test's choice would change the filters the next
// one sees.
class VoxelTextureTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        m_interpolate = ConfigManager::GetBoolVariable("interpolateVoxels");
    }
    void TearDown() override {
        ConfigManager::SetBoolVariable("interpolateVoxels", m_interpolate);
        QvTest::GLTest::TearDown();
    }
    // Needs a texture that has been created. The -1 stays in place if GL rejects the query, so a
    // failed query cannot pass for an expected value.
    static GLint Level0(VoxelTexture& texture, GLenum parameter) {
        texture.Bind(0);
        GLint value = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, parameter, &value);
        texture.Unbind();
        return value;
    }
    static GLint Parameter(VoxelTexture& texture, GLenum parameter) {
        texture.Bind(0);
        GLint value = -1;
        glGetTexParameteriv(GL_TEXTURE_3D, parameter, &value);
        texture.Unbind();
        return value;
    }
    bool m_interpolate = true;
};

TEST_F(VoxelTextureTest, EveryDataTypeUploadsAndReadsBack) {
    // Odd widths so that the padding of three-byte and six-byte rows matters.
    const glm::ivec3 size(5, 3, 2);
    for (const TypeCase& c : k_cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Raster source = Raster::ConstructEmpty(c.type, size);
        // A type that cannot be allocated stops the test here, before FillPattern writes through
        // its line pointers.
        ASSERT_TRUE(source.Valid());
        FillPattern(source, c.pixelType);

        VoxelTexture texture;
        texture.Create();
        ASSERT_NE(texture.GetID(), 0u);
        texture.Upload(source);
        EXPECT_EQ(texture.GetSize(), size);
        EXPECT_TRUE(texture.IsValid());
        EXPECT_EQ(Level0(texture, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(c.internalFormat));
        EXPECT_EQ(Level0(texture, GL_TEXTURE_WIDTH), size.x);
        EXPECT_EQ(Level0(texture, GL_TEXTURE_DEPTH), size.z);
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_SWIZZLE_A), c.swizzleAlpha);
        // Red must map to itself for every type, so that a swizzle set for the missing channels
        // does not disturb the first one.
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_SWIZZLE_R), GL_RED);

        Raster back = Raster::ConstructEmpty(c.type, size);
        texture.Bind(0);
        // Rows are read back padded to four bytes, the spacing at which the raster's lines are
        // compared below. Five RGB8 voxels take 15 bytes and the next row starts at 16; with
        // another alignment the later rows would land elsewhere in the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_3D, 0, c.pixelFormat, c.pixelType, back.GetBuffer().get());
        texture.Unbind();
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                ASSERT_EQ(std::memcmp(source.GetScanLinePtr(y, z), back.GetScanLinePtr(y, z), source.GetScanLineSize()), 0)
                    << "line " << y << ", " << z;
    }
}

TEST_F(VoxelTextureTest, PlaceholderIsNotValidAndClearReturnsToIt) {
    VoxelTexture texture;
    // Before Create there is no GL texture at all, only the name 0.
    EXPECT_FALSE(texture.IsValid());
    EXPECT_EQ(texture.GetID(), 0u);
    texture.Create();
    EXPECT_FALSE(texture.IsValid());
    // Create already fills the texture with a 4x4x4 RGBA8 placeholder, so it can be bound before
    // any data arrives, yet it does not count as valid.
    EXPECT_EQ(texture.GetSize(), glm::ivec3(4));
    EXPECT_EQ(Level0(texture, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);

    // Validity is decided by size alone: a 4x4x4 block of another type still counts as empty.
    texture.Upload(Raster::ConstructEmpty(Raster::R16, glm::ivec3(4)));
    EXPECT_FALSE(texture.IsValid());

    // One side that differs from 4 is enough to make the texture valid.
    texture.Upload(Raster::ConstructEmpty(Raster::R16, glm::ivec3(8, 4, 4)));
    EXPECT_TRUE(texture.IsValid());
    const uint32_t name = texture.GetID();
    VoxelTexture copy = texture;  // copies share the GL texture
    texture.Clear();
    EXPECT_FALSE(texture.IsValid());
    // Clear puts the placeholder into the existing GL texture instead of making a new one. The
    // copy still names that texture, so its old contents are gone too.
    EXPECT_EQ(texture.GetID(), name);
    EXPECT_EQ(copy.GetID(), name);
    EXPECT_EQ(Level0(texture, GL_TEXTURE_WIDTH), 4);
}

TEST_F(VoxelTextureTest, FiltersFollowInterpolationAndRawUploadsAreNearest) {
    VoxelTexture texture;
    texture.Create();
    const Raster raster = Raster::ConstructEmpty(Raster::RGB16, glm::ivec3(3, 2, 2));
    for (const bool interpolate : {true, false}) {
        // The setting is read at upload time. The same texture is uploaded twice, which shows that
        // each upload sets the filters anew and not just the first.
        ConfigManager::SetBoolVariable("interpolateVoxels", interpolate);
        texture.Upload(raster);
        const GLint expected = interpolate ? GL_LINEAR : GL_NEAREST;
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), expected);
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_MAG_FILTER), expected);
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
    }
    // Interpolation is on here, yet the byte upload must stay at GL_NEAREST: blending neighbouring
    // bytes would mix parts of different samples.
    ConfigManager::SetBoolVariable("interpolateVoxels", true);
    texture.UploadBytes(raster);
    // Three RGB16 voxels of 3 channels at 2 bytes each make 18 texels a row.
    EXPECT_EQ(texture.GetSize(), glm::ivec3(18, 2, 2));  // x counts bytes
    EXPECT_EQ(Level0(texture, GL_TEXTURE_INTERNAL_FORMAT), GL_R8);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_SWIZZLE_A), GL_ZERO);
}

TEST_F(VoxelTextureTest, RawUploadKeepsEveryByteInPlace) {
    Raster raster = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 2, 2));
    FillPattern(raster, GL_UNSIGNED_BYTE);
    VoxelTexture texture;
    texture.Create();
    texture.UploadBytes(raster);
    // Three RGB8 voxels become nine one-byte texels. Both rasters pad that row from 9 to 12 bytes,
    // and only the 9 that carry data are compared.
    Raster back = Raster::ConstructEmpty(Raster::R8, glm::ivec3(9, 2, 2));
    texture.Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, back.GetBuffer().get());
    texture.Unbind();
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(std::memcmp(raster.GetScanLinePtr(y, z), back.GetScanLinePtr(y, z), 9), 0);
}

TEST_F(VoxelTextureTest, AnInvalidRasterIsRefusedAndTheTextureKeepsItsData) {
    VoxelTexture texture;
    texture.Create();
    texture.Upload(Raster::ConstructEmpty(Raster::R8, glm::ivec3(8, 8, 8)));
    QvTest::LogRecorder log;
    // A default-constructed raster holds no data and is not valid.
    texture.Upload(Raster());
    texture.UploadBytes(Raster());
    EXPECT_TRUE(log.Contains("refused"));
    // The size kept by the object and the width GL reports are both checked, so neither may change
    // without the other.
    EXPECT_EQ(texture.GetSize(), glm::ivec3(8));
    EXPECT_EQ(Level0(texture, GL_TEXTURE_WIDTH), 8);
}

TEST_F(VoxelTextureTest, AnAlignmentOfOneIsLeftAtFourOthersAreRestored) {
    VoxelTexture texture;
    texture.Create();
    const Raster raster = Raster::ConstructEmpty(Raster::R8, glm::ivec3(5, 5, 5));
    // An alignment of 8 set by the caller must be back after the upload, whatever the upload used
    // for its own rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    texture.Upload(raster);
    EXPECT_EQ(QvTest::GetInteger(GL_UNPACK_ALIGNMENT), 8);
    // The exception: a caller's 1 is not put back but becomes 4, so code that needs tightly packed
    // rows has to set 1 again after an upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    texture.Upload(raster);
    EXPECT_EQ(QvTest::GetInteger(GL_UNPACK_ALIGNMENT), 4);
    // Leaves GL's default for whatever runs next in this context.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

}  // namespace
