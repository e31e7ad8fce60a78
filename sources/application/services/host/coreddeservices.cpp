#include "application/services/host/coreddeservices.h"

#include "audio/audiorecorder.h"
#include "application/core/core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "statesync/istateprocessor.h"

DDEHandler::Services MakeDDEServices(Core& core) {
    const SessionObjects& live = core.Live();
    DDEHandler::Services services;
    services.findPrivateRoom = [](const std::string& code) { return ServerSecretaryRelay::StartFindPrivateRoom(code); };
    services.processorHash = [] { return StateSync::StateProcessorRegister::GetProcessorHash(); };
    services.narrationState = [&live] {
        NarrationPlayer* player = live.narrationPlayer;
        return player ? player->GetState() : 0;
    };
    services.stopNarrationPlaying = [&live] {
        if (NarrationPlayer* player = live.narrationPlayer) player->StopPlaying();
    };
    services.stopNarrationRecording = [&live] {
        if (NarrationPlayer* player = live.narrationPlayer) player->StopRecording();
    };
    services.audioRecording = [&live] {
        AudioRecorder* recorder = live.audioRecorder;
        return recorder && recorder->IsRecording();
    };
    services.stopAudioRecording = [&live] {
        if (AudioRecorder* recorder = live.audioRecorder) recorder->StopRecording();
    };
    services.clientState = [&live] {
        MultiplayerClient* client = live.multiplayerClient;
        return client ? client->GetState() : -1;
    };
    services.clientInit = [&live] {
        if (MultiplayerClient* client = live.multiplayerClient) client->Init();
    };
    services.clientConnect = [&live](const ServerInfo& server, const std::string& code) {
        if (MultiplayerClient* client = live.multiplayerClient) client->Connect(server, code);
    };
    services.clientDisconnect = [&live] {
        if (MultiplayerClient* client = live.multiplayerClient) client->Disconnect();
    };
    services.clientDeinit = [&live] {
        if (MultiplayerClient* client = live.multiplayerClient) client->Deinit();
    };
    return services;
}
