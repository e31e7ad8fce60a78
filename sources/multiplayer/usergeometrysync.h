#pragma once
// Lets the other users of a room see the geometry the local tools draw, and draws theirs.
// While the tools feed the renderer, every shared run is also written into a compact text
// ("x,y,z,size,r,g,b,a;" records with three decimals, then the run's tag "l:", "p:", "c:" or
// "s:"); once per frame the text goes into the local user's entry of the shared state, and
// the texts of the other users are replayed into the local renderer.
// Every End operation must run before the renderer's own End call consumes the run.
// One without a renderer collects only tags: callers that share nothing use it.
// Frame thread only.
#include <bitset>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "geometryrenderer/linerunsync.h"

class GeometryRenderer;
class MultiplayerClient;
namespace StateSync {
class WorldState;
}

class UserGeometrySync : public LineRunSync {
public:
    // What the synchroniser reaches of the session; members may stay empty (nothing is
    // sent or replayed then).
    struct Services {
        MultiplayerClient* client = nullptr;
        const StateSync::WorldState* worldState = nullptr;
        // 0 idle, 1 recording, 2 playing, 3 paused, 4 waiting.
        std::function<int()> narrationState;
    };

    // A text longer than this is neither sent whole nor replayed: about 24,000 vertices.
    static constexpr size_t k_maxTextBytes = size_t(1) << 20;

    UserGeometrySync() = default;
    // `coreRenderer`: the session's geometry renderer, whose pending runs are copied and into
    // which the other users' runs are replayed.
    explicit UserGeometrySync(GeometryRenderer* coreRenderer) : m_renderer(coreRenderer) {}
    void SetServices(Services services) { m_services = std::move(services); }

    // Each appends the renderer's pending vertices, then the run's tag and ":".
    void EndLines() override;
    void EndPoints();
    void EndCylinders() override;
    void EndSpheres() override;
    // The renderer's current run as records; its lists stay as they are.
    void AppendPendingVertices();

    // Hands this frame's text to the client while it is connected or recording (an empty
    // text too: the others stop drawing what this user no longer draws); empties it always.
    void SendGeometry();
    // Replays the texts of the other occupied slots (and of slot 0 while a narration plays)
    // while connected, paused or narrating.
    void DrawRemoteGeometry();
    // One user's text into the renderer. A record that does not hold eight numbers is logged
    // and skipped; a text above k_maxTextBytes is refused whole.
    void ParseUserGeometry(const std::string& text);

    const std::string& GetOutgoingText() const { return m_text; }
    void ClearOutgoingText() { m_text.clear(); }

private:
    void AppendRun(char tag);

    GeometryRenderer* m_renderer = nullptr;
    Services m_services;
    std::string m_text;
    // Texts already reported as too long, so that a peer's oversized text is logged once.
    std::bitset<32> m_reportedTooLong;
};
