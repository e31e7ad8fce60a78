#include "projectfileio/annotationservices.h"

#include "kzframework/kzassert.h"
#include "kzframework/stringencoding.h"

namespace ProjectIO {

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

const std::shared_ptr<const AnnotationFormats>& EmptyAnnotationFormats() {
    static const std::shared_ptr<const AnnotationFormats> s_empty = std::make_shared<const AnnotationFormats>();
    return s_empty;
}

bool RunAnnotationFileOperation(const AnnotationFileOperation& operation, const char* name, DBAccessor db,
                                const AnnotationFileRequest& request) {
    if (!operation) {
        QVWARN("%s is not available in this build.", name);
        return false;
    }
    // The operation's writes wait for its end and are then stored in one atomic write: an
    // import that fails or is killed halfway leaves the records as they were, never a mix.
    DBAccessor staged = db.Staged();
    try {
        if (!operation(staged, request)) return false;
    } catch (const std::exception& e) {
        Print(LogError, "%s failed: %s", name, e.what());
        return false;
    }
    if (!staged.CommitStaged()) {
        Print(LogError, "%s: the project's database did not take the records; nothing was changed.", name);
        return false;
    }
    return true;
}

std::shared_ptr<MeshIO> CreateMeshIO(const AnnotationFormats& formats) {
    if (!formats.meshes) {
        QVWARN("The mesh manager is not available in this build.");
        return nullptr;
    }
    return formats.meshes();
}

}  // namespace ProjectIO
