#include "rendering/kztextengine/kzfontface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace KZ {

struct FontFace::Stream {
    FT_StreamRec record;
    FileHandle file;
};

namespace {

// FreeType's read call: a count of 0 only seeks, and then 0 means success.
unsigned long ReadStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    auto* file = static_cast<FileHandle*>(stream->descriptor.pointer);
    if (offset > stream->size) return count == 0 ? 1 : 0;
    file->Seek(offset);
    if (count == 0) return 0;
    uint64_t bytesRead = 0;
    file->Read(buffer, count, &bytesRead);
    return static_cast<unsigned long>(bytesRead);
}

void CloseStream(FT_Stream) {}

}  // namespace

std::unique_ptr<FontFace> FontFace::Open(FT_LibraryRec_* library, const std::string& path, int32_t faceIndex) {
    if (!library || path.empty()) return nullptr;
    std::unique_ptr<FontFace> face(new FontFace());
    face->m_stream = std::make_unique<Stream>();
    FileHandle file = FileSystem::OpenFile(path);
    if (!file.Valid()) return nullptr;
    const uint64_t size = file.GetSize();
    constexpr uint64_t k_largestFont = 256ull << 20;
    if (size == 0 || size > k_largestFont) return nullptr;
    // FreeType seeks for every glyph it loads; a disk file would pay a system call each
    // time, so the font is read once into a memory file and the stream reads from that.
    if (file.GetPointerConst() == nullptr) {
        auto memory = std::make_shared<MemoryFile>(nullptr, size);
        file.Seek(0);
        if (!memory->GetPointer() || !file.Read(memory->GetPointer(), size)) return nullptr;
        file = FileHandle(memory, path);
    }
    face->m_stream->file = file;
    FT_StreamRec& record = face->m_stream->record;
    std::memset(&record, 0, sizeof(record));
    record.size = static_cast<unsigned long>(size);
    record.descriptor.pointer = &face->m_stream->file;
    record.read = ReadStream;
    record.close = CloseStream;
    FT_Open_Args args;
    std::memset(&args, 0, sizeof(args));
    args.flags = FT_OPEN_STREAM;
    args.stream = &record;
    FT_Face handle = nullptr;
    if (FT_Open_Face(library, &args, faceIndex, &handle) != 0) return nullptr;
    face->m_face = handle;
    FT_Set_Pixel_Sizes(handle, 0, 16);
    return face;
}

FontFace::~FontFace() {
    if (m_face) FT_Done_Face(m_face);
}

}  // namespace KZ
