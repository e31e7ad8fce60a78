// The palette tables: the sixteen built-in colour maps of the texture manager and the
// PNG colour maps of the user's pictures folder, each keyed by the SHA-256 of its pixels.
#include <epoxy/gl.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "volume/renderschemes/renderschemes.h"
#include "volume/renderschemes/texturereadback.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztexture/kzglcontext.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "kzframework/sha256.h"

namespace {

// A colour map is a strip of colours: anything larger is not one and is refused before
// the pixels are allocated.
constexpr png_uint_32 k_maxPaletteSide = 16384;
constexpr size_t k_maxPaletteBytes = size_t{64} << 20;

// The result of decoding, with rows packed without padding, unlike the rows of a Raster.
struct DecodedPNG {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    int bitDepth = 0;
    std::vector<unsigned char> pixels;  // rows one after another, 16-bit samples most significant byte first
};

// Releases libpng's structures on every way out of the decoder, including the return after a
// longjmp. The info pointer is passed only once it was created.
struct PNGReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PNGReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void SilentWarning(png_structp, png_const_charp) {}
// Damaged files are reported once by the caller, not by libpng on standard error.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Grey, grey with alpha and indexed images are converted to RGB or RGBA of their depth;
// 1, 2 and 4-bit samples become 8-bit. False (with `error`) when the file is refused.
bool DecodePalettePNG(FILE* file, DecodedPNG& out, std::string& error) {
    // Declared before setjmp, as is the rows vector below, so that a jump out of libpng does not
    // skip their destructors.
    PNGReadState state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, SilentWarning);
    if (!state.png) {
        error = "no PNG reader";
        return false;
    }
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        error = "no PNG reader";
        return false;
    }
    std::vector<png_bytep> rows;
    // Any libpng error in the calls below comes back here with a non-zero value, through
    // JumpOnError.
    if (setjmp(png_jmpbuf(state.png))) {
        error = "not a readable PNG image";
        out.pixels.clear();
        return false;
    }
    // Has to precede png_read_info, which applies the limits to the header: an image 20000 pixels
    // wide fails there, before any pixel memory is taken.
    png_set_user_limits(state.png, k_maxPaletteSide, k_maxPaletteSide);
    png_init_io(state.png, file);
    png_read_info(state.png, state.info);
    const int colorType = png_get_color_type(state.png, state.info);
    int depth = png_get_bit_depth(state.png, state.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(state.png);
    // Transparency stored outside the pixels becomes a real alpha channel, so an indexed image
    // with it ends up with 4 channels and one without it with 3.
    if (png_get_valid(state.png, state.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(state.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(state.png);
    png_set_interlace_handling(state.png);
    // From here on the getters describe the converted rows, not the file: a 1-bit grey image now
    // reports 3 channels of 8 bits.
    png_read_update_info(state.png, state.info);
    out.width = png_get_image_width(state.png, state.info);
    out.height = png_get_image_height(state.png, state.info);
    out.channels = png_get_channels(state.png, state.info);
    out.bitDepth = depth = png_get_bit_depth(state.png, state.info);
    if ((out.channels != 3 && out.channels != 4) || (depth != 8 && depth != 16)) {
        error = "has neither 3 nor 4 channels of 8 or 16 bits after conversion";
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.channels) * static_cast<size_t>(depth / 8);
    // Dividing the limit avoids overflow in the product. An RGBA8 row of 16384 pixels takes 65536
    // bytes, so 1024 such rows are accepted and 1025 are refused.
    if (rowBytes != png_get_rowbytes(state.png, state.info) || rowBytes == 0 || out.height == 0 ||
        rowBytes > k_maxPaletteBytes / out.height) {
        error = "is too large for a colour map";
        return false;
    }
    out.pixels.resize(rowBytes * out.height);
    rows.resize(out.height);
    // libpng writes through these pointers, so the pixel vector must not be resized after this.
    for (uint32_t y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + rowBytes * y;
    png_read_image(state.png, rows.data());
    png_read_end(state.png, nullptr);
    return true;
}

std::string LowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

// Decodes the file, derives its id, copies the pixels into a Raster, then registers a texture and
// a one-column raster under that id. False means the file was skipped and the tables are
// unchanged.
bool RenderSchemes::LoadPalettePNG(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        Print(LogWarning, "Colour map %s cannot be opened; skipped", path.c_str());
        return false;
    }
    DecodedPNG image;
    std::string error;
    if (!DecodePalettePNG(file.get(), image, error)) {
        Print(LogWarning, "Colour map %s %s; skipped", path.c_str(), error.c_str());
        return false;
    }
    const bool deep = image.bitDepth == 16;
    const bool alpha = image.channels == 4;
    // Taken from the decoded samples before padding and byte swapping, so the id depends neither
    // on the host's byte order nor on the file's name or compression.
    const std::string id = sha256(image.pixels.data(), image.pixels.size());
    const Raster::DataType type = alpha ? (deep ? Raster::RGBA16 : Raster::RGBA8) : (deep ? Raster::RGB16 : Raster::RGB8);
    const glm::ivec3 size(static_cast<int>(image.width), static_cast<int>(image.height), 1);

    // The pixels in host byte order, in a raster's padded rows.
    Raster raster = Raster::ConstructEmpty(type, size);
    if (raster.GetDataSize() == 0) return false;
    const size_t rowBytes = image.pixels.size() / image.height;
    // Copied row by row because the two strides can differ: 5 RGB8 pixels fill 15 bytes in the
    // source and 16 in the raster.
    for (uint32_t y = 0; y < image.height; ++y) {
        unsigned char* target = raster.GetScanLinePtr(static_cast<int>(y), 0);
        const unsigned char* source = image.pixels.data() + rowBytes * y;
        if (!deep) {
            std::copy(source, source + rowBytes, target);
            continue;
        }
        for (size_t i = 0; i + 1 < rowBytes; i += 2) {
            // PNG samples are big-endian, so bytes 0x12 and 0x34 give 0x1234; memcpy then stores
            // it in the host order that GL_UNSIGNED_SHORT expects.
            const uint16_t sample = static_cast<uint16_t>((source[i] << 8) | source[i + 1]);
            std::memcpy(target + i, &sample, 2);
        }
    }

    // An id that is already registered keeps its texture, so a second file with the same pixels
    // creates no GL object.
    if (KZ::HasCurrentGLContext() && !GetPalettes().count(id)) {
        auto texture = KZ::Texture::Create();
        texture->Bind(0);
        // Matches the raster's rows, which are padded to 4 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, alpha ? (deep ? GL_RGBA16 : GL_RGBA8) : (deep ? GL_RGB16 : GL_RGB8), size.x,
                     size.y, 0, alpha ? GL_RGBA : GL_RGB, deep ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE,
                     raster.GetScanLinePtr(0, 0));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        texture->Unbind();
        texture->SetSize(size.x, size.y);
        GetPalettes().emplace(id, texture);
    } else if (!GetPalettes().count(id)) {
        // Without a GL context the id is still listed, with a null texture, so users of the table
        // must check the pointer.
        GetPalettes().emplace(id, nullptr);
    }
    // Done with or without a context: the map is reduced to one column of k_height colours. An
    // existing entry is kept.
    GetPaletteRaster().emplace(id, raster.Resize(glm::ivec3(1, TransferFunction::k_height, 1)));
    return true;
}

// Built-in maps come first, and only with a GL context because their pixels are read back from
// textures; the PNG files are loaded in either case.
void RenderSchemes::LoadPalettes() {
    if (KZ::HasCurrentGLContext()) {
        for (int n = 1; n <= 16; ++n) {
            char name[32];
            std::snprintf(name, sizeof(name), "ColorMap_%d.pvr", n);
            auto texture = KZ::TextureManager::GetInstance().GetTexture(name, false);
            if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) {
                Print(LogWarning, "Built-in colour map %s is missing", name);
                continue;
            }
            const Raster raster = ReadTextureRGBA8(*texture);
            if (raster.GetDataSize() == 0) continue;
            // RGBA8 rows are a multiple of 4 bytes long and need no padding, so the hash covers
            // pixels alone.
            const std::string id = sha256(raster.GetScanLinePtr(0, 0), raster.GetDataSize());
            GetPalettes().emplace(id, texture);
            // Links the zero-based number to the id: ColorMap_1.pvr is number 0. A missing map
            // leaves a gap and the later ones keep their numbers.
            GetOldPalettes().emplace(n - 1, id);
        }
    }
    std::filesystem::path pictures = KZ::FileSystem::GetAbsolutePath("", KZ::Location::UserPictures);
    // A path ending in a separator has no file name; parent_path then only drops that separator,
    // turning "a/Pictures/" into "a/Pictures".
    if (!pictures.has_filename()) pictures = pictures.parent_path();
    std::error_code ec;
    // The pictures folder and its product folder may both be missing on a new account.
    if (!std::filesystem::is_directory(pictures, ec)) std::filesystem::create_directories(pictures, ec);
    const std::filesystem::path folder = pictures / "QvistorColorMaps";
    if (!std::filesystem::is_directory(folder, ec)) KZ::FileSystem::MkDir(folder);
    // The error_code overloads do not throw: a folder that cannot be read ends the loop, keeping
    // the maps loaded so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (LowerExtension(it->path()) != ".png") continue;
        // The result is ignored on purpose of the loop: a refused file has been logged, and the
        // next one is still tried.
        LoadPalettePNG(it->path().string());
    }
}
