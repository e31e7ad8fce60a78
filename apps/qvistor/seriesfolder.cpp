/*
 * Decides by name or by content whether a file counts as an image, and picks one file to stand for
 * a whole folder. The folder search runs each regular file through the same test and returns the
 * smallest matching path, or a failure text that asks the user for a file instead.
 */
#include "apps/qvistor/seriesfolder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace QvApp {

namespace {

// Lower case with the leading dot, the form the lookup compares against.
constexpr std::array<std::string_view, 12> k_imageExtensions{".tif", ".tiff", ".png", ".jpg", ".jpeg", ".dcm", ".ims",
                                                              ".vsi", ".oir", ".nd2", ".czi", ".lif"};

// DICOM places its mark after a 128-byte preamble. A file that is shorter or cannot be opened
// fails the seek or read and gives false.
bool HasDicomMark(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char mark[4] = {};
    return in.seekg(128) && in.read(mark, 4) && std::string_view(mark, 4) == "DICM";
}

}  // namespace

bool IsImageFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension.empty()) return HasDicomMark(file);
    return std::find(k_imageExtensions.begin(), k_imageExtensions.end(), extension) != k_imageExtensions.end();
}

KZ::Result<std::filesystem::path> FirstImageFile(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && IsImageFile(it->path())) files.push_back(it->path());
    if (error)
        return KZ::Status::IOError("the folder \"" + folder.string() + "\" cannot be listed: " + error.message() +
                                   "; give one image file of the series.");
    if (files.empty())
        return KZ::Status::NotFound("the folder \"" + folder.string() +
                                    "\" holds no image file (TIFF, PNG, JPEG, DICOM, Imaris, CZI, LIF, VSI, OIR or "
                                    "ND2); give one image file of the series.");
    // Directory order is unspecified, so the smallest path is taken. The order is by character:
    // "img10.tif" comes before "img2.tif".
    return *std::min_element(files.begin(), files.end());
}

}  // namespace QvApp
