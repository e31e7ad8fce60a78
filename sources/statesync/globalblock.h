#pragma once
// Byte layout of the world state's global block. Whole blocks travel between peers and are
// diffed bytewise, so every offset here is part of the wire format: little-endian, packed,
// mat4 column after column, one entry per user slot 0..31 in the per-slot arrays.
#include <cstdint>

namespace StateSync::Global {

constexpr uint32_t k_slotCount = 32;
constexpr uint32_t k_size = 8044;
constexpr int32_t k_layoutVersion = 27;

constexpr uint32_t k_stateNumber = 0;
constexpr uint32_t k_projectTransformation = 4;
constexpr uint32_t k_attachedProjectTransformation = 68;
constexpr uint32_t k_userCount = 132;
constexpr uint32_t k_cutplanes = 136;  // ten vec4
constexpr uint32_t k_cutplaneCount = 10;
constexpr uint32_t k_headTransform = 296;     // mat4 per slot
constexpr uint32_t k_firstHandTransform = 2344;   // mat4 per slot
constexpr uint32_t k_secondHandTransform = 4392;  // mat4 per slot
constexpr uint32_t k_shaderVariant = 6440;
constexpr uint32_t k_shaderRenderID = 6444;
constexpr uint32_t k_colorMatrix = 6448;  // ivec4
constexpr uint32_t k_colorPalette = 6464;
constexpr uint32_t k_attachedShaderVariant = 6468;
constexpr uint32_t k_attachedShaderRenderID = 6472;
constexpr uint32_t k_attachedColorMatrix = 6476;
constexpr uint32_t k_attachedColorPalette = 6492;
constexpr uint32_t k_countingPointUniqueID = 6496;
constexpr uint32_t k_roi = 6500;  // two vec3
constexpr uint32_t k_rotationCount = 6524;
constexpr uint32_t k_rotationDirection = 6528;
constexpr uint32_t k_rotationPoint = 6540;
constexpr uint32_t k_globalStateVersion = 6552;
constexpr uint32_t k_meshTransformation = 6556;
constexpr uint32_t k_attachedMeshTransformation = 6620;
constexpr uint32_t k_userColors = 6684;  // int32 ARGB per slot
constexpr uint32_t k_shouldClearWhiteboard = 6812;
constexpr uint32_t k_areMenusOpen = 6813;
constexpr uint32_t k_surfaceGlobalOpacity = 6817;
constexpr uint32_t k_userEmotions = 6821;    // uint8 per slot
constexpr uint32_t k_confettiBuffer = 6853;  // 16 bytes per slot: double time, bool hand
constexpr uint32_t k_confettiRecordSize = 16;
constexpr uint32_t k_isRoomOn = 7365;
constexpr uint32_t k_skyboxID = 7366;
constexpr uint32_t k_narrationState = 7370;
constexpr uint32_t k_inactiveUsers = 7371;  // bool per slot
constexpr uint32_t k_mutedUsers = 7403;
constexpr uint32_t k_partyMode = 7407;
constexpr uint32_t k_roiLocked = 7415;
constexpr uint32_t k_narrationMenuState = 7416;
constexpr uint32_t k_narrationMenuTransform = 7418;
constexpr uint32_t k_narrationViewerPosition = 7482;
constexpr uint32_t k_narrationViewerLookDirection = 7494;
constexpr uint32_t k_roomBrightness = 7506;
constexpr uint32_t k_useAutoBrightness = 7510;
constexpr uint32_t k_mvdSource = 7511;
constexpr uint32_t k_mvdTransformation = 7512;
constexpr uint32_t k_mvdAxisIndex = 7576;
constexpr uint32_t k_areLeftRadialMenusOpen = 7592;
constexpr uint32_t k_areRightRadialMenusOpen = 7596;
constexpr uint32_t k_overlapMasks = 7600;
constexpr uint32_t k_isShowingMasks = 7601;
constexpr uint32_t k_cutMeshes = 7605;
constexpr uint32_t k_meshCutDistance = 7606;
constexpr uint32_t k_timepointID = 7610;
constexpr uint32_t k_attachedTimepointID = 7614;
constexpr uint32_t k_isMoviePlaying = 7618;
constexpr uint32_t k_isAttachedMoviePlaying = 7619;
constexpr uint32_t k_frameHz = 7620;
constexpr uint32_t k_attachedFrameHz = 7621;
constexpr uint32_t k_multiTrackingHash = 7622;  // 65 bytes, zero-terminated text
constexpr uint32_t k_multiTrackingHashSize = 65;
constexpr uint32_t k_furnitureSettingID = 7687;
constexpr uint32_t k_chairCount = 7688;
constexpr uint32_t k_userAvatarVersions = 7689;
constexpr uint32_t k_isMirrorModeEnabled = 7721;
constexpr uint32_t k_userAudioBufferMeans = 7722;
constexpr uint32_t k_rayCasterTransform = 7850;
constexpr uint32_t k_isRayCasterSaved = 7914;
constexpr uint32_t k_droneCameraTransform = 7915;
constexpr uint32_t k_leftRadialMenuSelection = 7979;
constexpr uint32_t k_rightRadialMenuSelection = 8011;
constexpr uint32_t k_spinData = 8043;

}  // namespace StateSync::Global

namespace StateSync::Audio {
constexpr uint32_t k_size = 87048;
constexpr uint32_t k_recordSize = 2720;
constexpr uint32_t k_timeInRecord = 2712;
}  // namespace StateSync::Audio
