/*
 * Builds PVR files in memory or on disk, loads them through the reader or the texture manager, and
 * asks GL what arrived. The round-trip check first lets the reader compute the layout from the
 * header, then fills each surface with its own pattern and compares the bytes read back from GL.
 * Further tests cover the sRGB choice, refused files and the manager's sharing of textures by
 * name. The GL queries act on the currently bound texture, so each of them needs a Bind before it.
 */
#include "rendering/kztexture/kzpvrreader.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "pvrfixture.h"
#include "support/gltestsupport.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using KZ::PVRReader;
using QvTest::LogRecorder;
using QvTest::PatternBytes;
using QvTest::PVRFixture;

class PVRReaderTest : public QvTest::GLTest {};

KZ::FileHandle MemoryHandle(const std::string& bytes) {
    return KZ::FileHandle(std::make_shared<KZ::MemoryFile>(bytes.data(), bytes.size()), "test.pvr");
}

GLint LevelParameter(GLenum target, int level, GLenum name) {
    // Starts at -1 so that a query GL rejects, which leaves the variable untouched, is not
    // mistaken for a real answer.
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

GLint Parameter(GLenum target, GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

// Returns one level as bytes comparable with the file. Compressed levels are fetched as stored, in
// the size GL reports; others are read as RGBA with four bytes per texel. For a cube map the
// target must be a single face.
std::string ReadLevel(GLenum target, int level, bool compressed) {
    std::string bytes;
    if (compressed) {
        bytes.resize(static_cast<size_t>(LevelParameter(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)));
        glGetCompressedTexImage(target, level, bytes.data());
    } else {
        bytes.resize(static_cast<size_t>(LevelParameter(target, level, GL_TEXTURE_WIDTH) *
                                         LevelParameter(target, level, GL_TEXTURE_HEIGHT) * 4));
        // Packs the rows without padding, as in the buffer sized above.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    }
    return bytes;
}

// Writes a file of the given format and reads every surface back after loading it.
void CheckRoundTrip(PVRFixture f, bool viaDisk) {
    KZ::PVRLayout layout;
    std::string error;
    std::string file = f.Header();
    {
        // The layout of the header alone tells the surface sizes.
        std::string probe = file + std::string(1 << 20, '\0');
        // The megabyte of zeros stands in for the pixel data, whose size is not known yet, so the
        // probe is not refused as too short.
        ASSERT_TRUE(PVRReader::ReadLayout(MemoryHandle(probe), layout, error)) << error;
    }
    std::vector<std::string> surfaces;
    for (const auto& s : layout.surfaces) {
        // The seed is the surface's position plus one, giving 1, 2, 3 and so on, so swapped levels
        // or faces would not compare equal.
        surfaces.push_back(PatternBytes(s.size, static_cast<uint32_t>(surfaces.size() + 1)));
        file += surfaces.back();
    }
    // Declared before the handle, so the handle to the file inside is destroyed first.
    QvTest::ScratchDir dir;
    KZ::FileHandle handle = MemoryHandle(file);
    if (viaDisk) {
        QvTest::WriteFileBytes(dir / "t.pvr", file);
        handle = KZ::OpenDiskFile(dir / "t.pvr", KZ::IFile::FILE_READ);
    }
    KZ::TexturePtr texture = KZ::Texture::Create();
    ASSERT_TRUE(PVRReader::Read(*texture, handle, false));
    EXPECT_EQ(texture->GetWidth(), static_cast<int>(f.width));
    EXPECT_EQ(texture->GetLevelCount(), layout.levelCount);
    EXPECT_EQ(texture->IsCubeMap(), f.faces == 6);

    // A zero high word means the low word is a format number, which in these tests is a
    // block-compressed one. RGBA8 uses both words to describe its channels.
    const bool compressed = f.formatHigh == 0;
    texture->Bind(2);
    for (size_t i = 0; i < layout.surfaces.size(); ++i) {
        const auto& s = layout.surfaces[i];
        // Image queries need one face of the cube, while the filter and wrap queries further down
        // take the cube map as a whole.
        const GLenum target = texture->IsCubeMap() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + s.face : GL_TEXTURE_2D;
        EXPECT_EQ(ReadLevel(target, s.level, compressed), surfaces[i]) << "level " << s.level << " face " << s.face;
    }
    const GLenum target = texture->IsCubeMap() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (texture->IsCubeMap()) {
        // Holds for cube maps with several levels too: the one tested has two and is still
        // expected to use plain linear filtering.
        EXPECT_EQ(Parameter(target, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            EXPECT_EQ(Parameter(target, wrap), GL_CLAMP_TO_EDGE);
    } else {
        // A mipmap filter is expected just where there is more than one level to blend.
        EXPECT_EQ(Parameter(target, GL_TEXTURE_MIN_FILTER), layout.levelCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    }
    EXPECT_EQ(Parameter(target, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    texture->Unbind();
}

TEST_F(PVRReaderTest, RGBA8WithMipsReadsBackByteEqual) {
    PVRFixture f;
    f.width = 8;
    f.height = 4;
    // The full chain for 8 x 4: 8 x 4, 4 x 2, 2 x 1 and 1 x 1, or 128 + 32 + 8 + 4 bytes.
    f.mipmaps = 4;
    // Twelve bytes of metadata put the first surface further back, so a reader that ignored them
    // would return shifted pixels.
    f.metadata = std::string(12, 'm');
    CheckRoundTrip(f, false);
    CheckRoundTrip(f, true);
}

TEST_F(PVRReaderTest, BlockCompressedWithMipsReadsBackByteEqual) {
    for (const uint32_t format : {7u, 11u}) {
        PVRFixture f;
        f.formatLow = format;
        f.formatHigh = 0;
        f.width = f.height = 16;
        // Sizes 16, 8, 4, 2 and 1. The last two are smaller than a 4 x 4 block but still take up a
        // whole one, so halving the byte size at each level would be wrong.
        f.mipmaps = 5;
        SCOPED_TRACE(format);
        CheckRoundTrip(f, format == 11);
    }
}

TEST_F(PVRReaderTest, CubeMapReadsBackFaceByFace) {
    PVRFixture f;
    f.width = f.height = 4;
    f.faces = 6;
    // Six faces at two levels make twelve surfaces, which also tests the order of faces and levels
    // in the file.
    f.mipmaps = 2;
    CheckRoundTrip(f, true);
}

TEST_F(PVRReaderTest, SRGBFlagChoosesTheInternalFormat) {
    PVRFixture f;
    f.width = f.height = 2;
    const std::string file = f.Header() + PatternBytes(16, 1);
    PVRFixture bc1 = f;
    bc1.formatLow = 7;
    bc1.formatHigh = 0;
    // A single 8-byte block covers the 2 x 2 image, against 16 bytes for the uncompressed file.
    const std::string bc1File = bc1.Header() + PatternBytes(8, 2);
    const struct {
        const std::string* file;
        bool sRGB;
        GLint format;
    } cases[] = {{&file, false, GL_RGBA8},
                 {&file, true, GL_SRGB8_ALPHA8},
                 {&bc1File, false, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
                 {&bc1File, true, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT}};
    for (const auto& c : cases) {
        KZ::TexturePtr texture = KZ::Texture::Create();
        ASSERT_TRUE(PVRReader::Read(*texture, MemoryHandle(*c.file), c.sRGB));
        texture->Bind(0);
        EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), c.format) << c.sRGB;
        texture->Unbind();
    }
}

TEST_F(PVRReaderTest, RefusedFileLeavesTheTextureWithoutAnImage) {
    PVRFixture f;
    f.width = f.height = 64;
    // The header promises 64 x 64 x 4 = 16384 bytes, but 100 follow.
    const std::string truncated = f.Header() + PatternBytes(100, 1);
    for (const std::string& bytes : {truncated, std::string("garbage that is not a texture at all, really not"),
                                     std::string(200, '\xff')}) {
        LogRecorder log;
        KZ::TexturePtr texture = KZ::Texture::Create();
        EXPECT_FALSE(PVRReader::Read(*texture, MemoryHandle(bytes), false));
        EXPECT_TRUE(log.Contains("Error reading texture")) << log.Text();
        EXPECT_EQ(texture->GetWidth(), 0);
        texture->Bind(0);
        // Asks GL as well, since a width of 0 in the texture object alone would not show that
        // nothing was uploaded.
        EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
        texture->Unbind();
    }
}

class TextureManagerTest : public QvTest::GLTest {};

TEST_F(TextureManagerTest, OneTexturePerNameWhileHeldAndAFreshLoadAfterwards) {
    QvTest::ScratchDir dir;
    KZ::FileSystem::AddResourcesSearchPath(dir.Path());
    PVRFixture f;
    f.width = f.height = 1;
    std::filesystem::create_directories(dir / "Textures");
    // One RGBA texel. The explicit length fixes the string at four bytes, whatever their values.
    QvTest::WriteFileBytes(dir / "Textures" / "noise.pvr", f.Header() + std::string("\x10\x20\x30\x40", 4));
    KZ::TextureManager& manager = KZ::TextureManager::GetInstance();
    manager.SetSearchPath("Textures/");

    KZ::TexturePtr first = manager.GetTexture("noise.pvr", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 1);
    EXPECT_EQ(manager.GetTexture("noise.pvr", false), first);  // the flag matters only when loading

    first->Bind(0);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, false), std::string("\x10\x20\x30\x40", 4));
    first->Unbind();
    // Drops the last reference. The manager must not keep the texture alive itself, or the request
    // below would return the old texel.
    first.reset();

    // Every holder let go: the next request reads the file again.
    QvTest::WriteFileBytes(dir / "Textures" / "noise.pvr", f.Header() + std::string("\x50\x60\x70\x80", 4));
    KZ::TexturePtr second = manager.GetTexture("noise.pvr", false);
    second->Bind(0);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, false), std::string("\x50\x60\x70\x80", 4));
    // The first load asked for sRGB and this one does not, so the plain format also shows that
    // nothing of the earlier load was reused.
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    second->Unbind();
    // The manager is a single shared instance, so the path set for this test must not stay in
    // place for others.
    manager.SetSearchPath("");
}

TEST_F(TextureManagerTest, MissingFileAssertsAndGivesATextureWithoutAnImage) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    // Has to be in place before the request, so that the reported assertion is answered by the
    // script and recorded.
    QvTest::DialogScript dialogs([](const Platform::DialogRequest&) { return 2; });
    KZ::TexturePtr texture = KZ::TextureManager::GetInstance().GetTexture("no-such-texture.pvr", false);
    // A failed load still yields a named texture object without an image, so a caller gets no null
    // pointer.
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->GetName(), KZ::Texture::k_noName);
    EXPECT_EQ(texture->GetWidth(), 0);
    // Exactly one report is expected for one missing file.
    ASSERT_EQ(dialogs.Requests().size(), 1u);
}

}  // namespace
