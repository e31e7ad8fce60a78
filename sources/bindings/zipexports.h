#pragma once
// What the zip exports add to the engine's zip classes: null names refused before the
// reader or writer sees them, the directory node's map of subfolders as an opaque handle, and
// the record signatures as values the host reads one by one.
#include <map>
#include <string>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"

namespace QvBindings {

using ZipSubdirectories = std::map<std::string, KZ::ZipReader::Directory>;

// A null name is reported as a null argument ("path" / "name").
KZ::FileHandle OpenZipEntry(KZ::ZipReader& reader, const char* path);
bool AddZipDirectory(KZ::ZipWriter& writer, const char* name, bool scramble);
bool AddZipFile(KZ::ZipWriter& writer, const char* name, const KZ::FileHandle& file, int method, bool scramble);

ZipSubdirectories* SubdirectoriesOf(KZ::ZipReader::Directory& directory);
// Copies the given map into the node; null is reported, the node's own map is left as it is.
void SetSubdirectories(KZ::ZipReader::Directory& directory, const ZipSubdirectories* subdirectories);

struct ZipSignatures {
    static int LOCAL_HEADER;
    static int CENTRAL_DIRECTORY_FILE_HEADER;
    static int END_OF_CENTRAL_DIRECTORY_SIGN;
    static int END_OF_CENTRAL_DIRECTORY_64_SIGN;
    static int END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN;
};

}  // namespace QvBindings
