#include "projectfileio/annotationservices.h"

#include <map>
#include <mutex>

#include "kzframework/kzassert.h"
#include "kzframework/stringencoding.h"

namespace ProjectIO {

namespace {

struct Services {
    std::mutex mutex;
    std::shared_ptr<const AnnotationFormats> formats = std::make_shared<AnnotationFormats>();
};

Services& GetServices() {
    static Services* s_services = new Services();
    return *s_services;
}

}  // namespace

// Not through the C++ locale: it cannot convert most non-ASCII names under the C locale.
std::filesystem::path AnnotationFileRequest::Path(size_t i) const {
    return i < paths.size() ? std::filesystem::path(StringEncoding::WideToBytes(paths[i])) : std::filesystem::path();
}

std::vector<std::filesystem::path> AnnotationFileRequest::FilePaths() const {
    std::vector<std::filesystem::path> files;
    files.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) files.push_back(Path(i));
    return files;
}

void InstallAnnotationFormats(AnnotationFormats formats) {
    auto installed = std::make_shared<const AnnotationFormats>(std::move(formats));
    Services& services = GetServices();
    std::lock_guard<std::mutex> lock(services.mutex);
    services.formats = std::move(installed);
}

std::shared_ptr<const AnnotationFormats> GetAnnotationFormats() {
    Services& services = GetServices();
    std::lock_guard<std::mutex> lock(services.mutex);
    return services.formats;
}

bool RunAnnotationFileOperation(const AnnotationFileOperation& operation, const char* name, DBAccessor db,
                                const AnnotationFileRequest& request) {
    if (!operation) {
        QVWARN("%s is not available in this build.", name);
        return false;
    }
    try {
        return operation(std::move(db), request);
    } catch (const std::exception& e) {
        Print(LogError, "%s failed: %s", name, e.what());
        return false;
    }
}

std::shared_ptr<MeshIO> CreateMeshIO() {
    const std::shared_ptr<const AnnotationFormats> formats = GetAnnotationFormats();
    if (!formats->meshes) {
        QVWARN("The mesh manager is not available in this build.");
        return nullptr;
    }
    return formats->meshes();
}

}  // namespace ProjectIO
