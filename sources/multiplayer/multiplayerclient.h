#pragma once
// The application's connection to a multiplayer room: offline (0), idle (1, packet managers
// running, discovery works), connected (2), recording (3) or paused (4). Every update setter
// turns one value into one update record; offline, paused or recording the record is also
// applied to the local world state through the state processors (as the user's slot 0), so
// that a user working alone keeps exactly the state a shared room would. Otherwise records
// are packed into update datagrams in the 1400-byte build buffer (small records share one,
// large ones are cut into fragments); connected, Update sends them and keeps them until the
// server acknowledges them; recording, each datagram becomes one entry of the record file
// (float64 clock, int32 byte count, the records after the datagram's prefix). Received world
// states (whole or as deltas, possibly in fragments) are installed into the shared state.
// Everything from the network is outside input: it is checked before anything changes.
// Frame thread only: the setters share their members with Update.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "multiplayer/datagram.h"
#include "multiplayer/recordfragments.h"
#include "multiplayer/serverinfo.h"
#include "multiplayer/worldstatefragments.h"
#include "network/networksettings.h"
#include "network/packet.h"
#include "statesync/istateprocessor.h"
#include "network/streamassembler.h"
#include "statesync/sharedrecords.h"
#include "statesync/worldstate.h"

class Raster;
namespace Network {
class UDPPacketManager;
class TCPPacketManager;
}  // namespace Network

class MultiplayerClient {
public:
    enum State : int32_t { Offline = 0, Idle = 1, Connected = 2, Recording = 3, Paused = 4 };

    // `worldState`: the application's shared state, not owned.
    explicit MultiplayerClient(StateSync::WorldState* worldState);
    virtual ~MultiplayerClient();

    // Monotonic seconds; the time-out of a silent server is measured on it.
    using Clock = std::function<double()>;
    // Seconds of silence after which a joined server counts as lost.
    static constexpr double k_timeoutSeconds = 5.0;
    // World states kept as bases of deltas, and datagrams kept until acknowledged.
    static constexpr size_t k_windowLength = 33;
    static constexpr size_t k_mergeBufferSize = size_t(8) << 20;

    // ---- lifecycle -----------------------------------------------------------------------
    virtual void Update(float dt);
    // Idle: starts the UDP packet manager (local port from the setting "localUDP") and
    // prepares the TCP one; resets the shared world state to its defaults. Does nothing
    // while the UDP packet manager exists.
    void Init();
    // Joins `server` unless it needs another access code than `accessCode`.
    void Connect(const ServerInfo& server, const std::string& accessCode);
    // Offline again, without a user slot; stops both packet managers (Deinit follows).
    void Disconnect();
    // Releases both packet managers.
    void Deinit();
    // Broadcasts a discovery request; replies fill the local server list in later Updates.
    void DiscoverLocalServers();
    // The servers found, in ascending address order.
    std::vector<ServerInfo> GetLocalServerList() const;
    const ServerInfo& GetServer() const { return m_server; }
    void Pause() { m_state = Paused; }
    virtual void Unpause() { m_state = Connected; }
    // Records go to `file` from now on; the user takes slot 0.
    void Record(const KZ::FileHandle& file);

    int GetState() const { return m_state; }
    bool IsActiveState() const { return m_state == Connected || m_state == Recording; }
    int GetUserId() const { return m_userId; }
    uint32_t GetClientSlots() const { return m_clientSlots; }
    double GetTime() const { return m_time; }
    void SetTime(double time) { m_time = time; }
    bool GetIsMuted() const { return m_muted; }
    void SetIsMuted(bool muted) { m_muted = muted; }
    bool GetShowTCPWarning() const { return m_showTCPWarning; }
    void SetShowTCPWarning(bool show) { m_showTCPWarning = show; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }
    void SetIsNarrationPlaying(bool playing) { m_narrationPlaying = playing; }
    const std::set<std::string>& GetRecordedProjects() const { return m_recordedProjects; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetNetworkSettings(const Network::Settings& settings) { m_network = settings; }
    bool HasPacketManagers() const { return m_udp != nullptr || m_tcp != nullptr; }
    int32_t GetCurrentWorldStateNumber() const { return m_currentWorldState; }
    size_t GetAwaitingCount() const { return m_awaiting.size(); }
    size_t GetHistoryLength() const { return m_history.size(); }
    const WorldStateFragments& GetWorldStateFragments() const { return m_worldStateFragments; }

    // ---- received packets (multiplayerclientreceive.cpp) ------------------------------------
    // One datagram from the UDP packet manager: a discovery reply, a world state or relayed
    // update records, each also acknowledging this client's datagrams.
    void ProcessUDPPacket(Network::Packet packet);
    // One chunk of the TCP stream: whole messages each carry one update record.
    void ProcessTCPPacket(Network::Packet packet);

    // ---- datagram building -------------------------------------------------------------------
    // A header with the next outgoing sequence (the counter advances) and the acknowledgement
    // of what arrived from the server.
    UDPPacketHeader NewUDPPacketHeader(uint8_t type);
    TCPPacketHeader NewTCPPacketHeader(uint64_t dataSize) const { return TCPPacketHeader{dataSize}; }
    // Keeps the pending update datagram when `n` more bytes fit; otherwise queues it and
    // starts a new one. 1401 always starts a new one.
    void CheckUpdatePacketSize(size_t n);
    // A new update datagram in the build buffer holding `fieldId`, positioned after it.
    KZ::FileHandle CreateUpdatePacket(int32_t fieldId);
    // Queues the first Tell() bytes of the build buffer for the server.
    void PushUpdatePacket(const KZ::FileHandle& handle);
    void PushUpdatePacket(Network::Packet packet);
    // Spreads the record in `handle` (after a 34-byte prefix unless `recordOnly`) over the
    // pending datagram and as many fragments as it needs; recording, writes one record-file
    // entry instead.
    void WritePendingPacketFragments(const KZ::FileHandle& handle, bool recordOnly);
    const std::deque<Network::Packet>& GetSendQueue() const { return m_sendQueue; }
    // Update records queued for the server so far, by field id (0 for ids out of range): how
    // often a shared value went out, for the window tests of the menus that share them.
    static constexpr int32_t k_countedFields = 600;
    uint32_t GetSentRecordCount(int32_t type) const {
        return type >= 0 && type < k_countedFields ? m_sentRecords[size_t(type)] : 0;
    }
    Datagram::AckWindow& GetAckWindow() { return m_acks; }
    const Network::Settings& GetNetworkSettings() const { return m_network; }

    // ---- update setters --------------------------------------------------------------------
    void UpdateProjectTransform(const glm::mat4& transform);
    void UpdateAttachedProjectTransform(const glm::mat4& transform);
    // At most ten planes; locally only the given ones are replaced.
    void UpdateCutplanes(std::vector<glm::vec4>& planes);
    void UpdateHeadTransform(const glm::mat4& transform);
    void UpdateShaderVariant(int variant);
    void UpdateAttachedShaderVariant(int variant);
    void UpdateShaderRenderID(int renderId);
    void UpdateAttachedShaderRenderID(int renderId);
    void UpdateColorMatrix(const glm::ivec4& colorIds);
    void UpdateAttachedColorMatrix(const glm::ivec4& colorIds);
    void UpdateColorPalette(int palette);
    void UpdateAttachedColorPalette(int palette);
    void UpdateMeshTransform(const glm::mat4& transform);
    void UpdateAttachedMeshTransform(const glm::mat4& transform);
    void UpdateSurfaceGlobalOpacity(float opacity);
    void UpdateConfetti(const std::pair<double, bool>& confetti);
    void UpdateIsRoomOn(bool on);
    void UpdatePartyMode(double time);
    void UpdateMVDTransform(const glm::mat4& transform);
    void UpdateMVDAxisIndex(const glm::ivec4& axes);
    void UpdateCutMeshes(bool cut);
    void UpdateTimepointID(unsigned int timepoint);
    void UpdateAttachedTimepointID(unsigned int timepoint);
    void UpdateIsMoviePlaying(bool playing);
    void UpdateIsAttachedMoviePlaying(bool playing);
    // The rate index, one byte.
    void UpdateFrameHz(unsigned char rateIndex);
    void UpdateAttachedFrameHz(unsigned char rateIndex);
    void UpdateMultiTrackingHash(const std::string& hash);
    void UpdateRayCasterTransform(const glm::mat4& transform);
    void UpdateIsRayCasterSaved(bool saved);
    void UpdateDroneCameraTransform(const glm::mat4& transform);
    void UpdateMVDSource(unsigned char source);
    void UpdateSpinData(bool spin);
    void UpdateOpenedProject(const std::string& name);
    void UpdateAttachedProject(const std::string& name);
    void UpdateShaderUniforms(const std::string& json);
    void UpdateAttachedShaderUniforms(const std::string& json);
    void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities);
    void UpdateTransferFunctionColors(const std::vector<std::pair<float, glm::vec3>>& stops);
    void UpdateTransferFunctionOpacity(const std::vector<std::pair<float, float>>& stops);
    // Locally the identity removes the mesh's own transform.
    void UpdateMeshTransforms(const std::string& mesh, const glm::mat4& transform);
    void UpdateRasterPalette(Raster palette);
    void UpdateAttachedRasterPalette(Raster palette);
    void UpdateNewColorPalette(const std::string& name);
    void UpdateNewAttachedColorPalette(const std::string& name);

    void UpdateHandleTransforms(const glm::mat4& first, const glm::mat4& second);
    void UpdateCountingPointUniqueID(int id);
    // The box, whether it is locked and whether masks overlap: three records.
    void UpdateROI(const std::pair<glm::vec3, glm::vec3>& box, bool locked, bool overlap);
    void UpdateUserColor(int argb);
    void UpdateShouldClearWhiteboard(bool clear);
    // `mask` with this user's bit set or cleared.
    void UpdateAreMenusOpen(unsigned int mask, bool open);
    void UpdateAvatarEmotion(unsigned char emotion);
    void UpdateSkyboxID(int id);
    void UpdateNarrationState(unsigned char state);
    // Sends the muted member; nothing without a slot.
    void UpdateIsMuted();
    void UpdateNarrationMenuState(unsigned short state);
    void UpdateNarrationMenuTransform(const glm::mat4& transform);
    void UpdateNarrationViewerPosition(const glm::vec3& position);
    void UpdateNarrationViewerLookDirection(const glm::vec3& direction);
    void UpdateRoomBrightnessValue(const float& brightness);
    void UpdateAutoBrightness(const bool& automatic);
    void UpdateAreLeftRadialMenusOpen(const bool& open);
    void UpdateAreRightRadialMenusOpen(const bool& open);
    void UpdateMeshCutDistance(float distance);
    void UpdateConferenceTableID(unsigned char id);
    void UpdateChairCount(unsigned char count);
    // One block of 1354 mono 16-bit samples (2708 bytes) and its time; other lengths are
    // refused. The mean level goes with it; a muted user sends zero samples; a room gets the
    // samples scrambled with the audio key (KZ::Keys::Id::AudioKey), a recording as they are.
    virtual void UpdateAudioBuffer(const short* block, size_t byteLength, double time);
    void UpdateShowHideMasks(int showing);
    void UpdateRightRadialSelection(unsigned char selection);
    void UpdateLeftRadialSelection(unsigned char selection);
    void UpdateIsMirrorModeEnabled(bool enabled);
    void UpdateToolNames(const std::string& first, const std::string& second);
    void UpdateUserGeometry(const std::string& text);
    void UpdateCountingPoints(const std::vector<StateSync::ColorPoint>& points);
    void UpdateCountingPointColorMap(const std::map<int, int>& colors);
    void UpdateArrowDecorations(const std::vector<StateSync::Arrow>& arrows);
    void UpdateBoxDecorations(const std::vector<StateSync::Box>& boxes);
    void UpdateUserName(const std::string& name);
    void UpdateUserAffiliation(const std::string& affiliation);
    void UpdateWhiteboardStrokes(const StateSync::WhiteboardStroke& stroke);
    void UpdateAngleMeasurements(const std::vector<StateSync::AngleAnchor>& angles);
    void UpdateLengthMeasurements(const std::vector<std::vector<StateSync::Anchor>>& lengths);
    void UpdateRoiMask(const StateSync::MaskStroke& stroke);
    void UpdateMultiTrackingSeries(const std::map<int, StateSync::OnionPointSeries>& series);
    // `asFirstSlot`: both records name slot 0 whatever the user's slot.
    void UpdateUserAvatarInfo(const std::string& url, unsigned char version, bool asFirstSlot = false);
    void UpdateDrawingPoints(const StateSync::DrawingNode& node);
    // The freehand nodes of states this frame replaced before anyone read them, oldest first,
    // as (slot, node): the shared state keeps only each slot's newest node, so a frame that
    // takes several states would otherwise lose the ones between. Emptied as a frame drains.
    const std::vector<std::pair<int32_t, StateSync::DrawingNode>>& GetUnreadDrawingNodes() const {
        return m_unreadDrawingNodes;
    }
    // Offline the state shares the handle; recording stores the name with an empty image;
    // otherwise the record goes over the TCP link in chunks of at most 32768 bytes.
    void UpdateSupplementalImage(const std::string& name, KZ::FileHandle image);
    // Spin parameters of the local state only; never sent.
    void UpdateRotationCount(int count);
    void UpdateRotationDirection(const glm::vec3& direction);
    void UpdateRotationPoint(const glm::vec3& point);

private:
    struct ReceivedState {
        int32_t number = 0;
        StateSync::WorldState state;
    };
    void ReceiveDiscoveryReply(const Network::Packet& packet);
    // False when the datagram must not be acknowledged (an incomplete group, an unknown base
    // or anything that does not parse).
    bool ReceiveWorldState(const Network::Packet& packet, const UDPPacketHeader& header);
    bool ApplyWorldState(const uint8_t* bytes, size_t size, int32_t number);
    void InstallReceived();
    // Appends strokes of states replaced in this frame before the frame read them.
    void KeepUnreadStrokes(const std::vector<StateSync::WhiteboardStroke>& unread,
                           const std::vector<StateSync::MaskStroke>& unreadMasks);
    // Keeps the freehand nodes of the state about to be replaced (each slot's node once).
    void KeepUnreadDrawingNodes();
    void ReceiveUpdateRecords(const Network::Packet& packet, const UDPPacketHeader& header);
    void ApplyRecords(const uint8_t* bytes, size_t size, bool all);
    void DrainPacketManagers();
    void SendToServer();
    void SendProfile();
    void AgeAwaitingDatagrams();
    void ReapplyUnacknowledged();
    void SendSupplementalImage(const std::string& name, const KZ::FileHandle& image);
    double Now() const { return m_clock ? m_clock() : 0.0; }

    // N: nothing while a narration plays. C: while a narration plays, only connected or
    // paused.
    enum class Gate { N, C, None };
    // Where an offline or paused value lands: nowhere, the entry of slot 0 (every global
    // value too), or the entry of the user's own slot.
    enum class Local { None, FirstSlot, OwnSlot };
    bool Passes(Gate gate) const;
    bool WritesLocally() const;
    bool Sends() const { return m_state == Idle || m_state == Connected || m_state == Recording; }
    // Applies one record to the local state through its processor.
    template <typename... Values>
    void ApplyLocally(StateSync::IStateProcessor::Types type, bool slotted, int32_t slot, const Values&... values);
    // The record for the local state and, unless offline or paused, for the frame's records.
    // `slotted`: the record carries the sender's slot.
    template <typename... Values>
    void Set(Gate gate, Local local, StateSync::IStateProcessor::Types type, bool slotted, const Values&... values);
    template <typename... Values>
    void Send(StateSync::IStateProcessor::Types type, bool slotted, int32_t slot, const Values&... values);
    // Appends one whole record: to the pending datagram when it fits one, else in fragments.
    void QueueRecord(StateSync::IStateProcessor::Types type, const KZ::FileHandle& record);
    void WriteRecordEntry(const uint8_t* bytes, size_t size);
    void RecordQueuedDatagrams();
    void WriteOwnList(int section, const std::string& text);

    StateSync::WorldState* m_worldState;
    std::shared_ptr<Network::UDPPacketManager> m_udp;
    std::shared_ptr<Network::TCPPacketManager> m_tcp;
    State m_state = Offline;
    Clock m_clock;
    double m_lastContact = 0.0;
    // A state was installed in this frame already: the next one carries its unread strokes.
    bool m_installedThisFrame = false;
    std::vector<std::pair<int32_t, StateSync::DrawingNode>> m_unreadDrawingNodes;
    std::map<uint32_t, ServerInfo> m_localServers;
    ServerInfo m_server;
    // Sent datagrams the server has not acknowledged yet, oldest first.
    std::deque<Network::Packet> m_awaiting;
    // States replaced by newer ones: bases of later deltas, oldest first.
    std::deque<ReceivedState> m_history;
    StateSync::WorldState m_lastReceived;
    int32_t m_currentWorldState = 0;
    std::vector<uint8_t> m_mergeBuffer;
    WorldStateFragments m_worldStateFragments;
    Datagram::RecordFragments m_updateFragments{true};
    Network::StreamAssembler m_tcpAssembly;
    bool m_narrationPlaying = false;
    double m_time = 0.0;
    int32_t m_userId = -1;
    uint32_t m_clientSlots = 0;
    bool m_muted = false;
    bool m_showTCPWarning = false;
    std::pair<bool, bool> m_menusDirty{false, false};
    KZ::FileHandle m_recordFile;
    std::set<std::string> m_recordedProjects;
    Network::Settings m_network = Network::Settings::FromEnvironment();
    // Every datagram is built here; the pending update datagram is a view over it.
    std::vector<uint8_t> m_buildBuffer = std::vector<uint8_t>(Datagram::k_size);
    KZ::FileHandle m_pendingDatagram;
    // Datagrams of this frame: recorded by Update, dropped while idle.
    std::deque<Network::Packet> m_sendQueue;
    std::array<uint32_t, k_countedFields> m_sentRecords{};
    uint32_t m_outgoingSequence = 0;
    Datagram::AckWindow m_acks;
    // The record of a change applied locally, reused from frame to frame; a change applied
    // while another is being processed gets a file of its own.
    std::shared_ptr<KZ::MemoryFileAppenable> m_localRecord;
    KZ::FileHandle m_localHandle;
    bool m_localRecordInUse = false;
};
