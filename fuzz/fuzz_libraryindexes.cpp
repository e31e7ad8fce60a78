// The first byte chooses a reader: 0 the narration file (".qvn"), otherwise the volume
// library's index text. A narration that reads writes back exactly the bytes it read; an
// index that reads writes a text that reads back to the same content (for texts of valid
// UTF-8 without NUL characters: jsoncpp's writer does not keep other bytes as they were).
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

bool IsPlainUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c == 0 ? 0 : c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

void Index(const std::string& input, bool oldest) {
    VolumeLibraryJson::Content content;
    std::string reason;
    if (!VolumeLibraryJson::Read(input, oldest, content, reason, nullptr)) {
        if (reason.empty()) abort();  // a refusal says why
        return;
    }
    if (!IsPlainUtf8(input)) return;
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
