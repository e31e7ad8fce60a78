/*
 * Turns pointer rays into screen hits, hits into GUI pointer events and whiteboard strokes, and
 * menu events into tab changes, channel choices and clears. While connected to a room, strokes and
 * clears are sent out and reach the canvas through the shared data that Update polls; otherwise
 * they go on the canvas at once. A changed canvas raises m_boardChanged, and Update then reads the
 * pixels back for the room's display. The service callbacks are optional and tested before each
 * use.
 */
#include "panels/tablet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>

#include "interactiveobject/interactiveobject.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "kzframework/kzvrworldtransform.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzscenenode.h"
#include "panels/glwhiteboardcanvas.h"
#include "panels/tablettexts.h"

namespace {

// GetText returns a reference, so its fallback needs an object that outlives the call.
const std::string k_empty;

}  // namespace

Tablet::Tablet(Services services) : m_services(std::move(services)), m_box(std::make_shared<InteractiveBox>()) {
    m_box->m_size = glm::vec3(k_width, k_thickness, k_depth);
    m_box->m_enabled = false;
    SelectTab("Histogram");
}

Tablet::~Tablet() {
    // The registry drops the box once nobody else holds it; until then it cannot be grabbed.
    m_box->m_enabled = false;
    // Init registers the bare this pointer, so it must be withdrawn before the object is gone.
    if (m_services.events) m_services.events->RemoveReceiver<KZ::BasicEvents::GUIAction>(this);
}

void Tablet::Init() {
    m_screen.Load(glm::ivec2(k_screenWidth, k_screenHeight), glm::ivec2(72, 72));
    if (m_services.events) {
        m_services.events->AddReceiver<KZ::BasicEvents::GUIAction>(this, 0xFF);
        m_screen.RegisterEvents(*m_services.events);
    }
    // The constructor chose a tab before the layout was loaded, so the page and its labels are
    // applied again.
    SelectTab(m_currentTab);
    m_modelRoot = PanelAssets::LoadModel(m_services.scene, "models/Tablet/Tablet.bdae");
    if (m_services.scene.objects) m_services.scene.objects->Add(m_box, PanelAssets::k_objectGroup);
    // The board is a texture painted by a compute pass; without a window there is none and
    // a caller may install its own.
    if (!m_canvas && m_services.scene.materials) {
        auto gpu = std::make_unique<GlWhiteboardCanvas>(glm::ivec2(k_boardWidth, k_boardHeight));
        // A canvas that is not ready is dropped, leaving m_canvas null, which switches off drawing
        // and readback.
        if (gpu->IsReady()) m_canvas = std::move(gpu);
    }
    // Only the GL canvas has a texture to show; this also covers one installed by a caller before
    // Init.
    if (const auto* gpu = dynamic_cast<const GlWhiteboardCanvas*>(m_canvas.get())) m_screen.SetBoardTexture(gpu->GetTexture());
}

// Recording (3) and paused (4) do not count as connected, so strokes in those states are painted
// locally.
bool Tablet::Connected() const { return m_services.multiplayerState && m_services.multiplayerState() == 2; }

void Tablet::SetTransform(const glm::mat4& m) { m_box->SetModelMatrix(m); }

glm::mat4 Tablet::GetTransform() const { return m_box->GetModelMatrix(); }

// Intersects the ray with the screen's plane and measures the hit from the screen's corner along
// the box's own axes. The matrix's translation is taken as a corner of the box, not its centre.
// Every miss returns the default hit with distance 0.
TabletHit Tablet::GetIntersection(const glm::vec3& origin, const glm::vec3& direction, int id) const {
    TabletHit hit;
    const glm::mat4 m = m_box->GetModelMatrix();
    const float s = m_box->GetScale();
    // The axes are normalised because the matrix may carry the scale, which is applied separately
    // through s.
    const glm::vec3 x = glm::normalize(glm::vec3(m[0])), z = glm::normalize(glm::vec3(m[2]));
    const glm::vec3 n = glm::normalize(glm::vec3(m[1]));
    const glm::vec3 corner = glm::vec3(m[3]) + x * (k_marginWidth * s) + z * (k_marginDepth * s);
    // At scale 1 the screen measures 0.415 by 0.3.
    const float w = s * (k_width - 2.0f * k_marginWidth), h = s * (k_depth - 2.0f * k_marginDepth);
    const glm::vec3 d = glm::normalize(direction);
    const float denom = glm::dot(d, n);
    // Only rays running along the normal count; parallel ones and those from the other side miss.
    // Written as a negation, the test also rejects NaN, for example from a zero direction.
    if (!(denom > 1e-5f)) return hit;
    const float t = glm::dot(corner - origin, n) / denom;
    if (!(t >= 0.0f)) return hit;
    const glm::vec3 q = origin + t * d;
    const float u = glm::dot(x, q - corner), v = glm::dot(z, q - corner);
    // The left margin takes the pointer a little beyond the screen, whatever the scale.
    if (!(u > -k_marginWidth * 0.5f && u < k_marginWidth * 0.5f + w && v > 0.0f && v < h)) return hit;
    hit.distance = t;
    // Maps u from 0..w and v from 0..h to -1..1. As the side margins are accepted, x can pass that
    // range slightly: at scale 1, u = 0.42 gives 2 * 0.42 / 0.415 - 1 = 1.024.
    hit.normalizedPosition = glm::vec2(2.0f * u / w - 1.0f, 2.0f * v / h - 1.0f);
    hit.view = k_view;
    hit.id = id;
    return hit;
}

TabletHit Tablet::GetIntersection(const KZ::VR::IController& controller, int id) const {
    const KZ::VRWorldTransform* world = m_services.scene.world;
    // Without a world transform the controller's pose is used as if it were already in the scene
    // frame.
    const glm::vec3 origin = world ? world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
    const glm::mat4 orientation = world ? world->TransformMatrix(controller.GetOrientation()) : controller.GetOrientation();
    return GetIntersection(origin, -glm::vec3(orientation[2]), id);
}

void Tablet::CursorDown(const TabletHit& hit) {
    if (hit.id != 0 && hit.id != 1) return;
    SendPointerButton(true, hit.id);
    // The latest press takes over the pen, even if the other hand was drawing.
    m_drawingController = hit.id;
}

// Any release ends the stroke, whichever hand it comes from, and the next stroke starts without a
// previous point.
void Tablet::CursorUp(const TabletHit& hit) {
    if (hit.id == 0 || hit.id == 1) SendPointerButton(false, hit.id);
    m_lastStrokePoint = glm::ivec2(INT_MAX, INT_MAX);
    m_drawingController = -1;
}

void Tablet::SendPointerButton(bool pressed, int id) {
    if (!m_services.events) return;
    KZ::BasicEvents::GUIPointerButtonEvent button;
    button.pressed = pressed;
    button.pointer = id;
    m_services.events->SendEvent(button, TabletScreen::k_eventMask);
}

// For a 736 x 444 board, x = -1, 0, 1 gives columns 20, 368, 715, so the sides of the board stay
// out of reach. The top 75 of the 520 screen rows lie above the board: y = 0 gives row 184 and y =
// 1 gives row -74, while y = -1 gives 444, one past the last row.
glm::ivec2 Tablet::BoardPoint(const glm::vec2& p, const glm::ivec2& board) {
    const float h = static_cast<float>(k_screenHeight);
    return glm::ivec2(static_cast<int>(std::trunc(board.x * (0.4725f * p.x + 0.5f))),
                      static_cast<int>(std::trunc(board.y * (1.0f - (h / (h - 75.0f)) * (p.y + 1.0f) / 2.0f))));
}

void Tablet::DrawWhiteboardStroke(const TabletHit& hit) {
    // The id indexes the two entries of m_cursors, so it is checked before any use.
    if (!(hit.distance > 0.0f) || hit.id < 0 || hit.id > 1) return;
    const float aspect = static_cast<float>(k_screenWidth) / k_screenHeight;
    // Cursor x is stretched by 780 / 520 = 1.5 and so runs over about -1.5..1.5, while y keeps
    // -1..1.
    m_cursors[hit.id] = glm::vec2(aspect * hit.normalizedPosition.x, hit.normalizedPosition.y);
    if (m_services.events) {
        KZ::BasicEvents::GUIPointerMoveEvent move;
        move.x = m_cursors[hit.id].x;
        move.y = m_cursors[hit.id].y;
        move.pointer = hit.id;
        m_services.events->SendEvent(move, TabletScreen::k_eventMask);
    }
    // The move event goes out on every tab, but only the hand that pressed leaves ink.
    if (m_currentTab != "Whiteboard" || hit.id != m_drawingController || !m_canvas) return;
    const glm::ivec2 board = m_canvas->GetSize();
    const glm::ivec2 p = BoardPoint(hit.normalizedPosition, board);
    // Above or beside the board nothing is drawn, and the stroke starts afresh where the
    // pointer comes back: a peer would refuse a stroke off the board.
    if (p.x < 0 || p.y < 0 || p.x >= board.x || p.y >= board.y) {
        m_lastStrokePoint = glm::ivec2(INT_MAX, INT_MAX);
        return;
    }
    // INT_MAX marks the absence of a previous point; the first segment then starts and ends at the
    // same pixel and makes a dot.
    const glm::ivec2 q = m_lastStrokePoint == glm::ivec2(INT_MAX, INT_MAX) ? p : m_lastStrokePoint;
    Whiteboard::Stroke stroke;
    stroke.startX = q.x;
    stroke.startY = q.y;
    stroke.endX = p.x;
    stroke.endY = p.y;
    const int state = m_services.multiplayerState ? m_services.multiplayerState() : 0;
    glm::ivec4 colour = m_services.accentColour ? m_services.accentColour() : glm::ivec4(232, 156, 56, 255);
    if ((state == 2 || state == 3 || state == 4) && m_services.avatarColour) {
        // Unpacks the packed colour and replaces its alpha by 255: 0xFF336699 becomes (51, 102,
        // 153, 255).
        const int v = m_services.avatarColour();
        colour = glm::ivec4((v >> 16) & 255, (v >> 8) & 255, v & 255, 255);
    }
    stroke.red = colour.r;
    stroke.green = colour.g;
    stroke.blue = colour.b;
    stroke.alpha = colour.a;
    stroke.radius = 1.0f;
    // In a room the stroke is only sent; it appears here once Update applies the shared strokes,
    // so it is not painted twice.
    if (state == 2) {
        if (m_services.sendStroke) m_services.sendStroke(stroke);
    } else {
        m_canvas->Paint(stroke);
        m_boardChanged = true;
    }
    m_lastStrokePoint = p;
}

void Tablet::ClearWhiteboard() {
    if (!m_canvas) return;
    m_canvas->Clear();
    m_boardChanged = true;
}

// Releases the room's display from the board when a statistics tab is pressed, unless a
// supplemental image is on it. Without the query the image counts as absent.
void Tablet::RoomScreenRule() {
    const bool supplemental = m_services.supplementalImageShown && m_services.supplementalImageShown();
    if (!supplemental && m_services.resetRoomDisplay) m_services.resetRoomDisplay();
}

void Tablet::EventReceiver_OnEvent(const KZ::BasicEvents::GUIAction& event) {
    // A check box of the channel choice reports its index as the argument.
    OnMenuEvent(event.action, event.argument);
}

void Tablet::OnMenuEvent(const std::string& name, const std::string& value) {
    const int channels = m_services.channelCount ? m_services.channelCount() : 0;
    if (channels <= 0) return;  // no project: the tablet's buttons do nothing
    if (name == "histogramTab") {
        SelectTab("Histogram");
        RoomScreenRule();
    } else if (name == "colocalizationTab") {
        // Colocalisation needs two channels; with one the tab stays as it is, but the room display
        // is still reset.
        if (channels > 1) SelectTab("Colocalization");
        RoomScreenRule();
    } else if (name == "whiteboardTab") {
        SelectTab("Whiteboard");
        // The room screen gets the board at the next update, changed or not.
        m_boardChanged = true;
    } else if (name == "select_coloc_1" || name == "select_coloc_2") {
        char* end = nullptr;
        const long channel = std::strtol(value.c_str(), &end, 10);
        // Only a channel the project has: anything else would index past its channels.
        if (value.empty() || *end != '\0' || channel < 0 || channel >= channels) return;
        // The last character of the name picks the slot: select_coloc_1 sets index 0,
        // select_coloc_2 index 1.
        if (m_services.setColocChannel) m_services.setColocChannel(name.back() == '1' ? 0 : 1, static_cast<int>(channel));
        if (m_services.calculateColoc) m_services.calculateColoc();
    } else if (name == "clearWhiteboard") {
        // Connected, this only raises the room's request; Update does the clearing when it sees
        // the flag, as for any other member.
        if (Connected()) {
            if (m_services.sendClear) m_services.sendClear(true);
        } else {
            ClearWhiteboard();
        }
    }
}

// Switches the page and rewrites every tab's label, so the previous tab loses its highlight. It
// does not check the name or the channel count; OnMenuEvent does that for button presses.
void Tablet::SelectTab(const std::string& name) {
    m_currentTab = name;
    m_screen.ShowTab(name);
    for (const char* tab : TabletScreen::k_tabs)
        SetText(std::string(tab) + "TabLabel", tab == name ? "<b><c#e89c38ff>" + name + "</c></b>" : std::string(tab));
    if (name == "Colocalization") {
        m_tabIndex = k_colocalizationTab;
        const int channels = m_services.channelCount ? m_services.channelCount() : 0;
        // Offers at most 4 channels, and none when there is no pair to choose: 6 channels give 4,
        // 1 gives 0.
        m_offeredChannels = channels > 1 ? std::min(channels, 4) : 0;
        const glm::ivec2 chosen = m_services.colocChannels ? m_services.colocChannels() : glm::ivec2(0, 1);
        m_screen.OfferChannels(m_offeredChannels, chosen);
        if (channels > 1 && m_services.calculateColoc) m_services.calculateColoc();
        return;
    }
    m_tabIndex = name == "Histogram" ? k_histogramTab : k_otherTab;
}

const std::string& Tablet::GetText(const std::string& label) const {
    const auto found = m_texts.find(label);
    return found == m_texts.end() ? k_empty : found->second;
}

void Tablet::SetText(const std::string& label, std::string text, bool codePage) {
    // The screen takes the text first, because the next line moves it away.
    m_screen.SetLabel(label, text, codePage);
    m_texts[label] = std::move(text);
}

void Tablet::UpdateHistogram(const std::vector<glm::vec4>& histogram, const glm::mat4& colours) {
    m_screen.SetHistogram(histogram, colours);
}

void Tablet::UpdateFromProject(const glm::vec4& averages, const glm::mat4& colours) {
    for (int i = 0; i < 4; ++i) {
        // A value's square is U+25A0, so those texts are UTF-8; the empty ones keep the code page.
        std::string text = TabletTexts::Average(averages[i], colours, i);
        const bool codePage = text.empty();
        SetText("AverageIntenText_" + std::to_string(i), std::move(text), codePage);
    }
}

void Tablet::UpdatePorosity(float porosity) { SetText("PorosityText", TabletTexts::Porosity(porosity)); }

void Tablet::UpdateColocalization(const glm::vec2& c) {
    SetText("coloc_result_1", TabletTexts::Colocalization(c.x, true));
    SetText("coloc_result_2", TabletTexts::Colocalization(c.y, false));
}

// Needs a canvas; Update tests for one before calling.
void Tablet::ReadBackBoard() {
    m_canvas->ReadPixels(m_boardImage);
    ++m_boardReadbacks;
    if (m_services.showOnRoomDisplay) m_services.showOnRoomDisplay(m_boardImage, m_canvas->GetSize());
}

void Tablet::Update(float dt) {
    m_screen.Update(dt);
    // A hidden tablet cannot be grabbed.
    m_box->m_enabled = m_shown;
    // On another tab a raised m_boardChanged simply waits, and shared strokes and clear requests
    // are not looked at until the whiteboard is back.
    if (m_currentTab != "Whiteboard" || !m_canvas) return;
    if (Connected()) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        // Strokes are applied before the clear request is examined, so a request first seen in
        // this frame wipes them as well.
        if (m_services.sharedStrokes && m_services.sharedStrokes(data, size) && m_sync.Apply(data, size, *m_canvas) > 0)
            m_boardChanged = true;
        // Once per request: the flag stays up until the room hears the clear was done, a
        // frame or more later, while strokes drawn after it already arrive.
        const bool clear = m_services.sharedClearRequested && m_services.sharedClearRequested();
        if (clear && !m_sharedClearSeen) {
            ClearWhiteboard();
            if (m_services.sendClear) m_services.sendClear(false);
        }
        // Also follows the flag down, which makes the next request count as new.
        m_sharedClearSeen = clear;
    }
    // The board is read back (and shown on the room's screen) only after it changed.
    if (m_boardChanged) {
        m_boardChanged = false;
        ReadBackBoard();
    }
}

void Tablet::PreDrawGUI() {
    if (!m_shown) return;
    m_screen.Draw(m_cursors);
    // A dot shows only in frames in which its pointer moved over the screen.
    m_cursors = {glm::vec2(-1.0f), glm::vec2(-1.0f)};
}

void Tablet::NonGUIDraw(KZ::Model& model) {
    // The box may move while the tablet is hidden; its matrix is picked up at the next visible
    // draw.
    if (!m_shown || !m_modelRoot || !m_services.scene.camera) return;
    m_modelRoot->m_localMatrix.assign(1, m_box->GetModelMatrix());
    m_modelRoot->MarkDirty();
    // Puts the target filled by PreDrawGUI on the model's screen. Without a target the model keeps
    // its own texture, and a model without that node is left unchanged.
    if (const KZ::TexturePtr screen = m_screen.GetTexture()) PanelAssets::ShowTexture(m_modelRoot->FindChild("Screen"), screen);
    model.SetRootNode(m_modelRoot.get());
    model.Draw(*m_services.scene.camera);
}
