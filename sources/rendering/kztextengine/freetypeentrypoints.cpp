// The FreeType functions the text engine calls, forwarded to FreeType opened when the first
// font is set up. FreeType and the Brotli libraries it needs stay out of the start of programs
// that draw no text (conversions, the command line). Without the library every call fails
// with FT_Err_Cannot_Open_Resource.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <string>

#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

// The function-local static is built on the first call, so the library object does not depend on
// the order in which other globals are initialised. Each forwarded call shares this one object.
Platform::LazyLibrary& FreeType() {
    static Platform::LazyLibrary s_library(QV_FREETYPE_SONAME);
    return s_library;
}

// Looks up one symbol and casts it to the type the caller names. The cast checks nothing, so
// `Function` must be the exact signature of `name`. A failed lookup logs the reason and returns
// null, which the caller has to handle before calling through it.
template <class Function>
Function* Entry(const char* name) {
    std::string why;
    void* address = FreeType().Symbol(name, &why);
    if (!address) Print(LogError, "Text cannot be drawn: %s", why.c_str());
    return reinterpret_cast<Function*>(address);
}

// Any nonzero FT_Error means failure, so callers that test the result against 0 take their
// ordinary error path when the library is not there.
constexpr FT_Error k_unavailable = FT_Err_Cannot_Open_Resource;

}  // namespace

extern "C" {

// These definitions carry FreeType's own names with C linkage, so ordinary calls in the engine
// resolve here. Their parameters must stay identical to the declarations in the included headers.
// A FreeType function the engine newly calls needs an entry here too.
FT_Error FT_Init_FreeType(FT_Library* library) { QV_FORWARD(FT_Init_FreeType, k_unavailable, library); }
FT_Error FT_Done_FreeType(FT_Library library) { QV_FORWARD(FT_Done_FreeType, k_unavailable, library); }
FT_Error FT_Open_Face(FT_Library library, const FT_Open_Args* args, FT_Long index, FT_Face* face) {
    QV_FORWARD(FT_Open_Face, k_unavailable, library, args, index, face);
}
FT_Error FT_Done_Face(FT_Face face) { QV_FORWARD(FT_Done_Face, k_unavailable, face); }
FT_Error FT_Set_Char_Size(FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height, FT_UInt horizontal, FT_UInt vertical) {
    QV_FORWARD(FT_Set_Char_Size, k_unavailable, face, width, height, horizontal, vertical);
}
FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt width, FT_UInt height) {
    QV_FORWARD(FT_Set_Pixel_Sizes, k_unavailable, face, width, height);
}
// The result is a glyph index and not an error code, so the fallback is 0, FreeType's index for a
// character the font does not have. An error code here would be taken for a real glyph.
FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong code) { QV_FORWARD(FT_Get_Char_Index, 0, face, code); }
FT_Error FT_Load_Glyph(FT_Face face, FT_UInt index, FT_Int32 flags) {
    QV_FORWARD(FT_Load_Glyph, k_unavailable, face, index, flags);
}

FT_Error FT_Get_Glyph(FT_GlyphSlot slot, FT_Glyph* glyph) { QV_FORWARD(FT_Get_Glyph, k_unavailable, slot, glyph); }
FT_Error FT_Glyph_Copy(FT_Glyph source, FT_Glyph* target) { QV_FORWARD(FT_Glyph_Copy, k_unavailable, source, target); }
FT_Error FT_Glyph_To_Bitmap(FT_Glyph* glyph, FT_Render_Mode mode, const FT_Vector* origin, FT_Bool destroy) {
    QV_FORWARD(FT_Glyph_To_Bitmap, k_unavailable, glyph, mode, origin, destroy);
}
FT_Error FT_Glyph_StrokeBorder(FT_Glyph* glyph, FT_Stroker stroker, FT_Bool inside, FT_Bool destroy) {
    QV_FORWARD(FT_Glyph_StrokeBorder, k_unavailable, glyph, stroker, inside, destroy);
}
// There is no result to carry a failure, so the void form of the macro takes no fallback value.
void FT_Done_Glyph(FT_Glyph glyph) { QV_FORWARD_VOID(FT_Done_Glyph, glyph); }

// GlyphAtlas does not look at this result. It tests its stroker pointer, which starts as null, and
// leaves outlines out when that is still null.
FT_Error FT_Stroker_New(FT_Library library, FT_Stroker* stroker) {
    QV_FORWARD(FT_Stroker_New, k_unavailable, library, stroker);
}
void FT_Stroker_Set(FT_Stroker stroker, FT_Fixed radius, FT_Stroker_LineCap cap, FT_Stroker_LineJoin join,
                    FT_Fixed miterLimit) { QV_FORWARD_VOID(FT_Stroker_Set, stroker, radius, cap, join, miterLimit); }
void FT_Stroker_Done(FT_Stroker stroker) { QV_FORWARD_VOID(FT_Stroker_Done, stroker); }

}  // extern "C"
