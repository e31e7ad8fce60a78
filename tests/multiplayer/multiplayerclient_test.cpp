/*
 * Drives clients without a server and checks what their setters do in each state. A table pairs
 * setter calls with predicates that recognise their effect in a world state, and several tests run
 * the whole table against fresh fixtures that are offline, paused, idle or recording. While
 * recording, a setter changes the local state at once and also leaves a record, which the next
 * Update writes to the file behind a clock and a byte count. Replaying those entries through the
 * processors must rebuild the state the client wrote itself.
 */
#include "multiplayer/multiplayerclient.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"
#include "support/memoryfiles.h"

using namespace StateSync;

namespace {

using QvTest::NewFile;

// A client in the given state over a fresh world state.
struct Fixture {
    // The world is reset before the client starts, so each case begins from the defaults. Offline
    // needs no call, as it is the state a new client is in. Pause and Record are reached straight
    // from there, without Init.
    explicit Fixture(int state) : client(&world) {
        world.Reset();
        if (state == MultiplayerClient::Idle) client.Init();
        if (state == MultiplayerClient::Paused) client.Pause();
        if (state == MultiplayerClient::Recording) client.Record(record);
    }
    // The order of these members matters: the client holds a pointer to the world, so the world is
    // built before it and destroyed after it.
    WorldState world;
    // Initialised before the constructor body runs, which hands it to Record.
    KZ::FileHandle record = NewFile();
    MultiplayerClient client;
};

struct SetterCase {
    const char* name;
    std::function<void(MultiplayerClient&)> set;
    // Must be false on a reset world and true once `set` has run. The value a case sets therefore
    // has to differ from the default, or the case proves nothing.
    std::function<bool(const WorldState&)> written;
};

// Differs from the identity, which UpdateMeshTransforms treats as a removal. Its elements are
// exact in binary, so comparing with == is sound even after a round trip through a file.
glm::mat4 Pose() {
    glm::mat4 m(0.5f);
    m[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    return m;
}

std::vector<SetterCase> Setters() {
    using C = MultiplayerClient;
    // The lambdas copy the matrix, since they are called after this function has returned.
    const glm::mat4 pose = Pose();
    return {
        {"ProjectTransform", [=](C& c) { c.UpdateProjectTransform(pose); },
         [=](const WorldState& w) { return w.GetProjectTransform(false) == pose; }},
        {"AttachedProjectTransform", [=](C& c) { c.UpdateAttachedProjectTransform(pose); },
         [=](const WorldState& w) { return w.GetProjectTransform(true) == pose; }},
        {"HeadTransform", [=](C& c) { c.UpdateHeadTransform(pose); },
         [=](const WorldState& w) { return w.GetHeadTransform(0) == pose; }},
        {"ShaderRenderID", [](C& c) { c.UpdateShaderRenderID(3); },
         [](const WorldState& w) { return w.GetShaderRenderID(false) == 3; }},
        {"AttachedShaderRenderID", [](C& c) { c.UpdateAttachedShaderRenderID(4); },
         [](const WorldState& w) { return w.GetShaderRenderID(true) == 4; }},
        {"ShaderVariant", [](C& c) { c.UpdateShaderVariant(2); },
         [](const WorldState& w) { return w.GetShaderVariant(false) == 2; }},
        {"AttachedShaderVariant", [](C& c) { c.UpdateAttachedShaderVariant(5); },
         [](const WorldState& w) { return w.GetShaderVariant(true) == 5; }},
        {"ColorMatrix", [](C& c) { c.UpdateColorMatrix({1, 2, 3, 4}); },
         [](const WorldState& w) { return w.GetColorMatrix(false) == glm::ivec4(1, 2, 3, 4); }},
        {"AttachedColorMatrix", [](C& c) { c.UpdateAttachedColorMatrix({4, 3, 2, 1}); },
         [](const WorldState& w) { return w.GetColorMatrix(true) == glm::ivec4(4, 3, 2, 1); }},
        {"ColorPalette", [](C& c) { c.UpdateColorPalette(6); },
         [](const WorldState& w) { return w.GetColorPalette(false) == 6; }},
        {"AttachedColorPalette", [](C& c) { c.UpdateAttachedColorPalette(7); },
         [](const WorldState& w) { return w.GetColorPalette(true) == 7; }},
        {"MeshTransform", [=](C& c) { c.UpdateMeshTransform(pose); },
         [=](const WorldState& w) { return w.GetMeshTransform(false) == pose; }},
        {"AttachedMeshTransform", [=](C& c) { c.UpdateAttachedMeshTransform(pose); },
         [=](const WorldState& w) { return w.GetMeshTransform(true) == pose; }},
        {"SurfaceGlobalOpacity", [](C& c) { c.UpdateSurfaceGlobalOpacity(0.25f); },
         [](const WorldState& w) { return w.Read<float>(Global::k_surfaceGlobalOpacity) == 0.25f; }},
        {"TimepointID", [](C& c) { c.UpdateTimepointID(11); },
         [](const WorldState& w) { return w.GetTimepointID(false) == 11; }},
        {"AttachedTimepointID", [](C& c) { c.UpdateAttachedTimepointID(12); },
         [](const WorldState& w) { return w.GetTimepointID(true) == 12; }},
        {"IsMoviePlaying", [](C& c) { c.UpdateIsMoviePlaying(true); },
         [](const WorldState& w) { return w.GetIsMoviePlaying(false); }},
        {"IsAttachedMoviePlaying", [](C& c) { c.UpdateIsAttachedMoviePlaying(true); },
         [](const WorldState& w) { return w.GetIsMoviePlaying(true); }},
        {"FrameHz", [](C& c) { c.UpdateFrameHz(8); }, [](const WorldState& w) { return w.GetFrameHz(false) == 8; }},
        {"AttachedFrameHz", [](C& c) { c.UpdateAttachedFrameHz(200); },
         [](const WorldState& w) { return w.GetFrameHz(true) == 200; }},
        {"CutMeshes", [](C& c) { c.UpdateCutMeshes(true); }, [](const WorldState& w) { return w.GetCutMeshes(); }},
        {"RayCasterTransform", [=](C& c) { c.UpdateRayCasterTransform(pose); },
         [=](const WorldState& w) { return w.GetRayCasterTransform() == pose; }},
        {"IsRayCasterSaved", [](C& c) { c.UpdateIsRayCasterSaved(true); },
         [](const WorldState& w) { return w.GetIsRayCasterSaved(); }},
        {"DroneCameraTransform", [=](C& c) { c.UpdateDroneCameraTransform(pose); },
         [=](const WorldState& w) { return w.GetDroneCameraTransform() == pose; }},
        {"MVDSource", [](C& c) { c.UpdateMVDSource(3); }, [](const WorldState& w) { return w.GetMVDSource() == 3; }},
        {"MVDTransform", [=](C& c) { c.UpdateMVDTransform(pose); },
         [=](const WorldState& w) { return w.Read<glm::mat4>(Global::k_mvdTransformation) == pose; }},
        {"MVDAxisIndex", [](C& c) { c.UpdateMVDAxisIndex({0, 1, 2, 3}); },
         [](const WorldState& w) { return w.Read<glm::ivec4>(Global::k_mvdAxisIndex) == glm::ivec4(0, 1, 2, 3); }},
        {"SpinData", [](C& c) { c.UpdateSpinData(true); }, [](const WorldState& w) { return w.ReadBool(Global::k_spinData); }},
        {"Confetti", [](C& c) { c.UpdateConfetti({2.5, true}); },
         [](const WorldState& w) {
             // The time and the flag share one field: eight bytes of double, then the flag.
             return w.Read<double>(Global::k_confettiBuffer) == 2.5 && w.ReadBool(Global::k_confettiBuffer + 8);
         }},
        {"PartyMode", [](C& c) { c.UpdatePartyMode(9.5); },
         [](const WorldState& w) { return w.Read<double>(Global::k_partyMode) == 9.5; }},
        {"MultiTrackingHash", [](C& c) { c.UpdateMultiTrackingHash(std::string(64, 'a')); },
         [](const WorldState& w) {
             // The 64 characters fill bytes 0 to 63, and byte 64 holds the terminating zero.
             // Checking both shows that the text is neither cut nor run on.
             return w.Read<char>(Global::k_multiTrackingHash + 63) == 'a' && w.Read<char>(Global::k_multiTrackingHash + 64) == 0;
         }},
        {"OpenedProject", [](C& c) { c.UpdateOpenedProject("cells"); },
         [](const WorldState& w) { return w.GetProjectName(false) == "cells"; }},
        {"AttachedProject", [](C& c) { c.UpdateAttachedProject("nuclei"); },
         [](const WorldState& w) { return w.GetProjectName(true) == "nuclei"; }},
        {"ShaderUniforms", [](C& c) { c.UpdateShaderUniforms("{\"a\":1}"); },
         [](const WorldState& w) { return w.GetShaderUniforms(false) == "{\"a\":1}"; }},
        {"AttachedShaderUniforms", [](C& c) { c.UpdateAttachedShaderUniforms("{}"); },
         [](const WorldState& w) { return w.GetShaderUniforms(true) == "{}"; }},
        {"NewColorPalette", [](C& c) { c.UpdateNewColorPalette("fire"); },
         [](const WorldState& w) { return w.GetPaletteName(false) == "fire"; }},
        {"NewAttachedColorPalette", [](C& c) { c.UpdateNewAttachedColorPalette("ice"); },
         [](const WorldState& w) { return w.GetPaletteName(true) == "ice"; }},
        {"RasterPalette", [](C& c) { c.UpdateRasterPalette(Raster::ConstructEmpty(Raster::RGBA8, {4, 1, 1})); },
         [](const WorldState& w) {
             Raster r;
             // The size is looked at only after the read succeeds, and shows that the palette's
             // dimensions are kept along with its pixels.
             return w.GetPaletteRaster(false, r) && r.GetSize() == glm::ivec3(4, 1, 1);
         }},
        {"AttachedRasterPalette", [](C& c) { c.UpdateAttachedRasterPalette(Raster::ConstructEmpty(Raster::RGBA8, {2, 1, 1})); },
         [](const WorldState& w) {
             Raster r;
             return w.GetPaletteRaster(true, r);
         }},
        {"SurfaceTagOpacities", [](C& c) { c.UpdateSurfaceTagOpacities({{"cell", 0.5f}}); },
         [](const WorldState& w) {
             std::map<std::string, float> m;
             // The key is tested before `at`, which throws on a missing key. This predicate also
             // runs on untouched states, where "cell" is absent.
             return w.GetSections().Read(SurfaceTagOpacities, m) && m.count("cell") && m.at("cell") == 0.5f;
         }},
        {"TransferFunctionColors", [](C& c) { c.UpdateTransferFunctionColors({{0.5f, glm::vec3(1, 0, 0)}}); },
         [](const WorldState& w) { return w.GetTransferFunctionColors().size() == 1; }},
        {"TransferFunctionOpacity", [](C& c) { c.UpdateTransferFunctionOpacity({{0.0f, 0.0f}, {1.0f, 1.0f}}); },
         [](const WorldState& w) { return w.GetTransferFunctionOpacity().size() == 2; }},
        {"MeshTransforms", [=](C& c) { c.UpdateMeshTransforms("hull", pose); },
         [=](const WorldState& w) {
             std::map<std::string, glm::mat4> m;
             // As with the tag opacities, the lookup has to fail quietly on a state without this
             // mesh.
             return w.GetSections().Read(IndependentMeshTransforms, m) && m.count("hull") && m.at("hull") == pose;
         }},
        {"HandleTransforms", [=](C& c) { c.UpdateHandleTransforms(pose, glm::mat4(2.0f)); },
         [=](const WorldState& w) {
             return w.Read<glm::mat4>(Global::k_firstHandTransform) == pose &&
                    w.Read<glm::mat4>(Global::k_secondHandTransform) == glm::mat4(2.0f);
         }},
        {"CountingPointUniqueID", [](C& c) { c.UpdateCountingPointUniqueID(41); },
         [](const WorldState& w) { return w.Read<int32_t>(Global::k_countingPointUniqueID) == 41; }},
        {"ROI", [](C& c) { c.UpdateROI({glm::vec3(1), glm::vec3(2)}, true, true); },
         [](const WorldState& w) {
             // The region is two vec3 corners in a row, so the second starts at 3 * 4 = 12 bytes.
             // The two flags are separate fields written by the same call.
             return w.Read<glm::vec3>(Global::k_roi + 12) == glm::vec3(2) && w.ReadBool(Global::k_roiLocked) &&
                    w.ReadBool(Global::k_overlapMasks);
         }},
        {"AvatarEmotion", [](C& c) { c.UpdateAvatarEmotion(3); },
         [](const WorldState& w) { return w.Read<uint8_t>(Global::k_userEmotions) == 3; }},
        {"RoomBrightness", [](C& c) { c.UpdateRoomBrightnessValue(0.5f); },
         [](const WorldState& w) { return w.Read<float>(Global::k_roomBrightness) == 0.5f; }},
        {"AutoBrightness", [](C& c) { c.UpdateAutoBrightness(false); },
         [](const WorldState& w) { return !w.ReadBool(Global::k_useAutoBrightness); }},
        {"MeshCutDistance", [](C& c) { c.UpdateMeshCutDistance(0.25f); },
         [](const WorldState& w) { return w.Read<float>(Global::k_meshCutDistance) == 0.25f; }},
        {"ShowHideMasks", [](C& c) { c.UpdateShowHideMasks(0); },
         [](const WorldState& w) { return w.Read<int32_t>(Global::k_isShowingMasks) == 0; }},
        {"MirrorMode", [](C& c) { c.UpdateIsMirrorModeEnabled(true); },
         [](const WorldState& w) { return w.ReadBool(Global::k_isMirrorModeEnabled); }},
        {"ToolNames", [](C& c) { c.UpdateToolNames("counter", "pointer"); },
         [](const WorldState& w) {
             std::vector<std::string> first, second;
             // Entry 0 belongs to the local user: outside a room the client writes to slot 0,
             // although its user id is -1 while offline. The lists are indexed only after both
             // reads succeed.
             return w.GetSections().Read(ToolNamesFirst, first) && w.GetSections().Read(ToolNamesSecond, second) &&
                    first[0] == "counter" && second[0] == "pointer";
         }},
        {"UserGeometry", [](C& c) { c.UpdateUserGeometry("L0,0,0;:"); },
         [](const WorldState& w) {
             std::vector<std::string> list;
             // The whole list of 32 entries is stored even though only entry 0 was given.
             return w.GetSections().Read(UserGeometry, list) && list.size() == 32 && list[0] == "L0,0,0;:";
         }},
        {"CountingPoints", [](C& c) { c.UpdateCountingPoints({{glm::vec3(1), 2, 3}}); },
         [](const WorldState& w) {
             std::vector<ColorPoint> points;
             // The id is the last of the three values passed in, so finding 3 here shows that the
             // members keep their order.
             return w.GetSections().Read(CountingPoints, points) && points.size() == 1 && points[0].uniqueID == 3;
         }},
        {"CountingPointColorMap", [](C& c) { c.UpdateCountingPointColorMap({{1, 5}}); },
         [](const WorldState& w) {
             std::map<int32_t, int32_t> colours;
             return w.GetSections().Read(CountingPointColorMap, colours) && colours.size() == 1;
         }},
        {"ArrowDecorations", [](C& c) { c.UpdateArrowDecorations(std::vector<Arrow>(2)); },
         [](const WorldState& w) {
             std::vector<Arrow> arrows;
             return w.GetSections().Read(ArrowDecorations, arrows) && arrows.size() == 2;
         }},
        {"BoxDecorations", [](C& c) { c.UpdateBoxDecorations(std::vector<Box>(1)); },
         [](const WorldState& w) {
             std::vector<Box> boxes;
             return w.GetSections().Read(BoxDecorations, boxes) && boxes.size() == 1;
         }},
        {"AngleMeasurements", [](C& c) { c.UpdateAngleMeasurements(std::vector<AngleAnchor>(1)); },
         [](const WorldState& w) {
             std::vector<AngleAnchor> angles;
             return w.GetSections().Read(AngleMeasurements, angles) && angles.size() == 1;
         }},
        {"LengthMeasurements", [](C& c) { c.UpdateLengthMeasurements({std::vector<Anchor>(2)}); },
         [](const WorldState& w) {
             LengthMeasurementList lengths;
             // Lists are nested: one measurement made of two anchors, and both levels must
             // survive.
             return w.GetSections().Read(LengthMeasurements, lengths) && lengths.size() == 1 && lengths[0].size() == 2;
         }},
        {"MultiTrackingSeries", [](C& c) { c.UpdateMultiTrackingSeries({{3, {glm::ivec3(1), {{0, glm::vec3(1)}}}}}); },
         [](const WorldState& w) {
             MultiTrackingSeriesMap series;
             return w.GetSections().Read(MultiTrackingSeries, series) && series.count(3);
         }},
        {"AudioBuffer",
         [](C& c) {
             // 1354 samples of two bytes each make the 2708 bytes passed below; the length is in
             // bytes, not samples.
             std::vector<short> samples(1354, -2);
             c.UpdateAudioBuffer(samples.data(), 2708, 4.5);
         },
         [](const WorldState& w) {
             double time = 0;
             // The time is copied out of the raw block instead of being read through a cast
             // pointer, which would break the aliasing rules.
             std::memcpy(&time, static_cast<const uint8_t*>(w.GetAudio().GetPointerConst()) + 2712, 8);
             // The samples are all -2 but the stored mean is 2, so it is a mean of magnitudes. A
             // plain mean would give -2.
             return time == 4.5 && w.Read<int32_t>(Global::k_userAudioBufferMeans) == 2;
         }},
        {"Cutplanes",
         [](C& c) {
             // The planes need a named vector because UpdateCutplanes takes its argument by
             // reference and may lengthen it.
             std::vector<glm::vec4> planes = {glm::vec4(0, 0, 1, -0.5f)};
             c.UpdateCutplanes(planes);
         },
         [](const WorldState& w) { return w.GetCutplane(0) == glm::vec4(0, 0, 1, -0.5f); }},
    };
}

}  // namespace

// Walks one client through Offline, Idle, Paused, Recording and back to Offline. Of these only
// Recording counts as active, and it alone gives the client a user id, 0, without a server.
TEST(MultiplayerClient, StateMachineWithoutANetwork) {
    WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    EXPECT_EQ(client.GetState(), MultiplayerClient::Offline);
    EXPECT_FALSE(client.IsActiveState());
    EXPECT_EQ(client.GetUserId(), -1);
    EXPECT_EQ(client.GetClientSlots(), 0u);

    // Starting resets the shared state to its defaults.
    world.Write<int32_t>(Global::k_shaderRenderID, 5);
    client.Init();
    EXPECT_EQ(client.GetState(), MultiplayerClient::Idle);
    EXPECT_FALSE(client.IsActiveState());
    EXPECT_EQ(world.GetShaderRenderID(false), -1);
    // Starting again changes nothing.
    world.Write<int32_t>(Global::k_shaderRenderID, 5);
    // A second Init while Idle must not reset the world, or it would wipe state already in use.
    client.Init();
    EXPECT_EQ(world.GetShaderRenderID(false), 5);

    client.Pause();
    EXPECT_EQ(client.GetState(), MultiplayerClient::Paused);
    EXPECT_FALSE(client.IsActiveState());

    KZ::FileHandle record = NewFile();
    client.Record(record);
    EXPECT_EQ(client.GetState(), MultiplayerClient::Recording);
    EXPECT_TRUE(client.IsActiveState());
    EXPECT_EQ(client.GetUserId(), 0);

    client.Disconnect();
    EXPECT_EQ(client.GetState(), MultiplayerClient::Offline);
    EXPECT_EQ(client.GetUserId(), -1);
    // Leaving marks both menus for a redraw.
    EXPECT_EQ(client.GetAreMenusDirty(), std::make_pair(true, true));
}

// No Update is called here: in these three states a setter writes to the local world before it
// returns.
TEST(MultiplayerClient, EverySetterWritesItsFieldOfflinePausedAndRecording) {
    for (int state : {MultiplayerClient::Offline, MultiplayerClient::Paused, MultiplayerClient::Recording}) {
        for (const SetterCase& c : Setters()) {
            // A new fixture for each case keeps one setter's effect from being taken for
            // another's.
            Fixture f(state);
            // Guards the table itself: a predicate that already holds on a fresh world would pass
            // whatever the setter did.
            ASSERT_FALSE(c.written(f.world)) << c.name << " already set";
            c.set(f.client);
            EXPECT_TRUE(c.written(f.world)) << c.name << " in state " << state;
        }
    }
}

// Idle is the one state reached without a server in which the table's setters have no local
// effect.
TEST(MultiplayerClient, IdleClientLeavesTheLocalStateAlone) {
    for (const SetterCase& c : Setters()) {
        Fixture f(MultiplayerClient::Idle);
        c.set(f.client);
        EXPECT_FALSE(c.written(f.world)) << c.name;
    }
}

// Narration drives the shared values, so a setter must not overwrite them meanwhile. The head pose
// is the user's own: it is still written while paused, but is blocked offline.
TEST(MultiplayerClient, NarrationBlocksSharedValuesButNotAPausedUsersOwn) {
    Fixture offline(MultiplayerClient::Offline);
    offline.client.SetIsNarrationPlaying(true);
    offline.client.UpdateProjectTransform(Pose());
    offline.client.UpdateHeadTransform(Pose());
    // Only the absence of the new pose is checked, whatever the default may be.
    EXPECT_NE(offline.world.GetProjectTransform(false), Pose());
    EXPECT_NE(offline.world.GetHeadTransform(0), Pose());

    Fixture paused(MultiplayerClient::Paused);
    paused.client.SetIsNarrationPlaying(true);
    paused.client.UpdateProjectTransform(Pose());
    paused.client.UpdateHeadTransform(Pose());
    EXPECT_NE(paused.world.GetProjectTransform(false), Pose());
    EXPECT_EQ(paused.world.GetHeadTransform(0), Pose());
}

// Offline, planes beyond the end of the given list keep their values: after ten planes and then
// three, 0 to 2 are new and 3 to 9 are from the first call.
TEST(MultiplayerClient, CutplanesLocallyReplaceOnlyTheGivenPlanes) {
    Fixture f(MultiplayerClient::Offline);
    std::vector<glm::vec4> ten(10, glm::vec4(1.0f));
    f.client.UpdateCutplanes(ten);
    std::vector<glm::vec4> three(3, glm::vec4(0.0f, 1.0f, 0.0f, 2.0f));
    f.client.UpdateCutplanes(three);
    // Offline the caller's vector keeps its length, in contrast to the recording case at the end.
    EXPECT_EQ(three.size(), 3u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f.world.GetCutplane(i), i < 3 ? glm::vec4(0.0f, 1.0f, 0.0f, 2.0f) : glm::vec4(1.0f)) << i;
    // Extra planes are ignored.
    std::vector<glm::vec4> twelve(12, glm::vec4(3.0f));
    // Planes 10 and 11 have no place in the state, while the first ten are still taken.
    f.client.UpdateCutplanes(twelve);
    EXPECT_EQ(f.world.GetCutplane(9), glm::vec4(3.0f));

    // Peers always receive ten planes.
    Fixture recording(MultiplayerClient::Recording);
    // The offline client runs first and leaves the vector at three planes, so the growth to ten
    // comes from the recording client alone. It fills up the caller's own vector, which callers
    // must expect.
    f.client.UpdateCutplanes(three);
    recording.client.UpdateCutplanes(three);
    EXPECT_EQ(three.size(), 10u);
}

// The mesh transforms share one section, so each call has to merge its entry into the stored map.
// Setting the identity erases "hull" and must leave "core" in place.
TEST(MultiplayerClient, IdentityRemovesAMeshsOwnTransform) {
    Fixture f(MultiplayerClient::Offline);
    f.client.UpdateMeshTransforms("hull", Pose());
    f.client.UpdateMeshTransforms("core", Pose());
    f.client.UpdateMeshTransforms("hull", glm::mat4(1.0f));
    std::map<std::string, glm::mat4> transforms;
    ASSERT_TRUE(f.world.GetSections().Read(IndependentMeshTransforms, transforms));
    EXPECT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms.count("core"), 1u);
}

TEST(MultiplayerClient, RecordingWritesOneEntryPerFrame) {
    Fixture f(MultiplayerClient::Recording);
    // Nothing is written for this frame, but its time still counts towards the clock of the next
    // entry.
    f.client.Update(0.5f);
    EXPECT_EQ(f.record.GetSize(), 0u) << "a frame without records writes nothing";
    f.client.UpdateShaderRenderID(3);
    f.client.UpdateHeadTransform(glm::mat4(1.0f));
    f.client.UpdateOpenedProject("cells");
    // A lone newline makes a record like any other name, yet it is not counted among the recorded
    // projects below.
    f.client.UpdateOpenedProject("\n");
    f.client.Update(0.25f);

    // The client has been writing to this same file, so it must be rewound before reading.
    f.record.Seek(0);
    double clock = 0;
    // The slot starts at -5 so that the 0 expected below can only come from the file.
    int32_t bytes = 0, field = 0, value = 0, slot = -5;
    ASSERT_TRUE(KZ::Read(f.record, clock));
    // The clock is the sum of both frames, 0.5 + 0.25, not the length of the last one.
    EXPECT_DOUBLE_EQ(clock, 0.75);
    ASSERT_TRUE(KZ::Read(f.record, bytes));
    // The count covers the records but not the clock or the count itself. The shader id takes 8
    // bytes, the head pose 72 with its slot, and the two names 13 and 9, each with a field id and
    // four more bytes before its text: 102 in all.
    EXPECT_EQ(bytes, 8 + (4 + 4 + 64) + (4 + 9) + (4 + 5));
    ASSERT_TRUE(KZ::Read(f.record, field));
    ASSERT_TRUE(KZ::Read(f.record, value));
    // Records keep the order in which the setters were called.
    EXPECT_EQ(field, 208);
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(KZ::Read(f.record, field));
    // A value that belongs to one user carries its slot between the field id and the data. It is 0
    // here, the user id of a recording client.
    ASSERT_TRUE(KZ::Read(f.record, slot));
    EXPECT_EQ(field, 204);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(f.client.GetRecordedProjects(), std::set<std::string>{"cells"});
}

// What the client records reads back through the processors into the state it wrote itself.
TEST(MultiplayerClient, RecordedRecordsReplayToTheSameState) {
    for (const SetterCase& c : Setters()) {
        Fixture f(MultiplayerClient::Recording);
        c.set(f.client);
        // The records wait in memory until a frame ends, so without this call the file would be
        // empty and the loop below would have nothing to replay.
        f.client.Update(0.1f);
        f.record.Seek(0);
        WorldState replayed;
        replayed.Reset();
        // One entry per datagram: a value of unbounded size has one of its own.
        while (f.record.Remaining() > 0) {
            double clock = 0;
            int32_t bytes = 0;
            ASSERT_TRUE(KZ::Read(f.record, clock)) << c.name;
            ASSERT_TRUE(KZ::Read(f.record, bytes)) << c.name;
            // Checked before the buffer is sized from it. A negative count turns into a huge
            // unsigned value and fails here too.
            ASSERT_LE(uint64_t(bytes), f.record.Remaining()) << c.name;
            // The extra byte keeps the pointer valid even for an entry without bytes.
            std::vector<uint8_t> entry(size_t(bytes) + 1);
            f.record.Read(entry.data(), uint64_t(bytes));
            // The file works directly on the buffer, so it must not outlive it. It also ends where
            // the entry ends; otherwise the processors would take the next entry's clock for a
            // field id.
            KZ::FileHandle records(std::make_shared<KZ::MemoryFileNoCopy>(entry.data(), uint64_t(bytes)), "");
            ASSERT_TRUE(StateProcessorRegister::ProcessAll(replayed, records, false)) << c.name;
        }
        EXPECT_TRUE(c.written(replayed)) << c.name;
        // The predicate looks at one value only. Comparing the whole block also catches a record
        // that changes something else on replay or drops part of what the setter wrote.
        EXPECT_EQ(0, std::memcmp(replayed.GetGlobal().GetPointerConst(), f.world.GetGlobal().GetPointerConst(),
                                 Global::k_size)) << c.name;
        EXPECT_EQ(0, std::memcmp(replayed.GetAudio().GetPointerConst(), f.world.GetAudio().GetPointerConst(),
                                 Audio::k_size)) << c.name;
        for (int i = 0; i < k_sectionCount; ++i) {
            uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
            // Each section is compared by its own range, so a difference is reported for the
            // section it lies in and does not shift the ones after it.
            ASSERT_TRUE(replayed.GetSections().GetRange(i, a0, a1) && f.world.GetSections().GetRange(i, b0, b1));
            const auto* a = static_cast<const char*>(replayed.GetSections().GetFile().GetPointerConst());
            const auto* b = static_cast<const char*>(f.world.GetSections().GetFile().GetPointerConst());
            // Strings built from pointer pairs may hold zero bytes and may be empty, so binary
            // sections compare correctly.
            EXPECT_EQ(std::string(a + a0, a + a1), std::string(b + b0, b + b1)) << c.name << " section " << i;
        }
    }
}

// These setters make values meant for peers. Offline there is nobody to send them to, and they
// must not leak into the local world, not even the user's own name.
TEST(MultiplayerClient, ValuesOfOtherUsersStayOutOfTheLocalState) {
    Fixture f(MultiplayerClient::Offline);
    f.client.UpdateUserName("Ada");
    f.client.UpdateWhiteboardStrokes(WhiteboardStroke{});
    f.client.UpdateRoiMask(MaskStroke{});
    f.client.UpdateDrawingPoints(DrawingNode{});
    f.client.UpdateLeftRadialSelection(4);  // no slot yet
    WorldState fresh;
    fresh.Reset();
    EXPECT_EQ(0, std::memcmp(fresh.GetGlobal().GetPointerConst(), f.world.GetGlobal().GetPointerConst(), Global::k_size));
    // Equal offsets show that no section has grown or shrunk.
    EXPECT_EQ(fresh.GetSections().GetOffsets(), f.world.GetSections().GetOffsets());
    EXPECT_EQ(f.world.GetUserName(0), "");

    // Recording, the same values become records for slot 0.
    Fixture r(MultiplayerClient::Recording);
    r.client.UpdateUserName("Ada");
    r.client.UpdateLeftRadialSelection(4);
    r.client.Update(0.1f);
    // Skips the clock and the byte count, so the rest of the file is read as plain records. This
    // relies on the frame making a single entry; the header of a second one would be taken for a
    // record.
    r.record.Seek(8 + 4);
    WorldState replayed;
    replayed.Reset();
    ASSERT_TRUE(StateProcessorRegister::ProcessAll(replayed, r.record, false));
    EXPECT_EQ(replayed.GetUserName(0), "Ada");
    // The field holds one byte per user, so its first byte is slot 0.
    EXPECT_EQ(replayed.Read<uint8_t>(Global::k_leftRadialMenuSelection), 4);
}
