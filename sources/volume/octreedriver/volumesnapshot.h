#pragma once
// One picture of a project's volume, drawn off-screen with the project's own octree driver
// and volume renderer: what the host's render-project command writes to a PNG file.
// Needs a current OpenGL context; frame thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "projectfileio/project.h"

struct VolumeSnapshotOptions {
    int width = 800;
    int height = 600;
    // A render of the scheme file by name; empty keeps the first.
    std::string render;
    // The view: degrees around the vertical (z) axis and above the horizontal plane.
    float azimuth = 30.0f;
    float elevation = 20.0f;
    // A fixed level of the pyramid (0 the coarsest); -1 chooses by view.
    int level = -1;
    // Every block of the finest level.
    bool highQuality = false;
    // Cut planes (a, b, c, d) in the volume's model coordinates, where the volume is centred
    // on the origin with its longest side one unit long; a·x + b·y + c·z + d < 0 is cut away.
    std::vector<glm::vec4> cutPlanes;
    // A region of interest: the part of the volume's box from `first` to `second`, each given
    // as fractions of the box's sides; only what lies inside shows (the render's "ROI" option,
    // as it was again afterwards).
    std::optional<std::pair<glm::vec3, glm::vec3>> region;
    // Frames drawn and timed once the blocks have arrived (benchmarks); 0 for none.
    int timedFrames = 0;
    // How long blocks may take to arrive before the picture is made with what is there.
    int timeLimitMs = 60000;
    // Frames drawn as a window's moving view just before the picture (tests): the eye turns
    // one degree a frame around the vertical axis back to the picture's view, each frame
    // asked for at once (so every moving frame is drawn at the reduced size). With
    // `stillAfterTurn` the picture is the next frame, the view standing still; without it
    // the picture is the last moving frame.
    int turnFrames = 0;
    bool stillAfterTurn = true;
    // Benchmarks that time another renderer in turn with ours: called once the view is
    // streamed, before the untimed first draw, with the view and projection the frames use,
    // and after each timed frame (outside every time).
    std::function<void(const glm::mat4& view, const glm::mat4& projection)> beforeTimedFrames;
    std::function<void()> afterTimedFrame;
};

// Where a snapshot's time went (benchmarks): streaming until the view was complete, of it
// the value-range scans and texture uploads, then per timed frame the volume pass's stages,
// each finished on the GPU before the next begins, and the read-back of the picture.
struct VolumeSnapshotStages {
    double streamingMs = 0.0;
    double uploadMs = 0.0;
    int64_t uploads = 0;
    // Uploads that replaced data the block already held for the same frame.
    int64_t repeatedUploads = 0;
    // Uploads made while frames were timed (the view was complete before: none expected).
    int64_t timedUploads = 0;
    double depthMs = 0.0;
    double marchMs = 0.0;
    // The march stage's CPU time in this process (the software rasteriser's threads included):
    // the work done, which other programs on a busy machine do not stretch as they stretch
    // the wall clock.
    double marchCpuMs = 0.0;
    double compositeMs = 0.0;
    double readBackMs = 0.0;
    int drawnBlocks = 0;
};

struct VolumeSnapshot {
    int width = 0;
    int height = 0;
    // Top row first, 8-bit RGBA.
    std::vector<uint8_t> rgba;
    // Blocks still missing when the picture was made.
    int missingBlocks = 0;
    // Mean time of the timed frames, each finished on the GPU before the next; they are
    // drawn as the picture is (high quality or by view).
    double msPerFrame = 0.0;
    // Each timed frame's time, in order (their median resists a busy machine's spikes).
    std::vector<double> frameMs;
    VolumeSnapshotStages stages;
    // The view the picture was drawn with (model coordinates are world coordinates).
    glm::mat4 projection{1.0f};
    glm::mat4 view{1.0f};
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    // Of the turning frames, those drawn at a reduced size; whether the picture was.
    int reducedTurnFrames = 0;
    bool reducedPicture = false;
};

// False with `error` set when the options, the project or the GL resources are unusable.
bool RenderVolumeSnapshot(ProjectIO::Project project, const VolumeSnapshotOptions& options, VolumeSnapshot& out,
                          std::string& error);
// Writes the colour of 8-bit RGBA rows (the picture over black) as an RGB PNG through a new
// temporary file of its own beside `path`, renamed over it; false with `error` when the file
// cannot be written (nothing is left under either name then).
bool WriteSnapshotPNG(const VolumeSnapshot& snapshot, const std::string& path, std::string& error);
// Whether a picture can be written beside `path` (a temporary file is made and removed);
// false with `error` otherwise. Nothing of another name is touched.
bool ProbeSnapshotPath(const std::string& path, std::string& error);
// The size limits of a snapshot: 1 to this many pixels per side.
constexpr int k_maxSnapshotSide = 16384;
