/*
 * Converts between pointer positions, handle layout and values for sliders with one, two or
 * several handles. A handle's place is the value of its first layout rule, counted from the left
 * end of the track. Move events record a position per pointer and move a dragged handle, button
 * events begin and end the drag, and wheel steps change the value directly. Update lays out,
 * places the handles from the values and lays out again, so the values are the lasting state and
 * the layout follows them. The scrubbing kinds replace the move and release steps to slow a handle
 * down as the pointer leaves the track vertically.
 */
#include "rendering/kzgui/kzguislider.h"

#include <algorithm>
#include <cmath>

#include "kzframework/kzassert.h"

namespace KZ {

namespace {

constexpr uint32_t k_faultEmptyRange = 1u;
constexpr uint32_t k_faultWideHandle = 2u;

// Logs each fault once per slider, because the bit stays set in the slider's own mask. Placing
// runs on every Update and would otherwise repeat the line each frame.
void Report(uint32_t& faults, uint32_t bit, const std::string& name, const char* text) {
    if (faults & bit) return;
    faults |= bit;
    Print(LogError, "Slider '%s': %s", name.c_str(), text);
}

// Works on the rule at the front whatever its anchor, so a handle's layout must list its
// horizontal offset first. The result refers into the rule list itself: writing to it moves the
// handle at the next layout, and it should not be kept while rules are added.
float& FirstRuleOf(GUIElement& handle) {
    auto& rules = handle.GetLayoutConstraints();
    if (rules.empty()) handle.AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Abs, 0.0f);
    return rules.front().value;
}

// The geometry every slider shares: W the track's half width, h the handle's.
float MoveTo(GUIElement& track, GUIElement& handle, float& p, float minimum, float maximum, uint32_t& faults) {
    const float w = track.m_halfSize.x;
    const float h = handle.m_halfSize.x;
    // Clamped in place, so the caller's stored position stays where the handle's centre can be.
    // With w = 1, h = 0.2 and values from 0 to 10, p = 1.6 sets the rule to 1.4 and yields 1.4 /
    // 1.6 * 10 = 8.75; p = 3 is cut to 1.8 and yields 10.
    p = std::max(h, std::min(p, 2.0f * w - h));
    FirstRuleOf(handle) = p - h;
    const float span = 2.0f * w - 2.0f * h;
    if (!(span > 0.0f)) {
        Report(faults, k_faultWideHandle, track.m_name, "handle as wide as the track: value stays at the minimum");
        return minimum;
    }
    return (p - h) / span * (maximum - minimum) + minimum;
}

// The inverse of MoveTo: on the same track the value 8.75 gives 0.875 * 1.6 = 1.4. The value is
// not clamped, so one outside the range places the handle beyond the end of the track. An empty
// range is handled first because it would divide by zero.
void PlaceFor(GUIElement& track, GUIElement& handle, float v, float minimum, float maximum, uint32_t& faults) {
    if (maximum == minimum) {
        Report(faults, k_faultEmptyRange, track.m_name, "minimum equals maximum: handle placed at the start");
        FirstRuleOf(handle) = 0.0f;
        return;
    }
    FirstRuleOf(handle) = (v - minimum) / (maximum - minimum) * (2.0f * track.m_halfSize.x - 2.0f * handle.m_halfSize.x);
}

// b: how many slider heights the pointer lies beyond the track's edge; computed in double so
// that the release offset H + 1e-9 still counts as just beyond it.
float ScrubFactorFor(float halfHeight, double verticalOffset, double* beyond) {
    // An offset of H, the track's edge, gives 0.5 - 0.5 = 0 and full speed. At 3H the pointer is
    // one slider height beyond, so b = 1 and the factor is 0.9375; from b = 14.4 on the factor
    // stays at 0.1. A track without height never slows the handle.
    const double b = halfHeight > 0.0f ? std::max(std::fabs(0.5 / halfHeight * verticalOffset) - 0.5, 0.0) : 0.0;
    if (beyond) *beyond = b;
    return static_cast<float>(1.0 - std::min(b * 0.0625, 0.9));
}

// Moves handle `index` the scrubbing way and returns the pointer's clamped scrub position.
void ScrubStep(GUIElement& track, GUIElement& handle, float position, float previous, double verticalOffset,
               float& scrub) {
    double b = 0.0;
    const float c = ScrubFactorFor(track.m_halfSize.y, verticalOffset, &b);
    const float d = c * (position - previous);
    // Beyond the track's height only scaled steps are added: at b = 8 the factor is 0.5 and a
    // pointer move of 0.1 shifts the handle by 0.05. A tiny b above 0 without any movement
    // therefore leaves scrub as it is, which the release code relies on.
    scrub = b == 0.0 ? position + d : scrub + d;
    // The aspect shrinks with the speed, 0.3 at half speed, until Commit puts 0.6 back.
    handle.SetLayoutConstraint(GUIAnchor::ConstAspect, GUIUnit::Abs, 0.6f * c);
}

void Commit(GUIElement& handle) { handle.SetLayoutConstraint(GUIAnchor::ConstAspect, GUIUnit::Abs, 0.6f); }

}  // namespace

// ---- Base --------------------------------------------------------------------------------

GUISliderBase::GUISliderBase(const GUISliderBase& other)
    : EventReceiverBase(), GUIInputElement(other), EventReceiver<BasicEvents::OnScrollEvent>() {
    // The receiver bases above start fresh instead of being copied, so the copy takes over no
    // subscription through them.
    m_pointerOver[0] = other.m_pointerOver[0];
    m_pointerOver[1] = other.m_pointerOver[1];
}

void GUISliderBase::RegisterEvents(EventManager& eventManager, uint8_t mask) {
    GUIInputElement::RegisterEvents(eventManager, mask);
    eventManager.AddReceiver<BasicEvents::OnScrollEvent>(this, mask);
}

void GUISliderBase::UnregisterEvents() {
    GUIInputElement::UnregisterEvents();
    if (GUIInputElement::m_eventManager) GUIInputElement::m_eventManager->RemoveReceiver<BasicEvents::OnScrollEvent>(this);
}

void GUISliderBase::EventReceiver_OnEvent(const BasicEvents::OnScrollEvent& event) {
    const bool fromPointer = event.kind != 0;
    // A pointer's wheel event with an unknown source is dropped, while one of another kind falls
    // back to pointer 0, because the source becomes an index into the per-pointer arrays.
    if (fromPointer && !ValidPointer(event.source)) return;
    OnScroll(event.amount, fromPointer, ValidPointer(event.source) ? event.source : 0);
}

float GUISliderBase::MoveHandleTo(GUIElement& handle, float& p, float minimum, float maximum) {
    return MoveTo(*this, handle, p, minimum, maximum, m_sliderFaults);
}

void GUISliderBase::PlaceHandle(GUIElement& handle, float v, float minimum, float maximum) {
    PlaceFor(*this, handle, v, minimum, maximum, m_sliderFaults);
}

// Measured from the track's left end like the pointer positions, so the two can be compared
// directly.
float GUISliderBase::HandleCenter(GUIElement& handle) { return FirstRuleOf(handle) + handle.m_halfSize.x; }

float& GUISliderBase::FirstRule(GUIElement& handle) { return FirstRuleOf(handle); }

float GUISliderBase::ScrubFactor(double verticalOffset) const {
    return ScrubFactorFor(m_halfSize.y, verticalOffset, nullptr);
}

void GUISliderBase::ReportFault(uint32_t bit, const char* text) { Report(m_sliderFaults, bit, m_name, text); }

// ---- Slider ------------------------------------------------------------------------------

void GUISlider::Update(const GUIScreen& screen, float dt, bool recursive) {
    // This pass settles the half sizes of track and handle, which PlaceHandle needs to turn the
    // value into an offset.
    GUIElement::Update(screen, dt, recursive);
    if (GUIElement* handle = GetChild(0)) PlaceHandle(*handle, m_value, m_minimum, m_maximum);
    // Once more without advancing time, so the handle shows in this frame.
    GUIElement::Update(screen, 0.0f, recursive);
}

// Takes the value as given, without clamping it or sending an action.
void GUISlider::SetValue(float value) {
    m_value = value;
    if (GUIElement* handle = GetChild(0)) PlaceHandle(*handle, m_value, m_minimum, m_maximum);
}

void GUISlider::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    if (!m_active) return;
    const int32_t k = event.pointer;
    m_position[k] = PointerPosition(event.x);
    m_pointerOver[k] = false;
    // The dragging pointer keeps control outside the rectangle; otherwise the drag would stop at
    // the edge and OnPointerButton would ignore its release.
    const bool dragger = m_dragging && k == m_dragPointer;
    if (!InsideOwnRect(event.x, event.y) && !dragger) return;
    m_pointerOver[k] = true;
    if (dragger) MoveHandle(k);
}

void GUISlider::MoveHandle(int32_t pointer) {
    GUIElement* handle = GetChild(0);
    if (!handle) return;
    m_value = MoveHandleTo(*handle, m_position[pointer], m_minimum, m_maximum);
    // The flag is true while the handle is being dragged; the release and the wheel send false.
    SendValue(pointer, true);
}

void GUISlider::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    if (!m_pointerOver[k]) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
        m_dragging = true;
        m_dragPointer = k;
        StartDrag(k);
        return;
    }
    // Runs before the closing SendValue, so the value sent last includes what the release step
    // changes.
    if (m_pressed && k == m_dragPointer) ReleaseHandle(k);
    m_dragging = false;
    m_pressed = false;
    SendValue(k, false);
}

void GUISlider::OnScroll(float amount, bool fromPointer, int32_t pointer) {
    if (fromPointer && !m_pointerOver[pointer]) return;
    // An increment of -1 means none is set and a hundredth of the range is used: 0.1 for a range
    // from 0 to 10.
    const float step = m_increment == -1.0f ? (m_maximum - m_minimum) * 0.01f : m_increment;
    m_value += amount > 0.0f ? step : -step;
    if (m_value > m_maximum) m_value = m_maximum;
    else if (m_value < m_minimum) m_value = m_minimum;
    // Ends a drag, since the next move would overwrite the stepped value with the pointer's. The
    // handle itself is moved by the next Update.
    m_dragging = false;
    m_pressed = false;
    SendValue(pointer, false);
}

void GUIScrubbingSlider::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    if (!m_active) return;
    const int32_t k = event.pointer;
    // Saved before the base handler overwrites m_position, because that handler may call
    // MoveHandle, which needs both the old and the new position.
    m_previousPosition[k] = m_position[k];
    m_verticalOffset[k] = static_cast<double>(event.y) - m_center.y;
    GUISlider::OnPointerMove(event);
}

void GUIScrubbingSlider::MoveHandle(int32_t pointer) {
    GUIElement* handle = GetChild(0);
    if (!handle) return;
    ScrubStep(*this, *handle, m_position[pointer], m_previousPosition[pointer], m_verticalOffset[pointer],
              m_scrubPosition[pointer]);
    m_value = MoveHandleTo(*handle, m_scrubPosition[pointer], m_minimum, m_maximum);
    SendValue(pointer, true);
}

void GUIScrubbingSlider::ReleaseHandle(int32_t pointer) {
    GUIElement* handle = GetChild(0);
    if (!handle) return;
    Commit(*handle);
    // Just beyond the edge b is tiny but above 0, and with the previous position equal to the
    // current one the step is 0. ScrubStep then keeps the scrub position and the handle stays
    // where it was let go; an offset inside the track would make it jump to the pointer.
    m_verticalOffset[pointer] = static_cast<double>(m_halfSize.y) + 1e-9;
    m_previousPosition[pointer] = m_position[pointer];
    MoveHandle(pointer);
}

// ---- Double slider -----------------------------------------------------------------------

void GUIDoubleSlider::PlaceHandles() {
    // Child 0 is the lower handle and child 1 the upper one; a missing child is passed over.
    if (GUIElement* handle = GetChild(0)) PlaceHandle(*handle, m_lower, m_minimum, m_maximum);
    if (GUIElement* handle = GetChild(1)) PlaceHandle(*handle, m_upper, m_minimum, m_maximum);
}

void GUIDoubleSlider::Update(const GUIScreen& screen, float dt, bool recursive) {
    GUIElement::Update(screen, dt, recursive);
    PlaceHandles();
    GUIElement::Update(screen, 0.0f, recursive);
}

void GUIDoubleSlider::SetLowerValue(float value) {
    m_lower = value;
    PlaceHandles();
}

void GUIDoubleSlider::SetUpperValue(float value) {
    m_upper = value;
    PlaceHandles();
}

void GUIDoubleSlider::MoveOne(int index, float& p, float& value, int32_t pointer) {
    GUIElement* handle = GetChild(static_cast<size_t>(index));
    if (!handle) return;
    // `value` refers to m_lower or m_upper, so the action below already carries the new pair.
    value = MoveHandleTo(*handle, p, m_minimum, m_maximum);
    SendAction(pointer, false, m_lower, m_upper, true);
}

void GUIDoubleSlider::MoveLowerHandle(int32_t pointer) { MoveOne(0, m_position[pointer], m_lower, pointer); }
void GUIDoubleSlider::MoveUpperHandle(int32_t pointer) { MoveOne(1, m_position[pointer], m_upper, pointer); }

void GUIDoubleSlider::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    if (!m_active) return;
    const int32_t k = event.pointer;
    m_position[k] = PointerPosition(event.x);
    m_pointerOver[k] = false;
    GUIElement* lowerHandle = GetChild(0);
    GUIElement* upperHandle = GetChild(1);
    if (lowerHandle && upperHandle) {
        const float c0 = HandleCenter(*lowerHandle);
        const float c1 = HandleCenter(*upperHandle);
        // With centres 0.4 and 1.2 a pointer at 0.5 takes the lower handle. A tie goes to the
        // upper one, also when both handles lie on the same spot.
        const bool upper = std::fabs(c0 - m_position[k]) >= std::fabs(c1 - m_position[k]);
        m_nearUpper[k] = upper;
        m_nearLower[k] = !upper;
    }
    const bool inside = InsideOwnRect(event.x, event.y);
    // Each handle remembers its own pointer, so two pointers can drag one handle each.
    const bool dragsLower = m_draggingLower && k == m_lowerPointer;
    const bool dragsUpper = m_draggingUpper && k == m_upperPointer;
    if (inside || dragsLower) {
        m_pointerOver[k] = true;
        if (dragsLower) MoveLowerHandle(k);
    }
    if (inside || dragsUpper) {
        m_pointerOver[k] = true;
        if (dragsUpper) MoveUpperHandle(k);
    }
}

void GUIDoubleSlider::ReleaseHandles(int32_t k) {
    // The last move is made only for a handle that this pointer holds and is still nearest to.
    if (m_nearLower[k] && k == m_lowerPointer) MoveLowerHandle(k);
    if (m_nearUpper[k] && k == m_upperPointer) MoveUpperHandle(k);
}

void GUIDoubleSlider::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    if (!m_pointerOver[k]) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
        if (m_nearLower[k]) m_draggingLower = true, m_lowerPointer = k;
        if (m_nearUpper[k]) m_draggingUpper = true, m_upperPointer = k;
        StartDrag(k);
        return;
    }
    if (m_pressed) ReleaseHandles(k);
    // The release of either pointer ends both drags.
    m_draggingLower = m_draggingUpper = false;
    m_pressed = false;
    SendAction(k, false, m_lower, m_upper, false);
}

void GUIDoubleSlider::OnScroll(float amount, bool fromPointer, int32_t k) {
    if (fromPointer && !m_pointerOver[k]) return;
    // A step of -1 counts as unset. The lower handle's increment, when set, stands in for the
    // other unset steps as well; without it they use a hundredth of the range.
    const float fallback = m_minIncrement != -1.0f ? m_minIncrement : (m_maximum - m_minimum) * 0.01f;
    const float w = m_halfSize.x;
    auto stepOf = [&](float increment, float decrement) {
        if (amount > 0.0f && increment != -1.0f) return increment;
        if (amount >= 0.0f) return fallback;
        return decrement != -1.0f ? decrement : fallback;
    };
    // Positions run from 0 to 2w, so the half under the pointer picks the handle. Between 0.95w
    // and 1.05w neither value changes, though the action is still sent.
    if (m_position[k] < 0.95f * w) {
        const float step = stepOf(m_minIncrement, m_minDecrement);
        m_lower += amount > 0.0f ? step : -step;
        // The lower value stops at the upper one, and further down the upper stops at the lower,
        // so wheel steps cannot make them cross.
        if (m_lower > m_upper) m_lower = m_upper;
        else if (m_lower < m_minimum) m_lower = m_minimum;
        m_draggingLower = false;
    } else if (m_position[k] > 1.05f * w) {
        const float step = stepOf(m_maxIncrement, m_maxDecrement);
        m_upper += amount > 0.0f ? step : -step;
        if (m_upper > m_maximum) m_upper = m_maximum;
        else if (m_upper < m_lower) m_upper = m_lower;
        m_draggingUpper = false;
    }
    m_pressed = false;
    SendAction(k, false, m_lower, m_upper, false);
}

void GUIDoubleScrubbingSlider::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    if (!m_active) return;
    const int32_t k = event.pointer;
    // Must come before the base handler, which replaces m_position and may scrub at once.
    m_previousPosition[k] = m_position[k];
    m_verticalOffset[k] = static_cast<double>(event.y) - m_center.y;
    GUIDoubleSlider::OnPointerMove(event);
}

void GUIDoubleScrubbingSlider::StartDrag(int32_t k) {
    // Scrubbing starts from the pressed point; beyond the track's height the later steps are added
    // to this position.
    m_scrubPosition[k] = m_position[k];
    // The press takes only the handle near the pointer.
    if (m_nearLower[k] && m_upperPointer == k) m_upperPointer = -1, m_draggingUpper = false;
    if (m_nearUpper[k] && m_lowerPointer == k) m_lowerPointer = -1, m_draggingLower = false;
}

void GUIDoubleScrubbingSlider::Scrub(int index, float& value, int32_t k) {
    GUIElement* handle = GetChild(static_cast<size_t>(index));
    if (!handle) return;
    ScrubStep(*this, *handle, m_position[k], m_previousPosition[k], m_verticalOffset[k], m_scrubPosition[k]);
    value = MoveHandleTo(*handle, m_scrubPosition[k], m_minimum, m_maximum);
    SendAction(k, false, m_lower, m_upper, true);
}

void GUIDoubleScrubbingSlider::MoveLowerHandle(int32_t k) { Scrub(0, m_lower, k); }
void GUIDoubleScrubbingSlider::MoveUpperHandle(int32_t k) { Scrub(1, m_upper, k); }

void GUIDoubleScrubbingSlider::ReleaseHandles(int32_t) {
    // Both handles are committed whichever pointer was released, as the caller ends both drags. A
    // pointer of -1 means that nobody holds the handle, and the reset after the loop keeps a later
    // release from committing it again.
    const int32_t pointers[2] = {m_lowerPointer, m_upperPointer};
    for (int index = 0; index < 2; ++index) {
        const int32_t p = pointers[index];
        if (p < 0 || p > 1) continue;
        GUIElement* handle = GetChild(static_cast<size_t>(index));
        if (!handle) continue;
        Commit(*handle);
        // With no movement and an offset just past the edge, ScrubStep leaves the handle at its
        // slowed position.
        m_verticalOffset[p] = static_cast<double>(m_halfSize.y) + 1e-9;
        m_previousPosition[p] = m_position[p];
        if (index == 0) MoveLowerHandle(p);
        else MoveUpperHandle(p);
    }
    m_lowerPointer = m_upperPointer = -1;
}

// ---- Multi slider ------------------------------------------------------------------------

float GUIMultiSlider::MoveHandleTo(GUIElement& handle, float& p) {
    return MoveTo(*this, handle, p, m_minimum, m_maximum, m_sliderFaults);
}

void GUIMultiSlider::PlaceHandle(size_t index) {
    if (GUIElement* handle = GetChild(index)) PlaceFor(*this, *handle, m_values[index], m_minimum, m_maximum, m_sliderFaults);
}

void GUIMultiSlider::Update(const GUIScreen& screen, float dt, bool recursive) {
    GUIElement::Update(screen, dt, recursive);
    for (size_t i = 0; i < static_cast<size_t>(m_handleCount); ++i) PlaceHandle(i);
    GUIElement::Update(screen, 0.0f, recursive);
}

void GUIMultiSlider::AddHandle(std::unique_ptr<GUIElement> handle, float value) {
    if (!handle) return;
    // Handle i is looked up as child i, and the four lists below use the same index, so handles
    // have to come before any other children.
    AddChild(std::move(handle));
    m_dragging.push_back(false);
    // The scrubbing kind commits on release each handle that has a valid pointer, so an untouched
    // handle must start at -1. The plain kind also checks m_dragging, so 0 does no harm there.
    m_dragPointer.push_back(dynamic_cast<GUIMultiScrubbingSlider*>(this) ? -1 : 0);
    m_near.push_back({false, false});
    m_values.push_back(value);
    ++m_handleCount;
}

void GUIMultiSlider::RemoveHandle(int32_t index) {
    if (index < 0 || index >= m_handleCount) {
        Print(LogError, "Multi slider '%s': no handle %d to remove", m_name.c_str(), index);
        return;
    }
    // The four lists lose the same entry to stay in step; later handles move down by one index.
    m_dragging.erase(m_dragging.begin() + index);
    m_dragPointer.erase(m_dragPointer.begin() + index);
    m_near.erase(m_near.begin() + index);
    m_values.erase(m_values.begin() + index);
    --m_handleCount;
}

int GUIMultiSlider::NearestHandle(float p) {
    int nearest = -1;
    float best = 0.0f;
    for (int j = 0; j < m_handleCount; ++j) {
        GUIElement* handle = GetChild(static_cast<size_t>(j));
        if (!handle) continue;
        const float distance = std::fabs(FirstRuleOf(*handle) + handle->m_halfSize.x - p);
        // Only a strictly smaller distance replaces the best, so a tie goes to the lower index.
        // Without handles the result stays -1.
        if (nearest < 0 || distance < best) nearest = j, best = distance;
    }
    return nearest;
}

void GUIMultiSlider::MoveHandle(int32_t index, int32_t pointer) {
    GUIElement* handle = GetChild(static_cast<size_t>(index));
    // Children past the handle count have no entry in m_values.
    if (!handle || index >= m_handleCount) return;
    m_values[static_cast<size_t>(index)] = MoveHandleTo(*handle, m_position[pointer]);
    SendHandleAction(pointer, index, true);
}

void GUIMultiSlider::SendHandleAction(int32_t pointer, int32_t handle, bool inProgress) {
    // A slider without an argument of its own names the moved handle, so that a receiver of
    // many handles knows which one went where.
    if (m_argument.empty() && handle >= 0) {
        m_handleArgument = std::to_string(handle);
        SendAction(pointer, false, ValueAt(0), ValueAt(1), inProgress, &m_handleArgument);
        return;
    }
    // Reached when the slider has an argument of its own, or when a release found no dragged
    // handle and passed -1.
    SendAction(pointer, false, ValueAt(0), ValueAt(1), inProgress);
}

void GUIMultiSlider::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    if (!m_active) return;
    const int32_t k = event.pointer;
    m_position[k] = event.x - m_center.x + m_halfSize.x;
    m_pointerOver[k] = false;
    const int nearest = NearestHandle(m_position[k]);
    // Flags a single handle per pointer even while the pointer is outside the track; a press then
    // takes the flagged one.
    for (int j = 0; j < m_handleCount; ++j) m_near[static_cast<size_t>(j)][static_cast<size_t>(k)] = j == nearest;
    const bool inside = InsideOwnRect(event.x, event.y);
    // Without handles this loop never marks the pointer as over, so button events are ignored.
    for (int j = 0; j < m_handleCount; ++j) {
        const bool dragged = m_dragging[static_cast<size_t>(j)] && m_dragPointer[static_cast<size_t>(j)] == k;
        if (inside || dragged) {
            m_pointerOver[k] = true;
            if (dragged) MoveHandle(j, k);
        }
    }
}

void GUIMultiSlider::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    if (!m_pointerOver[k]) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
        for (size_t j = 0; j < static_cast<size_t>(m_handleCount); ++j)
            if (m_near[j][static_cast<size_t>(k)]) m_dragging[j] = true, m_dragPointer[j] = k;
        return;
    }
    int32_t released = -1;
    for (int j = 0; j < m_handleCount; ++j) {
        const size_t i = static_cast<size_t>(j);
        if (!m_dragging[i] || m_dragPointer[i] != k) continue;
        released = j;
        // A handle that is no longer the nearest keeps the value of its last move.
        if (m_pressed && m_near[i][static_cast<size_t>(k)]) MoveHandle(j, k);
    }
    std::fill(m_dragging.begin(), m_dragging.end(), false);
    m_pressed = false;
    SendHandleAction(k, released, false);
}

void GUIMultiScrubbingSlider::OnPointerMove(const BasicEvents::GUIPointerMoveEvent& event) {
    if (!m_active || m_handleCount == 0) return;
    const int32_t k = event.pointer;
    m_previousPosition[k] = m_position[k];
    m_verticalOffset[k] = static_cast<double>(event.y) - m_center.y;
    GUIMultiSlider::OnPointerMove(event);
}

void GUIMultiScrubbingSlider::MoveHandle(int32_t index, int32_t k) {
    GUIElement* handle = GetChild(static_cast<size_t>(index));
    if (!handle || index >= m_handleCount) return;
    ScrubStep(*this, *handle, m_position[k], m_previousPosition[k], m_verticalOffset[k], m_scrubPosition[k]);
    m_values[static_cast<size_t>(index)] = MoveHandleTo(*handle, m_scrubPosition[k]);
    const std::string argument = std::to_string(index);
    // Sends the moved handle's value first and its index as the argument, even when the slider has
    // an argument of its own; the plain multi slider sends its first two values instead.
    SendAction(k, false, m_values[static_cast<size_t>(index)], 0.0f, true, &argument);
}

void GUIMultiScrubbingSlider::OnPointerButton(const BasicEvents::GUIPointerButtonEvent& event) {
    const int32_t k = event.pointer;
    if (!m_pointerOver[k] || m_handleCount == 0) {
        m_pressed = false;
        return;
    }
    if (event.pressed) {
        m_pressed = true;
        m_scrubPosition[k] = m_position[k];
        for (size_t j = 0; j < static_cast<size_t>(m_handleCount); ++j) {
            // The other handles give up this pointer, so that its release does not commit them
            // too.
            if (m_near[j][static_cast<size_t>(k)]) m_dragging[j] = true, m_dragPointer[j] = k;
            else if (m_dragPointer[j] == k) m_dragPointer[j] = -1;
        }
        return;
    }
    if (!m_pressed) return;
    int committed = 0;
    for (int j = 0; j < m_handleCount; ++j) {
        const size_t i = static_cast<size_t>(j);
        // The handle's own pointer, which need not be the released one: held handles are committed
        // together because all drags end below.
        const int32_t p = m_dragPointer[i];
        if (p < 0 || p > 1) continue;
        if (GUIElement* handle = GetChild(i)) {
            Commit(*handle);
            m_verticalOffset[p] = static_cast<double>(m_halfSize.y) + 1e-9;
            m_previousPosition[p] = m_position[p];
            MoveHandle(j, p);
        }
        m_dragPointer[i] = -1;
        committed = j;
    }
    std::fill(m_dragging.begin(), m_dragging.end(), false);
    m_pressed = false;
    // When several handles were committed, the one with the highest index closes the drag.
    const std::string argument = std::to_string(committed);
    SendAction(k, false, ValueAt(static_cast<size_t>(committed)), 0.0f, false, &argument);
}

}  // namespace KZ
