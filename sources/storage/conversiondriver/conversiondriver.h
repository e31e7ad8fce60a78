#pragma once
// Turns any volume source into the block pyramid of a project: leaves read from the source,
// every coarser level down-sampled from the one below, frame by frame, on a worker pool of
// its own. A handle: copies share one conversion.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "kzframework/kzstatus.h"
#include "voxels/ireader.h"
#include "projectfileio/project.h"

class ConversionDriverImpl;

class ConversionDriver {
public:
    explicit ConversionDriver(bool majority = false);
    // Shares the other's conversion and sets its down-sampling rule (a plain copy selects the
    // mean rule).
    ConversionDriver(const ConversionDriver& other, bool majority = false);
    ConversionDriver& operator=(const ConversionDriver& other);
    // The last handle waits for a running conversion, then stops the pool.
    ~ConversionDriver();

    void SetInput(DataProvider input);
    void SetOutput(ProjectIO::Project project);
    // The project the conversion writes into (empty before SetOutput).
    ProjectIO::Project GetOutput() const;
    // The project's minimum cache size; both do nothing (answer 0) before SetInput.
    void SetRAMLimit(uint64_t bytes);
    uint64_t GetRAMLimit();
    uint64_t GetFreeRAM() const;
    static uint64_t GetMaxBlockSize();
    uint64_t GetMinimalNeededRAM() const;
    // Blocks of at most this many voxels (GetMaxBlockSize unless changed): a smaller figure
    // gives a deeper pyramid from a small source, for tests and tools.
    void SetMaxBlockVoxels(uint64_t voxels);
    // Bytes of leaves a strip of a plane-wise conversion covers at most (one row of leaves at
    // least; 512 MiB unless changed): fewer compressed leaves in flight for more reads of
    // each plane.
    void SetStripTargetBytes(uint64_t bytes);
    // Bytes of one compressed piece of a block (about 1 MiB unless changed; always at least
    // two planes): small pieces make small blocks come in several, for tests.
    void SetPieceTargetBytes(uint64_t bytes);
    // Bytes of block pieces read at once (256 MiB unless changed; one piece of a strip always
    // goes) and of the rows one read of a source with row reads asks for (16 MiB unless
    // changed): the memory of a plane-wise conversion whatever the plane size.
    void SetReadBudgetBytes(uint64_t pieceBytes, uint64_t chunkBytes);

    // 0 to 100; reaches 100 when the conversion has ended, whether it succeeded or not.
    float GetPercentage() const;
    // Returns the percentage once it differs from `seen` (woken when the whole percent changes
    // or the run ends), or after `milliseconds` at the latest.
    float WaitForProgress(float seen, int milliseconds) const;
    float GetElapsedTime() const;
    float GetRemainingTime() const;

    // Each of the three runs on the calling thread and answers its outcome (GetOutcome).
    // Converts the whole source.
    KZ::Status Start();
    // Appends the source as one more frame of a project that already has its pyramid.
    KZ::Status AddTimepoint();
    // Writes `fragment` into frame `frame` of the output project (which must be open, with
    // its pyramid) where `transform` places it in project voxels, and rebuilds the coarser
    // blocks above what changed; returns when the project is up to date. A fragment that
    // cannot be placed fails before any block is written.
    KZ::Status AddImageFragment(const Raster& fragment, const glm::mat4& transform, int frame);
    // Runs Start on a thread of its own (waiting first for a previous one); its outcome is
    // GetOutcome's once the run has ended (IsConverting false).
    void StartAsynchronous();
    // True from the call of one of the four above until its run has ended, on any thread
    // and through any handle of this conversion: the output project is still being written.
    bool IsConverting() const;

    // Seconds the last run spent on each stage: reading and writing the leaves, building the
    // coarser levels, and finishing the project.
    struct StageTimes {
        float m_leaves = 0.0f;
        float m_levels = 0.0f;
        float m_finish = 0.0f;
    };
    StageTimes GetStageTimes() const;

    // Ok, or why the last run failed: a conversion that could not produce every block ends
    // without finalising the project and says why here. Cleared when a run begins.
    KZ::Status GetOutcome() const;

private:
    void PlaceFragment(const Raster& fragment, const glm::mat4& transform, int frame);

    std::shared_ptr<ConversionDriverImpl> m_impl;
};
