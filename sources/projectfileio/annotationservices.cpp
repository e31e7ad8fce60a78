#include "projectfileio/annotationservices.h"

#include <map>
#include <mutex>

#include "kzframework/kzassert.h"
#include "kzframework/stringencoding.h"

namespace ProjectIO {

namespace {

struct Services {
    std::mutex mutex;
    std::map<std::string, AnnotationFileOperation> operations;
    MeshIOFactory meshFactory;
};

// Built on first use: the managers install from their own static initialisers.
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

void InstallAnnotationFileOperation(const std::string& name, AnnotationFileOperation operation) {
    Services& services = GetServices();
    std::lock_guard<std::mutex> lock(services.mutex);
    services.operations[name] = std::move(operation);
}

bool RunAnnotationFileOperation(const std::string& name, DBAccessor db, const AnnotationFileRequest& request) {
    AnnotationFileOperation operation;
    {
        Services& services = GetServices();
        std::lock_guard<std::mutex> lock(services.mutex);
        auto it = services.operations.find(name);
        if (it != services.operations.end()) operation = it->second;
    }
    if (!operation) {
        QVWARN("%s is not available in this build.", name.c_str());
        return false;
    }
    try {
        return operation(std::move(db), request);
    } catch (const std::exception& e) {
        Print(LogError, "%s failed: %s", name.c_str(), e.what());
        return false;
    }
}

void InstallMeshIOFactory(MeshIOFactory factory) {
    Services& services = GetServices();
    std::lock_guard<std::mutex> lock(services.mutex);
    services.meshFactory = std::move(factory);
}

std::shared_ptr<MeshIO> CreateMeshIO() {
    MeshIOFactory factory;
    {
        Services& services = GetServices();
        std::lock_guard<std::mutex> lock(services.mutex);
        factory = services.meshFactory;
    }
    if (!factory) {
        QVWARN("The mesh manager is not available in this build.");
        return nullptr;
    }
    return factory();
}

}  // namespace ProjectIO
