#pragma once
// What saves the octree driver's edited mask blocks: the region-of-interest manager of the
// driver's project installs itself (OctreeDriver::SetMaskBlockSaver). The driver only knows
// this interface, never the manager.
class MaskBlockSaver {
public:
    virtual ~MaskBlockSaver() = default;
    // Saves the node's mask block of the current frame, on a task when `async`. The driver
    // has marked a save as running; the saver clears the mark when the save is done.
    virtual void SaveMaskBlock(int node, bool async) = 0;
    // The driver is about to drop its mask blocks (bound anew, or destroyed when `detach`):
    // saves under way are finished and edited blocks written now. After a detach the saver
    // no longer calls the driver.
    virtual void OnMaskBlocksClosing(bool detach) = 0;
};
