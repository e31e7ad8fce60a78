// The first byte chooses a reader: 0 the narration file (".qvn"), otherwise the volume
// library's index text. A narration that reads writes back exactly the bytes it read; an
// index that reads writes a text that reads back to the same content.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datalibraries/volumelibraryjson.h"
#include "fuzzsupport.h"
#include "narration/narrationfile.h"

namespace {

std::string Bytes(const KZ::FileHandle& file) {
    return std::string(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

void Narration(const std::string& input) {
    KZ::FileHandle in = NewMemoryFile();
    in.Write(input.data(), input.size());
    in.Seek(0);
    NarrationFile record;
    if (!ReadNarrationFileRecord(in, record)) return;
    KZ::FileHandle out = NewMemoryFile();
    if (!WriteNarrationFileRecord(out, record)) abort();
    if (Bytes(out) != input.substr(0, in.Tell())) abort();
}

void Index(const std::string& input, bool oldest) {
    VolumeLibraryJson::Content content;
    std::string reason;
    if (!VolumeLibraryJson::Read(input, oldest, content, reason, nullptr)) {
        if (reason.empty()) abort();  // a refusal says why
        return;
    }
    const std::string text = VolumeLibraryJson::Write(content.entries, content.hashes, content.folders,
                                                      content.syncedFolders);
    VolumeLibraryJson::Content again;
    if (!VolumeLibraryJson::Read(text, false, again, reason, nullptr)) abort();
    if (VolumeLibraryJson::Write(again.entries, again.hashes, again.folders, again.syncedFolders) != text) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0) Narration(input);
    else Index(input, data[0] == 2);
    return 0;
}
