/*
 * Carries user-drawn geometry between peers as text. On the sending side each End call appends the
 * renderer's pending vertices and a one-letter tag to `m_text`, and SendGeometry hands the text to
 * the client and empties it. On the receiving side DrawRemoteGeometry reads one text per user slot
 * from the world state and ParseUserGeometry replays it into the renderer. Writer and parser must
 * agree on the format: eight comma-separated numbers and ";" per vertex, then the tag and ":" to
 * close a run.
 */
#include "multiplayer/usergeometrysync.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"

namespace {

// Written with to_chars, which ignores the process locale: a decimal comma would split a
// record into nine parts at every peer.
void AppendFixed3(std::string& text, float value) {
    // The largest float has 39 digits before the point; with sign, point and three decimals that
    // is 44 characters, so to_chars cannot run out of room.
    char number[64];
    const std::to_chars_result r = std::to_chars(number, number + sizeof(number), static_cast<double>(value),
                                                 std::chars_format::fixed, 3);
    text.append(number, r.ptr);
}

void AppendInt(std::string& text, int value) {
    char number[16];
    const std::to_chars_result r = std::to_chars(number, number + sizeof(number), value);
    text.append(number, r.ptr);
}

// Leading blanks skipped and the number read as far as it goes, as the standard string
// conversions do, but without the locale and without exceptions: false when no number starts
// there or it does not fit.
std::string_view SkipToNumber(std::string_view part) {
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r'))) ++i;
    part.remove_prefix(i);
    // from_chars does not accept a leading "+", so it is dropped here. In "+-5" it is kept, so
    // that the text fails to parse instead of reading as -5.
    if (part.size() > 1 && part[0] == '+' && part[1] != '-') part.remove_prefix(1);
    return part;
}

// Text after the number is ignored, so "1.5x" reads as 1.5. from_chars also accepts "inf" and
// "nan", hence the finite test, which runs last because `value` is not set when the conversion
// fails.
bool ReadFloat(std::string_view part, float& value) {
    part = SkipToNumber(part);
    const std::from_chars_result r = std::from_chars(part.data(), part.data() + part.size(), value);
    return r.ec == std::errc() && r.ptr != part.data() && std::isfinite(value);
}

bool ReadInt(std::string_view part, int& value) {
    part = SkipToNumber(part);
    const std::from_chars_result r = std::from_chars(part.data(), part.data() + part.size(), value);
    return r.ec == std::errc() && r.ptr != part.data();
}

// Splits at every `separator`, keeping empty pieces.
template <typename Each>
void Split(std::string_view text, char separator, Each&& each) {
    // The flag passed to `each` marks the piece after the last separator: "a;b;" gives "a", "b"
    // and then "" as the last. Empty text still gives one call, with an empty last piece.
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(separator, begin);
        if (end == std::string_view::npos) {
            each(text.substr(begin), true);
            return;
        }
        each(text.substr(begin, end - begin), false);
        begin = end + 1;
    }
}

void ReportBadVertex() {
    Print(LogError, "Bad vertex while parsing user geometry string.");
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
}

}  // namespace

void UserGeometrySync::AppendPendingVertices() {
    if (!m_renderer) return;
    const std::vector<GeometryVertex>& vertices = m_renderer->GetVertices();
    for (size_t i = static_cast<size_t>(m_renderer->GetPendingStart()); i < vertices.size(); ++i) {
        const GeometryVertex& v = vertices[i];
        // A vertex that is not finite, or one that would take the text past its cap, stays
        // local: the peers could not read it.
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z) ||
            !std::isfinite(v.size))
            continue;
        // Remembers where this record starts, so that it can be taken back whole if it turns out
        // too long.
        const size_t before = m_text.size();
        AppendFixed3(m_text, v.position.x);
        m_text.push_back(',');
        AppendFixed3(m_text, v.position.y);
        m_text.push_back(',');
        AppendFixed3(m_text, v.position.z);
        m_text.push_back(',');
        AppendFixed3(m_text, v.size);
        for (int c = 0; c < 4; ++c) {
            m_text.push_back(',');
            AppendInt(m_text, v.color[c]);
        }
        m_text.push_back(';');
        // The 2 keeps room for the tag and ":" that close the run. The loop goes on after a record
        // is taken back, since a later one with fewer digits may still fit.
        if (m_text.size() + 2 > k_maxTextBytes) m_text.resize(before);
    }
}

// A vertex kept by the call above left two bytes free, so the early return is reached only when
// this run added no vertices; no records are left behind without a tag. One vertex and its tag
// read like "1.000,2.000,3.000,0.500,255,0,0,255;l:".
void UserGeometrySync::AppendRun(char tag) {
    AppendPendingVertices();
    if (m_text.size() + 2 > k_maxTextBytes) return;
    m_text.push_back(tag);
    m_text.push_back(':');
}

// These four letters are the ones ParseUserGeometry looks for; a change here has to be made there
// too, and peers must agree on it.
void UserGeometrySync::EndLines() { AppendRun('l'); }
void UserGeometrySync::EndPoints() { AppendRun('p'); }
void UserGeometrySync::EndCylinders() { AppendRun('c'); }
void UserGeometrySync::EndSpheres() { AppendRun('s'); }

void UserGeometrySync::SendGeometry() {
    if (m_services.client && m_services.client->IsActiveState()) m_services.client->UpdateUserGeometry(m_text);
    // Cleared even when nothing was sent, so geometry drawn while the client is inactive does not
    // pile up and go out later.
    m_text.clear();
}

void UserGeometrySync::DrawRemoteGeometry() {
    const MultiplayerClient* client = m_services.client;
    const StateSync::WorldState* state = m_services.worldState;
    if (!client || !state || !m_renderer) return;
    const int narration = m_services.narrationState ? m_services.narrationState() : 0;
    // In these two states the replay goes on whatever the connection state is, and slot 0 is drawn
    // even if it is unoccupied or the user's own.
    const bool narrating = narration == 2 || narration == 3;
    const int clientState = client->GetState();
    if (clientState != MultiplayerClient::Connected && clientState != MultiplayerClient::Paused && !narrating) return;
    const int userId = client->GetUserId();
    std::vector<std::string> texts;
    if (!state->GetSections().Read(StateSync::Section::UserGeometry, texts)) return;
    const uint32_t occupied = client->GetClientSlots();
    // `occupied` has one bit per slot in 32 bits, and shifting 1u by 32 or more would be
    // undefined.
    const int count = texts.size() < 32 ? static_cast<int>(texts.size()) : 32;
    for (int slot = 0; slot < count; ++slot) {
        // The user's own slot is normally left out. With user 1 and slots 0 to 2 occupied, slots 0
        // and 2 are replayed.
        const bool replay = (narrating && slot == 0) || (slot != userId && (occupied & (1u << slot)));
        if (!replay) continue;
        if (texts[size_t(slot)].size() > k_maxTextBytes) {
            // Warns once per slot while its text stays too long. The bit is reset when a text of
            // acceptable length is seen, so a later oversized one is reported again.
            if (!m_reportedTooLong.test(size_t(slot)))
                Print(LogWarning, "The geometry of user %d is too long to draw (%zu bytes).", slot,
                      texts[size_t(slot)].size());
            m_reportedTooLong.set(size_t(slot));
            continue;
        }
        m_reportedTooLong.reset(size_t(slot));
        ParseUserGeometry(texts[size_t(slot)]);
    }
}

// Cuts the text into runs at ":", then each run into fields at ";". The last field of a run is its
// tag and the others are vertices, so vertices reach the renderer before the call that ends their
// run. The empty piece after the final ":" matches no tag and does nothing.
void UserGeometrySync::ParseUserGeometry(const std::string& text) {
    if (!m_renderer || text.size() > k_maxTextBytes) return;
    GeometryRenderer& renderer = *m_renderer;
    Split(text, ':', [&renderer](std::string_view piece, bool) {
        bool reading = true;
        Split(piece, ';', [&renderer, &reading](std::string_view field, bool last) {
            // The tag is handled before `reading` is looked at, so a run cut short by a malformed
            // record is still closed and its earlier vertices do not run into the next one.
            if (last) {
                if (field == "l")
                    renderer.EndLineStrip();
                else if (field == "p")
                    renderer.EndPoints();
                else if (field == "c")
                    renderer.EndCylinderStrip();
                else if (field == "s")
                    renderer.EndSpheres();
                return;
            }
            if (!reading) return;
            std::string_view parts[8];
            int count = 0;
            Split(field, ',', [&parts, &count](std::string_view part, bool) {
                // Counting goes on past 8 while storing stops, so a record with nine parts is
                // recognised as wrong without writing beyond the array.
                if (count < 8) parts[count] = part;
                ++count;
            });
            if (count != 8) {
                ReportBadVertex();
                // A wrong number of parts ends the reading of vertices for this run only; the flag
                // starts afresh with the next one.
                reading = false;
                return;
            }
            float numbers[4];
            int colour[4];
            // Nothing is added until all eight values have been read, so a half-read record never
            // reaches the renderer. Both loops stop at the first failure.
            bool ok = true;
            for (int i = 0; i < 4 && ok; ++i) ok = ReadFloat(parts[i], numbers[i]);
            for (int i = 0; i < 4 && ok; ++i) ok = ReadInt(parts[4 + i], colour[i]);
            // A record that does not hold numbers is skipped alone; the run goes on.
            if (!ok) {
                ReportBadVertex();
                return;
            }
            renderer.AddVertex(glm::vec3(numbers[0], numbers[1], numbers[2]), numbers[3],
                               glm::ivec4(colour[0], colour[1], colour[2], colour[3]));
        });
    });
}
