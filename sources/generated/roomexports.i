// Rooms as the host drives them: the multiplayer client with its update setters, the local
// room server with its client records, the room web service, private-room records and the
// datagram layout (headers, protocol id, largest datagram, dotted addresses).
%include <stdint.i>

%{
#include <set>
#include "bindings/roomexports.h"
#include "voxels/raster.h"
#include "multiplayer/datagram.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/privateroominfo.h"
#include "multiplayer/serversecretaryrelay.h"
#include "multiplayer/urltext.h"
#include "network/packet.h"
%}

%feature("novaluewrapper") std::pair< bool, bool >;
%feature("novaluewrapper") UDPPacketHeader;
%feature("novaluewrapper") ServerInfo;

// ---- the client ---------------------------------------------------------------------------
class MultiplayerClient {
public:
    MultiplayerClient(StateSync::WorldState* worldState);
    virtual ~MultiplayerClient();
    virtual void Update(float dt);
    void Init();
    void Connect(ServerInfo server, const std::string& accessCode);
    void Disconnect();
    void Deinit();
    void DiscoverLocalServers();
    std::vector< ServerInfo > GetLocalServerList() const;
    void Pause();
    virtual void Unpause();
    void Record(KZ::FileHandle file);
    int GetState() const;
    bool IsActiveState() const;
    int GetUserId() const;
    uint32_t GetClientSlots() const;
    double GetTime() const;
    bool GetIsMuted() const;
    void SetIsMuted(bool muted);
    bool GetShowTCPWarning() const;
    void SetShowTCPWarning(bool show);
    std::pair< bool, bool > GetAreMenusDirty() const;
    void SetAreMenusDirty(const std::pair< bool,bool >& dirty);
    void SetIsNarrationPlaying(bool playing);
    void PushUpdatePacket(Network::Packet& packet);
    void WritePendingPacketFragments(KZ::FileHandle& file, bool recordOnly);

    void UpdateProjectTransform(const glm::mat4& transform);
    void UpdateAttachedProjectTransform(const glm::mat4& transform);
    void UpdateCutplanes(std::vector< glm::vec4 >& planes);
    void UpdateHeadTransform(const glm::mat4& transform);
    void UpdateHandleTransforms(const glm::mat4& first, const glm::mat4& second);
    void UpdateShaderVariant(int variant);
    void UpdateAttachedShaderVariant(int variant);
    void UpdateShaderRenderID(int renderId);
    void UpdateAttachedShaderRenderID(int renderId);
    void UpdateColorMatrix(const glm::ivec4& colorIds);
    void UpdateAttachedColorMatrix(const glm::ivec4& colorIds);
    void UpdateColorPalette(int palette);
    void UpdateAttachedColorPalette(int palette);
    void UpdateCountingPointUniqueID(int id);
    void UpdateROI(const std::pair< glm::vec3,glm::vec3 >& box, bool locked, bool overlap);
    void UpdateMeshTransform(const glm::mat4& transform);
    void UpdateAttachedMeshTransform(const glm::mat4& transform);
    void UpdateUserColor(int argb);
    void UpdateShouldClearWhiteboard(bool clear);
    void UpdateAreMenusOpen(unsigned int mask, bool open);
    void UpdateSurfaceGlobalOpacity(float opacity);
    void UpdateAvatarEmotion(unsigned char emotion);
    void UpdateConfetti(const std::pair< double,bool >& confetti);
    void UpdateIsRoomOn(bool on);
    void UpdateSkyboxID(int id);
    void UpdateNarrationState(unsigned char state);
    void UpdateIsMuted();
    void UpdatePartyMode(double time);
    void UpdateNarrationMenuState(unsigned short state);
    void UpdateNarrationMenuTransform(const glm::mat4& transform);
    void UpdateNarrationViewerPosition(const glm::vec3& position);
    void UpdateNarrationViewerLookDirection(const glm::vec3& direction);
    void UpdateRoomBrightnessValue(const float& brightness);
    void UpdateAutoBrightness(const bool& automatic);
    void UpdateMVDTransform(const glm::mat4& transform);
    void UpdateMVDAxisIndex(const glm::ivec4& axes);
    void UpdateAreLeftRadialMenusOpen(const bool& open);
    void UpdateAreRightRadialMenusOpen(const bool& open);
    void UpdateCutMeshes(bool cut);
    void UpdateMeshCutDistance(float distance);
    void UpdateTimepointID(unsigned int timepoint);
    void UpdateAttachedTimepointID(unsigned int timepoint);
    void UpdateIsMoviePlaying(bool playing);
    void UpdateIsAttachedMoviePlaying(bool playing);
    void UpdateFrameHz(unsigned char rateIndex);
    void UpdateAttachedFrameHz(unsigned char rateIndex);
    void UpdateMultiTrackingHash(const std::string& hash);
    void UpdateConferenceTableID(unsigned char id);
    void UpdateChairCount(unsigned char count);
    void UpdateRayCasterTransform(const glm::mat4& transform);
    void UpdateIsRayCasterSaved(bool saved);
    void UpdateDroneCameraTransform(const glm::mat4& transform);
    void UpdateMVDSource(unsigned char source);
    void UpdateShowHideMasks(int showing);
    void UpdateRightRadialSelection(unsigned char selection);
    void UpdateLeftRadialSelection(unsigned char selection);
    void UpdateIsMirrorModeEnabled(bool enabled);
    void UpdateSpinData(bool spin);
    // The samples stay the host's; the count is the byte length the engine's audio scene
    // passes (2708 for one block of 1354 samples).
    virtual void UpdateAudioBuffer(const short* samples, size_t byteLength, double time);
    void UpdateOpenedProject(const std::string& name);
    void UpdateAttachedProject(const std::string& name);
    void UpdateShaderUniforms(const std::string& json);
    void UpdateAttachedShaderUniforms(const std::string& json);
    void UpdateToolNames(const std::string& first, const std::string& second);
    void UpdateUserGeometry(const std::string& text);
    void UpdateCountingPoints(const std::vector< StateSync::ColorPoint >& points);
    void UpdateCountingPointColorMap(const std::map< int,int >& colors);
    void UpdateArrowDecorations(const std::vector< StateSync::Arrow >& arrows);
    void UpdateBoxDecorations(const std::vector< StateSync::Box >& boxes);
    void UpdateUserName(const std::string& name);
    void UpdateUserAffiliation(const std::string& affiliation);
    void UpdateWhiteboardStrokes(const StateSync::WhiteboardStroke& stroke);
    void UpdateAngleMeasurements(const std::vector< StateSync::AngleAnchor >& angles);
    void UpdateLengthMeasurements(const std::vector< std::vector< StateSync::Anchor > >& lengths);
    void UpdateSurfaceTagOpacities(const std::map< std::string,float >& opacities);
    void UpdateRoiMask(const StateSync::MaskStroke& stroke);
    void UpdateTransferFunctionColors(const std::vector< std::pair< float,glm::vec3 > >& stops);
    void UpdateTransferFunctionOpacity(const std::vector< std::pair< float,float > >& stops);
    void UpdateMeshTransforms(const std::string& mesh, const glm::mat4& transform);
    void UpdateRasterPalette(Raster palette);
    void UpdateAttachedRasterPalette(Raster palette);
    void UpdateNewColorPalette(std::string& name);
    void UpdateNewAttachedColorPalette(std::string& name);
    void UpdateMultiTrackingSeries(const std::map< int,StateSync::OnionPointSeries >& series);
    void UpdateUserAvatarInfo(const std::string& url, unsigned char version, bool asFirstSlot);
    void UpdateDrawingPoints(const StateSync::DrawingNode& node);
    void UpdateSupplementalImage(const std::string& name, KZ::FileHandle image);
    void UpdateRotationCount(int count);
    void UpdateRotationDirection(const glm::vec3& direction);
    void UpdateRotationPoint(const glm::vec3& point);
};

// The short forms pass false. The recorded projects' names come as a new set (no host class).
%newobject MultiplayerClient::GetRecordedProjects;
%extend MultiplayerClient {
    std::set< std::string >* GetRecordedProjects() const {
        return new std::set< std::string >($self->GetRecordedProjects());
    }
    void WritePendingPacketFragments(KZ::FileHandle& file) { $self->WritePendingPacketFragments(file, false); }
    void UpdateUserAvatarInfo(const std::string& url, unsigned char version) {
        $self->UpdateUserAvatarInfo(url, version, false);
    }
}

// ---- the local room server ------------------------------------------------------------------
class MultiplayerServer {
public:
    MultiplayerServer();
    ~MultiplayerServer();
    // False (nothing started) when the room's UDP port cannot be bound.
    bool Run();
    bool Run(const std::string& name);
    void Stop();
    bool IsRunning() const;
    std::string GetServerName() const;
    std::string GetAccessCode() const;
    void SetAccessCode(const std::string& code);
    void SetUpdateSecretary(bool update);
    // The host's columns of a connected client.
    struct ClientInfo {
        uint32_t ip;
        int32_t port;
        int32_t loss;
        std::string name;
    };
};

%extend MultiplayerServer {
    // One list for the whole process, refilled by each call (bindings/roomexports.h).
    std::vector< MultiplayerServer::ClientInfo >* GetClientInfo() { return QvBindings::RefillClientInfo(*$self); }
}

// ---- the room web service -------------------------------------------------------------------
class ServerSecretaryRelay {
public:
    ServerSecretaryRelay();
    static std::vector< ServerInfo > GetServerInfos();
    static ServerInfo FindPrivateRoom(const std::string& accessCode);
    static bool DeleteScheduledRoom(const std::string& accessCode);
    static bool checkValidRoomHash(const std::string& hash);
    static void DeleteTokenPath();
    std::string GetAccessCode() const;
    std::vector< PrivateRoomInfo > GetPrivateRooms() const;
    bool SchedulePrivateInstance(const PrivateRoomInfo& room) const;
};

struct PrivateRoomInfo {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    // Whole units at the boundary; the engine keeps a fraction it computed itself.
    int duration;
    std::string accessCode;
};

%template(RoomInfoList) std::vector< PrivateRoomInfo >;

// ---- datagrams ------------------------------------------------------------------------------
struct UDPPacketHeader {
    uint32_t sequence;
    uint32_t ack;
    uint32_t ackBitfield;
    uint8_t type;
    uint8_t retries;
    uint64_t time;
    uint32_t clientSlots;
    uint16_t groupID;
    uint16_t groupSize;
};
// A header the host makes is all zeros.
%extend UDPPacketHeader {
    UDPPacketHeader() { return new UDPPacketHeader(QvBindings::ZeroedHeader()); }
}

struct TCPPacketHeader {
    uint64_t dataSize;
};

%immutable s_maxPacketSize;
extern const uint32_t s_maxPacketSize;

%rename(ConstructPacketBody) QvBindings::ConstructPacketBodyForHost;
%rename(qv_protocol_id_get) QvBindings::GetProtocolId;
%rename(qv_protocol_id_set) QvBindings::SetProtocolId;
%newobject QvBindings::ConstructPacketBodyForHost;
namespace QvBindings {
KZ::FileHandle* ConstructPacketBodyForHost(std::vector< char >& buffer, UDPPacketHeader header);
std::string GetProtocolId();
void SetProtocolId(const char* id);
}

std::string ip2str(uint32_t address);
uint32_t str2ip(std::string& text);
