#include "capture/snapshotfile.h"

#include <memory>
#include <string>

#include "capture/capturemanager.h"
#include "capture/capturereceiver.h"
#include "capture/imageoperations.h"
#include "foundation/voxels/raster.h"
#include "kzframework/kzassert.h"
#include "taskmanager/taskmanager.h"

namespace {

bool WriteNow(const Raster& image, const std::filesystem::path& path, KZ::Location::Type location) {
    const std::filesystem::path target = path.is_absolute() ? path : KZ::FileSystem::GetAbsolutePath(path, location);
    const std::string bytes = Raster2PNG(image);
    if (bytes.empty() || target.empty()) {
        Print(LogError, "The picture %s could not be encoded or placed.\nFile:%s\nline:%d\n", path.string().c_str(),
              __FILE__, __LINE__);
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    return KZ::FileSystem::WriteFileReplacing(target, bytes.data(), bytes.size());
}

}  // namespace

bool WritePngFile(const Raster& image, const std::filesystem::path& path, KZ::Location::Type location, bool background) {
    if (!background) return WriteNow(image, path, location);
    TaskManager::GetInstance().AddTaskToFront(std::make_unique<Task>(
        [image, path, location]() { WriteNow(image, path, location); }, std::function<void()>(), "Write PNG"));
    return true;
}

void RequestPngSnapshot(CaptureManager& capture, glm::ivec2 size, const std::filesystem::path& path,
                        std::function<void(bool)> done) {
    auto receiver = std::make_shared<SnapshotCaptureReceiver>(capture, size, false, [size, path, done](const Raster& frame) {
        TaskManager::GetInstance().AddTaskToFront(std::make_unique<Task>(
            [frame, size, path, done]() {
                const Raster picture = frame.GetSize().x == size.x && frame.GetSize().y == size.y ? frame
                                                                                                    : Resize(frame, size.x, size.y);
                const bool written = picture.Valid() && WriteNow(picture, path, KZ::Location::Documents);
                if (done) done(written);
            },
            std::function<void()>(), "Snapshot"));
    });
    capture.SetReciever(receiver);
    capture.SetIsThumbnailCapture(true);
}
