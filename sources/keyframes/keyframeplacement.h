#pragma once
// The placement rules both tracks share, over an ordered map from time to a key frame that
// has a `duration` member: which key frame covers a time, adding into an existing hold,
// moving without passing or overlapping a neighbour, deleting, the end time.
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace KeyFrames {

// A key frame at t with duration d covers x when x = t or t < x < t + d.
inline bool Covers(int t, int d, int x) { return x == t || (t < x && x < int64_t(t) + d); }

template <typename Frame>
typename std::map<int, Frame>::iterator FindCovering(std::map<int, Frame>& frames, int x) {
    // Only key frames at or before x can cover it; the first in ascending order wins.
    for (auto it = frames.begin(); it != frames.end() && it->first <= x; ++it)
        if (Covers(it->first, it->second.duration, x)) return it;
    return frames.end();
}

template <typename Frame>
std::pair<int, int> KeyFrameAt(std::map<int, Frame>& frames, int x) {
    auto it = FindCovering(frames, x);
    if (it == frames.end()) return {-1, -1};
    return {it->first, it->second.duration};
}

// Gives `value` to the first key frame at `time` or whose hold holds the whole new span;
// otherwise creates a key frame at `time` with `duration`.
template <typename Frame, typename Value, typename Assign>
void AddOrUpdate(std::map<int, Frame>& frames, int time, int duration, const Value& value, Assign assign) {
    for (auto& [t, frame] : frames) {
        if (t > time) break;
        if (t == time || (t < time && int64_t(time) + duration < int64_t(t) + frame.duration)) {
            assign(frame, value);
            return;
        }
    }
    Frame frame;
    assign(frame, value);
    frame.duration = duration;
    frames[time] = std::move(frame);
}

template <typename Frame>
bool MoveFrame(std::map<int, Frame>& frames, int from, int to, int duration) {
    if (to < 0) return false;
    auto k = FindCovering(frames, from);
    if (k == frames.end()) return false;
    if (k != frames.begin()) {
        auto before = std::prev(k);
        if (int64_t(before->first) + before->second.duration > to || before->first == to) return false;
    }
    auto after = std::next(k);
    if (after != frames.end() && (int64_t(after->first) < int64_t(to) + duration || after->first == to)) return false;
    if (k->first == to) {
        k->second.duration = duration;
    } else {
        Frame moved = std::move(k->second);
        moved.duration = duration;
        frames.erase(k);
        frames[to] = std::move(moved);
    }
    return true;
}

template <typename Frame>
bool DeleteFrame(std::map<int, Frame>& frames, int time) {
    auto it = FindCovering(frames, time);
    if (it == frames.end()) return false;
    frames.erase(it);
    return true;
}

template <typename Frame>
int EndTime(const std::map<int, Frame>& frames) {
    if (frames.empty()) return 0;
    const auto& last = *frames.rbegin();
    return last.first + last.second.duration;
}

template <typename Frame>
void Times(const std::map<int, Frame>& frames, std::vector<std::pair<int, int>>& out) {
    out.clear();
    for (const auto& [t, frame] : frames) out.emplace_back(t, frame.duration);
}

template <class Frame>
std::map<int, int> Times(const std::map<int, Frame>& frames) {
    std::map<int, int> times;
    for (const auto& [t, frame] : frames) times.emplace_hint(times.end(), t, frame.duration);
    return times;
}

// The two key frames around x for a value at x: `previous` is the last at or before x,
// `next` the first after it (either may be end()). Whether x is in a transition between them:
// not when the previous hold reaches x or the next key frame, nor across a gap of at most
// 100 ms (a cut).
template <typename Frame>
bool InTransition(const std::map<int, Frame>& frames, int x, typename std::map<int, Frame>::const_iterator& previous,
                  typename std::map<int, Frame>::const_iterator& next) {
    next = frames.upper_bound(x);
    previous = next == frames.begin() ? frames.end() : std::prev(next);
    if (next == frames.end() || previous == frames.end()) return false;
    const int64_t e = int64_t(previous->first) + previous->second.duration;
    return !(e == next->first || x < e || e + 100 >= next->first);
}

}  // namespace KeyFrames
