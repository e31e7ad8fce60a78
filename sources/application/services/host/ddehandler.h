#pragma once
// Launch requests handed to the running engine by other programs of this user: the access
// code of a private room, which the engine joins, and a link of the data-sharing service,
// which the engine hands to its host. The link server only records what arrives; the frame
// acts on it. Frame thread only.
#include <functional>
#include <memory>
#include <string>

#include "multiplayer/serversecretaryrelay.h"
#include "platform/ddelink.h"

class CSharpCallback;

class DDEHandler {
public:
    // What acting on a request reaches of the session.
    struct Services {
        // Starts asking the room service for the private room of an access code ("DNE" when
        // unknown) and returns at once.
        std::function<std::shared_ptr<const ServerSecretaryRelay::PendingRoom>(const std::string& code)>
            findPrivateRoom;
        std::function<std::string()> processorHash;
        // 1 recording, 2 playing.
        std::function<int()> narrationState;
        std::function<void()> stopNarrationPlaying;
        std::function<void()> stopNarrationRecording;
        std::function<bool()> audioRecording;
        std::function<void()> stopAudioRecording;
        // The multiplayer client: 0 offline, 2 connected.
        std::function<int()> clientState;
        std::function<void()> clientInit;
        std::function<void(const ServerInfo&, const std::string&)> clientConnect;
        std::function<void()> clientDisconnect;
        std::function<void()> clientDeinit;
    };

    static constexpr const char* k_serviceName = "Qvistor";
    static constexpr const char* k_topicName = "Qvistor_DDE";

    explicit DDEHandler(Services services);
    ~DDEHandler() = default;
    DDEHandler(const DDEHandler&) = delete;
    DDEHandler& operator=(const DDEHandler&) = delete;

    // Starts serving the link; failures are shown and the engine goes on without it.
    static bool Init();
    static void Free();
    // Delivers what arrived since the last frame to DdeCallback (the message loop's part).
    static void ProcessMessages();

    void CheckForPrivateServerLaunch();
    void CheckForVaultraLaunch();
    void SetVaultraLinkCallback(CSharpCallback* callback) { m_vaultraLinkCallback = callback; }
    void SetVaultraCheckEnabled(bool enabled) { m_vaultraCheckEnabled = enabled; }
    // True while a room lookup runs.
    bool IsLookingUpRoom() const { return m_lookup != nullptr; }

    static Platform::Dde::HDDEDATA DdeCallback(unsigned type, unsigned format, Platform::Dde::HCONV conversation,
                                               Platform::Dde::HSZ topic, Platform::Dde::HSZ service,
                                               Platform::Dde::HDDEDATA data, uintptr_t data1, uintptr_t data2);
    // What the callback does with execute data: at most 255 bytes, split at every colon.
    static void AcceptExecuteText(const char* bytes, size_t size);
    // The waiting slots, for the host and tests.
    static bool IsAccessCodePending();
    static std::string GetPendingAccessCode();
    static bool IsVaultraLinkPending();
    static std::string GetPendingVaultraLink();
    // Empties both slots (a new session starts clean).
    static void ClearPending();

private:
    void Join(const std::string& code, const ServerInfo& server);

    Services m_services;
    CSharpCallback* m_vaultraLinkCallback = nullptr;
    bool m_vaultraCheckEnabled = false;
    // The room lookup of the code taken last; the frame goes on while it runs.
    std::shared_ptr<const ServerSecretaryRelay::PendingRoom> m_lookup;
    std::string m_lookupCode;
};
