#include "application/services/host/coreddeservices.h"

#include "audio/audiorecorder.h"
#include "application/core/core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "statesync/istateprocessor.h"

DDEHandler::Services MakeDDEServices(Core& core) {
    DDEHandler::Services services;
    services.findPrivateRoom = [](const std::string& code) { return ServerSecretaryRelay::StartFindPrivateRoom(code); };
    services.processorHash = [] { return StateSync::StateProcessorRegister::GetProcessorHash(); };
    services.narrationState = [&core] {
        NarrationPlayer* player = core.GetNarrationPlayer();
        return player ? player->GetState() : 0;
    };
    services.stopNarrationPlaying = [&core] {
        if (NarrationPlayer* player = core.GetNarrationPlayer()) player->StopPlaying();
    };
    services.stopNarrationRecording = [&core] {
        if (NarrationPlayer* player = core.GetNarrationPlayer()) player->StopRecording();
    };
    services.audioRecording = [&core] {
        AudioRecorder* recorder = core.GetAudioRecorder();
        return recorder && recorder->IsRecording();
    };
    services.stopAudioRecording = [&core] {
        if (AudioRecorder* recorder = core.GetAudioRecorder()) recorder->StopRecording();
    };
    services.clientState = [&core] {
        MultiplayerClient* client = core.GetMultiplayerClient();
        return client ? client->GetState() : -1;
    };
    services.clientInit = [&core] {
        if (MultiplayerClient* client = core.GetMultiplayerClient()) client->Init();
    };
    services.clientConnect = [&core](const ServerInfo& server, const std::string& code) {
        if (MultiplayerClient* client = core.GetMultiplayerClient()) client->Connect(server, code);
    };
    services.clientDisconnect = [&core] {
        if (MultiplayerClient* client = core.GetMultiplayerClient()) client->Disconnect();
    };
    services.clientDeinit = [&core] {
        if (MultiplayerClient* client = core.GetMultiplayerClient()) client->Deinit();
    };
    return services;
}
