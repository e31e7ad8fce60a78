/*
 * Forwards the host's zip calls to the engine and returns the engine's own result, throwing
 * NullArgument before the engine is touched when a C string is null. The subfolder map is handed
 * out by address but taken in by copy.
 */
#include "bindings/zipexports.h"

#include "bindings/nullargument.h"
#include "kzframework/kzfilesystem/kzzipformat.h"

namespace QvBindings {

KZ::FileHandle OpenZipEntry(KZ::ZipReader& reader, const char* path) {
    if (!path) throw NullArgument("path");
    return reader.OpenFile(path);
}

bool AddZipDirectory(KZ::ZipWriter& writer, const char* name, bool scramble) {
    if (!name) throw NullArgument("name");
    return writer.AddDirectory(name, scramble);
}

bool AddZipFile(KZ::ZipWriter& writer, const char* name, const KZ::FileHandle& file, int method, bool scramble) {
    if (!name) throw NullArgument("name");
    return writer.AddFile(name, file, method, scramble);
}

// Points into the node itself: edits through it change the directory at once, and it dangles when
// the node is destroyed.
ZipSubdirectories* SubdirectoriesOf(KZ::ZipReader::Directory& directory) { return &directory.m_subdirectories; }

void SetSubdirectories(KZ::ZipReader::Directory& directory, const ZipSubdirectories* subdirectories) {
    if (!subdirectories) throw NullArgument("subdirectories");
    // A pointer obtained from SubdirectoriesOf on the same node needs no copy.
    if (subdirectories != &directory.m_subdirectories) directory.m_subdirectories = *subdirectories;
}

// These are writable copies; a host changing one leaves the engine's constants as they are.
int ZipSignatures::LOCAL_HEADER = int(KZ::LOCAL_HEADER);
int ZipSignatures::CENTRAL_DIRECTORY_FILE_HEADER = int(KZ::CENTRAL_DIRECTORY_FILE_HEADER);
int ZipSignatures::END_OF_CENTRAL_DIRECTORY_SIGN = int(KZ::END_OF_CENTRAL_DIRECTORY_SIGN);
int ZipSignatures::END_OF_CENTRAL_DIRECTORY_64_SIGN = int(KZ::END_OF_CENTRAL_DIRECTORY_64_SIGN);
int ZipSignatures::END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN = int(KZ::END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN);

}  // namespace QvBindings
