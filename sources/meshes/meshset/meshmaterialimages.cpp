// The material texture of an imported mesh: one slice per material, stacked from the image
// files the loaders found or extracted, resized to the largest image (width padded to a
// multiple of 4), and stored as the mesh's material record.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "meshes/meshset/meshfileloaders.h"
#include "meshes/meshset/surfacemesh.h"
#include "voxels/jpegreader.h"
#include "voxels/pngreader.h"
#include "kzframework/kzassert.h"

namespace {

std::string ImageExtension(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    while (!extension.empty() && (extension.back() == ' ' || extension.back() == '\t')) extension.pop_back();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

Raster ReadWhole(IReader& reader) {
    const glm::ivec3 size = reader.GetSize();
    return reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
}

}  // namespace

namespace MeshFileLoaders {

bool CombineMaterialImages(const std::string& name, const std::vector<std::string>& images, ProjectIO::DBAccessor& db) {
    if (images.empty()) {
        Print(LogInfo, "Image files not found, aborting");
        return false;
    }
    std::vector<std::unique_ptr<IReader>> readers(images.size());
    glm::ivec2 largest(1, 1);
    int first = -1;
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].empty()) continue;
        const std::string extension = ImageExtension(images[i]);
        if (extension == ".png") {
            auto reader = std::make_unique<PNGReader>();
            if (reader->OpenFiles({images[i]}).IsOk()) readers[i] = std::move(reader);
        } else if (extension == ".jpg" || extension == ".jpeg") {
            auto reader = std::make_unique<JPEGReader>();
            if (reader->OpenFiles({images[i]}).IsOk()) readers[i] = std::move(reader);
        } else {
            // Another kind of image ends the whole step: nothing is stored.
            return false;
        }
        if (!readers[i]) continue;
        Print(LogInfo, "Image file %s decoded", std::filesystem::path(images[i]).filename().string().c_str());
        if (first < 0) first = int(i);
        const glm::ivec3 size = readers[i]->GetSize();
        largest = glm::max(largest, glm::ivec2(size.x, size.y));
    }
    if (first < 0) {
        Print(LogInfo, "Image files not found, aborting");
        return false;
    }
    Raster image = ReadWhole(*readers[size_t(first)]);
    if (!image.Valid()) return false;
    if (images.size() > 1) {
        const glm::ivec3 slice((largest.x + 3) / 4 * 4, largest.y, 1);
        Raster stack = Raster::ConstructEmpty(image.GetDataType(), glm::ivec3(slice.x, slice.y, int(images.size())));
        if (!stack.Valid()) return false;
        for (size_t i = 0; i < images.size(); ++i) {
            if (!readers[i]) continue;
            Raster one = int(i) == first ? image : ReadWhole(*readers[i]);
            // Images of another pixel type than the first cannot share its slices.
            if (!one.Valid() || one.GetDataType() != image.GetDataType()) continue;
            stack.PlaceResized(one, glm::ivec3(0, 0, int(i)), slice);
        }
        Print(LogInfo, "material texture images combined");
        image = std::move(stack);
    }
    SurfaceMesh mesh(name);
    return mesh.SaveMaterialTexture(image, db);
}

}  // namespace MeshFileLoaders
