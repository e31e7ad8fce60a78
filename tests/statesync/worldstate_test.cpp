/*
 * Checks how WorldState creates, copies and reads its global block, audio block and section table.
 * A new state has no global block until Reset allocates it and fills in defaults, so the tests
 * call Reset before touching raw offsets. Values go in by offset or through a section, and come
 * out through the getters or, to see the exact bytes, through At. The remaining tests cover what
 * copies share and what getters return for bad indexes, bad offsets and non-finite data.
 */
#include "statesync/worldstate.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "voxels/raster.h"

using namespace StateSync;

namespace {

// The block's bytes at an offset, as the wire carries them.
template <typename T>
T At(const WorldState& state, uint32_t offset) {
    // memcpy allows offsets that are not aligned for T. There is no range check, so the block must
    // exist and hold sizeof(T) bytes from the offset.
    T value{};
    std::memcpy(&value, static_cast<const uint8_t*>(state.GetGlobal().GetPointerConst()) + offset, sizeof(T));
    return value;
}

}  // namespace

TEST(WorldState, NewStateHasNoBlocksAndResetGivesTheDefaults) {
    WorldState state;
    EXPECT_FALSE(state.GetGlobal().Valid());
    // Without a block a read gives zero instead of failing; after Reset the same field reads -1.
    EXPECT_EQ(state.Read<int32_t>(Global::k_shaderRenderID), 0);
    EXPECT_EQ(state.GetCutplane(0), glm::vec4(0.0f));
    EXPECT_FALSE(state.GetChanged());

    // The flags are raised first so that the checks below show Reset clearing them, not merely
    // leaving them false.
    state.SetChanged(true);
    state.SetReceived(true);
    state.SetSharedSettingsPending(true);
    state.Reset();
    // These must be fatal assertions, because the lines below dereference the blocks.
    ASSERT_EQ(state.GetGlobal().GetSize(), Global::k_size);
    ASSERT_EQ(state.GetAudio().GetSize(), Audio::k_size);
    EXPECT_FALSE(state.GetChanged());
    EXPECT_FALSE(state.GetReceived());
    EXPECT_FALSE(state.IsSharedSettingsPending());

    glm::mat4 project(1.0f);
    // Only the last element, column 3 and row 3, differs from the identity.
    project[3][3] = 1.2f;
    EXPECT_EQ(At<glm::mat4>(state, Global::k_projectTransformation), project);
    EXPECT_EQ(At<glm::mat4>(state, Global::k_attachedProjectTransformation), project);
    EXPECT_EQ(At<glm::mat4>(state, Global::k_droneCameraTransform), glm::mat4(1.0f));
    for (uint32_t offset : {Global::k_shaderVariant, Global::k_shaderRenderID, Global::k_colorPalette,
                            Global::k_attachedShaderVariant, Global::k_attachedShaderRenderID,
                            Global::k_attachedColorPalette, Global::k_skyboxID})
        EXPECT_EQ(At<int32_t>(state, offset), -1) << "offset " << offset;
    EXPECT_EQ(At<glm::ivec4>(state, Global::k_colorMatrix), glm::ivec4(-1));
    EXPECT_EQ(At<glm::ivec4>(state, Global::k_attachedColorMatrix), glm::ivec4(-1));
    // Only the first user's colour has a default; the byte scan below expects the other slots to
    // be zero.
    EXPECT_EQ(At<uint32_t>(state, Global::k_userColors), 0xFFDDDDDDu);
    EXPECT_EQ(At<uint8_t>(state, Global::k_isRoomOn), 1);
    EXPECT_EQ(At<uint8_t>(state, Global::k_useAutoBrightness), 1);
    EXPECT_EQ(At<float>(state, Global::k_roomBrightness), 1.0f);
    EXPECT_EQ(At<int32_t>(state, Global::k_isShowingMasks), 1);
    EXPECT_EQ(At<int32_t>(state, Global::k_globalStateVersion), 27);

    // Every byte outside the defaults above is zero.
    std::vector<std::pair<uint32_t, uint32_t>> defaults = {
        {Global::k_projectTransformation, 128}, {Global::k_droneCameraTransform, 64},
        {Global::k_shaderVariant, 56},  // variants, render ids, colour matrices and palettes
        {Global::k_userColors, 4},      {Global::k_isRoomOn, 5},
        {Global::k_roomBrightness, 5},  {Global::k_isShowingMasks, 4},
        {Global::k_globalStateVersion, 4}};
    // The 56-byte range above is six int32 and two ivec4, 24 + 32. The 128-byte one is two
    // adjacent matrices of 64.
    const auto* bytes = static_cast<const uint8_t*>(state.GetGlobal().GetPointerConst());
    for (uint32_t i = 0; i < Global::k_size; ++i) {
        bool isDefault = false;
        // Ranges are half-open: one of size 4 that begins at b covers b to b + 3, and b + 4 must
        // be zero again.
        for (auto [begin, size] : defaults) isDefault = isDefault || (i >= begin && i < begin + size);
        if (!isDefault) {
            ASSERT_EQ(bytes[i], 0) << "byte " << i;
        }
    }
    const auto* audio = static_cast<const uint8_t*>(state.GetAudio().GetPointerConst());
    for (uint32_t i = 0; i < Audio::k_size; ++i) ASSERT_EQ(audio[i], 0) << "audio byte " << i;
    EXPECT_EQ(state.GetSections().GetFile().GetSize(), 2504u);
    EXPECT_FALSE(state.GetTableMode());
    EXPECT_EQ(state.GetShaderUniforms(false), "");
}

TEST(WorldState, ShallowCopySharesTheGlobalBlockAndCopyDoesNot) {
    WorldState source;
    source.Reset();
    source.GetSections().Write(OpenedProject, std::string("alpha"));
    // Both copies are taken between the two rounds of writes, so a later change shows up only
    // where storage is shared.
    WorldState shallow(source);
    WorldState deep = source.Copy();
    source.Write<int32_t>(Global::k_shaderRenderID, 7);
    source.GetSections().Write(OpenedProject, std::string("beta"));
    EXPECT_EQ(shallow.GetShaderRenderID(false), 7);
    // The deep copy still has the -1 that Reset wrote.
    EXPECT_EQ(deep.GetShaderRenderID(false), -1);
    // Sections are copied in both cases.
    EXPECT_EQ(shallow.GetProjectName(false), "alpha");
    EXPECT_EQ(deep.GetProjectName(false), "alpha");

    WorldState moved(std::move(source));
    // The moved-from state is read on purpose: it must have given up its handle, although the
    // shallow copy still refers to the same block.
    EXPECT_FALSE(source.GetGlobal().Valid());
    EXPECT_EQ(moved.GetShaderRenderID(false), 7);
}

TEST(WorldState, ReadersTakeNoValueFromOutsideTheirRange) {
    WorldState state;
    state.Reset();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A plane is four floats, 16 bytes, so plane 2 starts 32 bytes into the array.
    state.Write(Global::k_cutplanes + 16 * 2, glm::vec4(0.0f, 1.0f, 0.0f, -0.5f));
    state.Write(Global::k_cutplanes + 16 * 3, glm::vec4(nan, 1.0f, 0.0f, 0.0f));
    state.Write(Global::k_cutplanes + 16 * 4, glm::vec4(INFINITY, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(state.GetCutplane(2), glm::vec4(0.0f, 1.0f, 0.0f, -0.5f));
    // One NaN or infinite component rejects the whole plane, and the getter returns a zero vector
    // in place of the usable parts.
    EXPECT_EQ(state.GetCutplane(3), glm::vec4(0.0f));
    EXPECT_EQ(state.GetCutplane(4), glm::vec4(0.0f));
    EXPECT_EQ(state.GetCutplane(-1), glm::vec4(0.0f));
    EXPECT_EQ(state.GetCutplane(10), glm::vec4(0.0f));

    // Past the end of the block: nothing is read or written.
    state.Write<int32_t>(Global::k_size - 2, 0x12345678);
    // Four bytes starting two before the end would overrun by two, so the write is dropped whole,
    // not cut short.
    EXPECT_EQ(state.Read<int32_t>(Global::k_size - 2), 0);
    // Adding 4 to this offset in 32 bits wraps to 3, so a range check built on that sum would
    // wrongly accept it.
    EXPECT_EQ(state.Read<int32_t>(0xFFFFFFFFu), 0);

    // An index outside the user slots gives a zero matrix, not an identity.
    EXPECT_EQ(state.GetHeadTransform(32), glm::mat4(0.0f));
    EXPECT_EQ(state.GetHeadTransform(-1), glm::mat4(0.0f));
    // The getter returns a signed value, so the constant, too large for int32_t, is cast before
    // comparing.
    EXPECT_EQ(state.GetUserColor(0), static_cast<int32_t>(0xFFDDDDDDu));
    EXPECT_EQ(state.GetUserColor(99), 0);
    EXPECT_EQ(state.GetUserName(40), "");

    // Any non-zero byte counts as a set flag.
    state.Write<uint8_t>(Global::k_isMoviePlaying, 7);
    EXPECT_TRUE(state.GetIsMoviePlaying(false));
    state.Write<uint8_t>(Global::k_furnitureSettingID, 2);
    // Table mode has no setter here; it follows from the byte just written.
    EXPECT_TRUE(state.GetTableMode());
}

TEST(WorldState, PaletteRasterReadsBackOnlyWhenValid) {
    WorldState state;
    state.Reset();
    Raster raster;
    EXPECT_FALSE(state.GetPaletteRaster(false, raster));
    Raster palette = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(256, 1, 1));
    ASSERT_TRUE(palette.Valid());
    // RGBA8 has four bytes per voxel, so byte 5 is the second channel of voxel 1.
    palette.GetBuffer().get()[5] = 99;
    state.GetSections().Write(PaletteRaster, palette);
    ASSERT_TRUE(state.GetPaletteRaster(false, raster));
    EXPECT_EQ(raster.GetSize(), glm::ivec3(256, 1, 1));
    EXPECT_EQ(raster.GetBuffer().get()[5], 99);
    // The write above filled only the palette read with false, so the one read with true is still
    // absent.
    EXPECT_FALSE(state.GetPaletteRaster(true, raster));
}
