#pragma once
// A session with a world state and an offline client, as a user working alone has.
#include "multiplayer/multiplayerclient.h"
#include "projects/projectsession.h"
#include "statesync/worldstate.h"

namespace QvTest {

class SharingSession : public EmptyProjectSession {
public:
    SharingSession() : m_client(&m_world) { m_world.Reset(); }
    StateSync::WorldState* GetWorldState() override { return &m_world; }
    MultiplayerClient* GetMultiplayerClient() override { return &m_client; }

    StateSync::WorldState m_world;
    MultiplayerClient m_client;
};

}  // namespace QvTest
