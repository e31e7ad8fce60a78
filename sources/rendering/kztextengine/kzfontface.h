#pragma once
// FreeType faces read through the framework file system, so font paths resolve in the
// mounted archives and the resource folders.
#include <cstdint>
#include <memory>
#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace KZ {

class FontFace {
public:
    // Null when the file cannot be opened or is not a font FreeType reads.
    static std::unique_ptr<FontFace> Open(FT_LibraryRec_* library, const std::string& path, int32_t faceIndex);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    FT_FaceRec_* Get() const { return m_face; }

private:
    struct Stream;
    FontFace() = default;

    std::unique_ptr<Stream> m_stream;  // outlives the face, which reads through it
    FT_FaceRec_* m_face = nullptr;
};

}  // namespace KZ
