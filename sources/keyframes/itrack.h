#pragma once
// A track of key frames on the key-frame timeline (milliseconds): each key frame has a time
// and a duration, the hold, during which the track keeps its value; between one hold's end
// and the next key frame the track moves from one value to the next. The key-frame manager
// calls tracks only through this interface.
#include <map>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "projectfileio/dbaccessor.h"

class ITrack {
public:
    virtual ~ITrack() = default;
    // Takes the project's database and loads the track from it.
    virtual void InjectDB(ProjectIO::DBAccessor database) = 0;
    // Adds a key frame from a pose matrix, or from the live scene. A track that has no such
    // key frames logs that and does nothing.
    virtual void AddKeyFrame(int time, int duration, const glm::mat4& pose);
    virtual void AddKeyFrame(int time, int duration, bool takeLiveView);
    // Moves the key frame that covers `from`; false when none does or the move would pass or
    // overlap a neighbour.
    virtual bool MoveKeyFrame(int from, int to, int duration) { return false; }
    virtual void Clear() {}
    virtual void DeleteKeyFrame(int time) {}
    virtual void DrawIndicators(int time) {}
    virtual void ApplyAt(int time) {}
    // Time plus duration of the last key frame; 0 for an empty track.
    virtual int GetEndTime() { return 0; }
    // (time, duration) of the first key frame covering `time`; (-1, -1) when none does.
    virtual std::pair<int, int> GetKeyFrameAt(int time) { return {-1, -1}; }
    virtual std::map<int, int> GetKeyFrameTimes() { return {}; }
    // The same (time, duration) pairs in time order into `out`, whose storage is reused: the
    // timeline rebuilds from it without allocating once `out` has grown.
    virtual void GetKeyFrames(std::vector<std::pair<int, int>>& out) { out.clear(); }
    // The first key frame's time; -1 for an empty track. (No copy: the timeline asks each frame.)
    virtual int GetFirstKeyFrameTime() { return -1; }

protected:
    ProjectIO::DBAccessor m_database;
};
