/*
 * Fills the launch-link handler's table of functions with lambdas over the session objects. Each
 * lambda either calls a static function or captures the one object it needs and tests it before
 * use, so a missing object gives a neutral answer or no action. DDEHandler::Join is the main user
 * of the table: it reads the states first and then gives the orders.
 */
#include "application/services/host/coreddeservices.h"

#include "audio/audiorecorder.h"
#include "application/core/core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "statesync/istateprocessor.h"

DDEHandler::Services MakeDDEServices(Core& core) {
    // The lambdas outlive this local, so each copies a single member out of it instead of
    // referring to it.
    const SessionObjects objects = core.Objects();
    DDEHandler::Services services;
    services.findPrivateRoom = [](const std::string& code) { return ServerSecretaryRelay::StartFindPrivateRoom(code); };
    services.processorHash = [] { return StateSync::StateProcessorRegister::GetProcessorHash(); };
    services.narrationState = [narrationPlayer = objects.narrationPlayer] {
        NarrationPlayer* player = narrationPlayer;
        // 0 is neither recording (1) nor playing (2), so without a player Join stops nothing.
        return player ? player->GetState() : 0;
    };
    services.stopNarrationPlaying = [narrationPlayer = objects.narrationPlayer] {
        if (NarrationPlayer* player = narrationPlayer) player->StopPlaying();
    };
    services.stopNarrationRecording = [narrationPlayer = objects.narrationPlayer] {
        if (NarrationPlayer* player = narrationPlayer) player->StopRecording();
    };
    services.audioRecording = [audioRecorder = objects.audioRecorder] {
        AudioRecorder* recorder = audioRecorder;
        return recorder && recorder->IsRecording();
    };
    services.stopAudioRecording = [audioRecorder = objects.audioRecorder] {
        if (AudioRecorder* recorder = audioRecorder) recorder->StopRecording();
    };
    services.clientState = [multiplayerClient = objects.multiplayerClient] {
        MultiplayerClient* client = multiplayerClient;
        // Not 0, which means offline and would let a join go on: at -1 Join returns before it
        // reaches clientInit.
        return client ? client->GetState() : -1;
    };
    services.clientInit = [multiplayerClient = objects.multiplayerClient] {
        if (MultiplayerClient* client = multiplayerClient) client->Init();
    };
    // Join passes the room it has looked up and an empty code.
    services.clientConnect = [multiplayerClient = objects.multiplayerClient](const ServerInfo& server, const std::string& code) {
        if (MultiplayerClient* client = multiplayerClient) client->Connect(server, code);
    };
    services.clientDisconnect = [multiplayerClient = objects.multiplayerClient] {
        if (MultiplayerClient* client = multiplayerClient) client->Disconnect();
    };
    services.clientDeinit = [multiplayerClient = objects.multiplayerClient] {
        if (MultiplayerClient* client = multiplayerClient) client->Deinit();
    };
    return services;
}
