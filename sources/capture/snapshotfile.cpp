/*
 * Takes one off-screen frame through a snapshot receiver and turns it into a PNG file. The request
 * itself just installs the receiver; resizing and the start of the write happen in its callback,
 * once a frame is pushed.
 */
#include "capture/snapshotfile.h"

#include <memory>
#include <string>

#include "capture/capturemanager.h"
#include "capture/imageoperations.h"
#include "capture/snapshotcapturereceiver.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

void RequestPngSnapshot(CaptureManager& capture, glm::ivec2 size, const std::filesystem::path& path,
                        std::function<void(bool)> done) {
    auto receiver = std::make_shared<SnapshotCaptureReceiver>(size, false, [size, path, done](Raster frame) {
        const Raster picture = frame.GetSize().x == size.x && frame.GetSize().y == size.y ? frame : Resize(frame, size);
        // A failed resize ends here: `done` hears false directly and no file is written.
        if (!picture.Valid()) {
            if (done) done(false);
            return;
        }
        WritePngFile(picture, path.string(), KZ::Location::Documents, true, done);
    });
    capture.SetReciever(receiver);
    capture.SetIsThumbnailCapture(true);
}
