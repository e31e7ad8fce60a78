#pragma once
// Opening the projects that are read in place: an Imaris file and a MouseLight tile set.
// The project functions call these after resolving a path and checking the registry of
// open projects.
#include <filesystem>
#include <memory>
#include <string>

#include "projectfileio/project.h"

namespace ProjectIO {

// Opens folder/name.ims with its metadata database, gives the project its coordinate frame
// and brings in the file's spots and filaments, the filaments through `formats`. An empty
// handle (reported) when the file is missing, truncated or not in the Imaris layout.
// Read-only, nothing on disk changes: its metadata is a private copy (see OpenMode).
Project OpenImarisProject(const std::filesystem::path& folder, const std::string& name, bool readOnly = false,
                          std::shared_ptr<const AnnotationFormats> formats = nullptr);
// Opens a MouseLight tile set from its JSON description; an empty handle (reported) when
// the description or its root tile cannot be used.
Project OpenMouselightTiles(const std::filesystem::path& descriptionFile, bool readOnly = false);

}  // namespace ProjectIO
