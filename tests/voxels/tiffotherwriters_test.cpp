// TIFF files as tifffile and libtiff's tools write them (MinIsWhite, palettes, colour planes
// stored apart, pyramids, XML descriptions that are not OME-XML), read voxel for voxel
// against tifffile's own reading of the same files; and headers whose tiles could only be
// damaged, refused before any tile is decoded.
#include "voxels/tiffreader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using QvTest::Quoted;

// Writes the files of the cases and, for every .tif of the folder (whoever wrote it), the
// voxels the reader should deliver, plane after plane, from tifffile's reading of that file:
// - the planes are the pages that are not reduced-resolution copies or masks (NewSubfileType
//   bits 0 and 2), in page order; tifffile leaves every page as it is stored;
// - pages of separate colour planes, which tifffile gives as (samples, height, width), hold
//   the samples of a pixel together;
// - MinIsWhite samples, which tifffile returns as stored (0 is white), are inverted: the
//   type's maximum minus the stored value; a 1-bit sample (tifffile's bool) is 0 or 255;
// - palette indices, which tifffile returns as stored, become the RGB colour of the page's
//   colour map as tifffile reads it (3 x 2^bits 16-bit entries): each entry's high byte,
//   or the entries as they stand when all are below 256.
constexpr const char* k_writer = R"PY(
import glob
import os
import subprocess
import sys
import numpy
import tifffile

folder = sys.argv[1]
rng = numpy.random.default_rng(11)


def path(name):
    return os.path.join(folder, name + ".tif")


def values(shape, dtype, high=None):
    high = numpy.iinfo(dtype).max if high is None else high
    return rng.integers(0, high, shape, endpoint=True).astype(dtype)


# MinIsWhite, 8 and 16 bits and 1 bit, in strips and tiles.
tifffile.imwrite(path("miniswhite8"), values((3, 10, 12), numpy.uint8), photometric="miniswhite")
tifffile.imwrite(path("miniswhite16"), values((2, 9, 7), numpy.uint16), photometric="miniswhite", compression="zlib")
bits = values((2, 10, 13), numpy.uint8, 1).astype(bool)
tifffile.imwrite(path("miniswhite1"), bits, photometric="miniswhite")
tifffile.imwrite(path("miniswhite1tiles"), values((1, 40, 35), numpy.uint8, 1).astype(bool),
                 photometric="miniswhite", tile=(16, 16))

# Palettes: 16-bit colour map entries, 8-bit ones, 16-bit indices, tiles.
tifffile.imwrite(path("palette8"), values((2, 11, 9), numpy.uint8), photometric="palette",
                 colormap=values((3, 256), numpy.uint16))
tifffile.imwrite(path("palette8small"), values((1, 6, 5), numpy.uint8), photometric="palette",
                 colormap=values((3, 256), numpy.uint16, 255))
tifffile.imwrite(path("palette16"), values((1, 7, 6), numpy.uint16), photometric="palette",
                 colormap=values((3, 65536), numpy.uint16))
tifffile.imwrite(path("palette8tiles"), values((1, 40, 33), numpy.uint8), photometric="palette",
                 colormap=values((3, 256), numpy.uint16), tile=(16, 16), compression="zlib")

# Samples in planes of their own: RGB stacks, two 16-bit channels in tiles, one Deflate strip
# per plane, big-endian samples, and libtiff's tiffcp turning a contiguous file into separate
# planes.
tifffile.imwrite(path("separate_rgb8"), values((3, 3, 8, 10), numpy.uint8), photometric="rgb",
                 planarconfig="separate")
tifffile.imwrite(path("separate_two16_tiles"), values((2, 2, 40, 36), numpy.uint16), photometric="minisblack",
                 planarconfig="separate", tile=(16, 16), compression="zlib", metadata=None)
tifffile.imwrite(path("separate_rgb16_onestrip"), values((2, 3, 30, 20), numpy.uint16), photometric="rgb",
                 planarconfig="separate", compression="zlib", rowsperstrip=30)
tifffile.imwrite(path("separate_rgb16_bigendian"), values((1, 3, 9, 7), numpy.uint16), photometric="rgb",
                 planarconfig="separate", byteorder=">")
tifffile.imwrite(os.path.join(folder, "contig.tiff"), values((2, 12, 14, 3), numpy.uint8), photometric="rgb")
subprocess.run(["tiffcp", "-p", "separate", "-r", "5", os.path.join(folder, "contig.tiff"), path("separate_tiffcp")],
               check=True)

# Pyramids: vips --pyramid's layout (the image, then its reduced copies, NewSubfileType 1, in
# tiles), a stack with a reduced copy after each plane, a thumbnail before the image, and
# tifffile's pyramidal OME-TIFF (its levels in SubIFDs).
image = values((64, 48), numpy.uint8)
with tifffile.TiffWriter(path("pyramid_vips")) as tif:
    tif.write(image, tile=(16, 16), compression="zlib", metadata=None)
    for level in (1, 2):
        tif.write(image[::2 ** level, ::2 ** level], tile=(16, 16), compression="zlib", subfiletype=1, metadata=None)
planes = values((3, 20, 24), numpy.uint16)
with tifffile.TiffWriter(path("pyramid_stack")) as tif:
    for plane in planes:
        tif.write(plane, metadata=None, contiguous=False)
        tif.write(plane[::2, ::2], subfiletype=1, metadata=None, contiguous=False)
with tifffile.TiffWriter(path("pyramid_thumbnail_first")) as tif:
    tif.write(image[::4, ::4], subfiletype=1, metadata=None)
    tif.write(image, metadata=None)
with tifffile.TiffWriter(path("pyramid_ome"), ome=True) as tif:
    stack = values((4, 32, 32), numpy.uint16)
    tif.write(stack, subifds=1, tile=(16, 16), metadata={"axes": "ZYX"})
    tif.write(stack[:, ::2, ::2], subfiletype=1, tile=(16, 16))

# XML descriptions that are not OME-XML: read as plain stacks.
for name, xml in (("xml_chrome", "<Metadata><Objective>CHROME 20x</Objective></Metadata>"),
                  ("xml_ome_without_namespace", "<OME><Image ID='Image:0'/><Image ID='Image:1'/></OME>"),
                  ("xml_other_root", '<Root xmlns:o="http://www.openmicroscopy.org/Schemas/OME/2016-06"><o:OME/></Root>')):
    tifffile.imwrite(path(name), values((3, 5, 6), numpy.uint8), photometric="minisblack", description=xml,
                     metadata=None)

# Refused: MinIsWhite floats, only reduced pages, XML in OME's namespace that does not parse.
tifffile.imwrite(path("refused_miniswhite_float"), numpy.zeros((4, 4), numpy.float32), photometric="miniswhite")
tifffile.imwrite(path("refused_only_reduced"), values((4, 4), numpy.uint8), subfiletype=1, metadata=None)
tifffile.imwrite(path("refused_broken_ome"), values((2, 4, 4), numpy.uint8), metadata=None,
                 description='<OME xmlns="http://www.openmicroscopy.org/Schemas/OME/2016-06"><Image>')
# A stack whose second directory claims 65535 entries: its pages past the first cannot be read.
tifffile.imwrite(path("refused_damaged_page"), values((3, 4, 4), numpy.uint8), photometric="minisblack", metadata=None)
with tifffile.TiffFile(path("refused_damaged_page")) as tif:
    second = tif.pages[1].offset
with open(path("refused_damaged_page"), "r+b") as f:
    f.seek(second)
    f.write(b"\xff\xff")

for file in sorted(glob.glob(os.path.join(folder, "*.tif"))):
    name = os.path.basename(file)[:-4]
    if name.startswith("refused") or name.startswith("tiles_"):
        continue
    planes = []
    with tifffile.TiffFile(file) as tif:
        for page in tif.pages:
            if page.subfiletype & 5:
                continue
            if page.bitspersample == 4:
                # tifffile unpacks 4-bit samples only with imagecodecs: the uncompressed strips
                # are unpacked here, high nibble first, each row starting at a byte.
                raw = b""
                with open(file, "rb") as f:
                    for offset, count in zip(page.dataoffsets, page.databytecounts):
                        f.seek(offset)
                        raw += f.read(count)
                packed = numpy.frombuffer(raw, numpy.uint8).reshape(page.imagelength, -1)
                a = numpy.stack([packed >> 4, packed & 15], -1).reshape(page.imagelength, -1)[:, :page.imagewidth]
            else:
                a = page.asarray()
            if page.planarconfig == 2 and page.samplesperpixel > 1:
                a = numpy.moveaxis(a, 0, -1)
            if page.photometric == 0:
                a = numpy.where(a, 0, 255).astype(numpy.uint8) if a.dtype == bool else numpy.iinfo(a.dtype).max - a
            elif page.photometric == 3:
                colormap = page.colormap
                table = colormap if colormap.max() < 256 else colormap >> 8
                a = numpy.moveaxis(table[:, a.astype(numpy.intp)], 0, -1).astype(numpy.uint8)
            elif a.dtype == bool:
                a = a.astype(numpy.uint8) * 255
            planes.append(a)
    numpy.ascontiguousarray(numpy.stack(planes)).astype(planes[0].dtype.newbyteorder("<")).tofile(
        os.path.join(folder, name + ".expected"))
)PY";

// A palette stack of 1- or 4-bit indices through libtiff: tifffile writes no packed indices.
bool WritePackedPalette(const fs::path& path, uint16_t bits) {
    // The file gets two pages that share one colour map. A failed row or directory write makes the
    // result false, which SetUp turns into a failed test. Only 1 and 4 bits are passed in, and the
    // row buffer below is sized for 4 bits at most.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    // One colour map entry for each value an index can take: 2 for 1-bit indices, 16 for 4-bit
    // ones. The same number bounds the indices written below, so none points past the map.
    const uint32_t count = 1u << bits;
    std::vector<uint16_t> red(count), green(count), blue(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The three ramps differ, so swapped colour channels would show. With 4 bits, index 1
        // becomes red 4369, green 64535 and blue 7 * 4096 = 28672, whose high bytes are 17, 252
        // and 112. Red reaches 65535 at the last index, so the script takes high bytes here and
        // not the entries as they stand.
        red[i] = uint16_t(i * 65535 / (count - 1));
        green[i] = uint16_t(65535 - i * 1000);
        // The remainder is taken before the scaling, which keeps the entry within 16 bits: the
        // largest is 15 * 4096 = 61440.
        blue[i] = uint16_t((i * 7 % count) * 4096);
    }
    bool ok = true;
    // The tags are set again for the second page because TIFFWriteDirectory ends the current
    // directory and starts the next one with default values.
    for (int page = 0; page < 2; ++page) {
        const uint32_t width = 13, height = 5;  // an odd width: each row ends inside a byte
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        // The depth has to be set before the colour map: libtiff takes 2^BitsPerSample entries
        // from each of the three arrays, and with the default of 1 bit it would keep only two of
        // them.
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        // Five rows at two a strip give strips of 2, 2 and 1 rows, so a page is read across strip
        // edges and ends in a short strip. The script joins the strips again before it unpacks
        // 4-bit rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        for (uint32_t y = 0; y < height; ++y) {
            // 13 indices of 4 bits take 52 bits, hence 7 bytes with the last half byte unused;
            // 1-bit rows fill only the first 2. The buffer must start as zeros for each row, since
            // the indices are ORed into it.
            uint8_t row[7] = {};
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t bit = x * bits;
                // Indices are packed from the high bits down. With 4 bits, x = 0 is shifted by 4
                // into the high half of byte 0 and x = 1 by 0 into its low half; on the first row
                // of page 0 that second index is 3. Adding the page number makes the two pages
                // differ, so reading the wrong page is noticed.
                row[bit / 8] |= uint8_t(((x * 3 + y * 5 + page) % count) << (8 - bits - bit % 8));
            }
            // Once a write has failed, the && skips the later ones, but the loops still run to
            // their end and the file is closed in one place.
            ok = ok && TIFFWriteScanline(tif, row, y, 0) == 1;
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

// A header claiming tiles of width x height over an image of imageWidth x imageHeight, with
// `stored` bytes of Deflate data in each tile: the small file a fuzzer finds.
bool WriteClaimedTiles(const fs::path& path, uint32_t imageWidth, uint32_t imageHeight, uint32_t tileWidth,
                       uint32_t tileHeight, uint16_t compression, size_t stored) {
    // The sizes go into the header as given, with no voxels to match them, so a few kilobytes on
    // disk can claim gigabytes. TIFF wants tile sides that are multiples of 16, which 65520 and
    // 5792 both are.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, imageWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, imageHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tileHeight);
    // Plain filler, not the output of a codec. The tests that use these files expect them to be
    // refused from the header, so the content never has to decode.
    const std::vector<uint8_t> bytes(stored, 0x5A);
    bool ok = true;
    // A raw write stores the bytes without running the codec, which is what lets a huge tile be
    // written cheaply. The call returns the number of bytes written or -1, so `stored` must be
    // above zero for the result to count as success. With the sizes used below there is exactly
    // one tile.
    for (ttile_t tile = 0; tile < TIFFNumberOfTiles(tif); ++tile)
        ok = ok && TIFFWriteRawTile(tif, tile, const_cast<uint8_t*>(bytes.data()), tmsize_t(bytes.size())) > 0;
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// Prepares a folder with the files under test and the voxels expected of them. GoogleTest builds a
// new fixture for each test, so the folder and the script run are not shared between tests, and a
// test may add files of its own without disturbing another.
class TIFFOtherWritersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The palette files must exist before the script runs: its last loop goes over the .tif
        // files in the folder and writes the .expected file of each, these two included. Written
        // later, they would have nothing to be compared with.
        ASSERT_TRUE(WritePackedPalette(m_dir / "palette1.tif", 1));
        ASSERT_TRUE(WritePackedPalette(m_dir / "palette4.tif", 4));
        const fs::path script = m_dir / "write.py";
        QvTest::WriteFileBytes(script, k_writer);
        // A fatal failure here keeps the test body from running, so a missing tool is reported as
        // such and not as a string of wrong voxels. The tool's log is read back into the message.
        ASSERT_TRUE(QvTest::RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(m_dir.Path()), m_dir / "write.log"))
            << "tifffile and tiffcp (scripts/install-deps.sh installs both) could not write the files: "
            << QvTest::ReadFileBytes(m_dir / "write.log");
    }
    // Case names are bare stems: the same name with .tif is the input and with .expected the
    // reference voxels.
    std::string File(const std::string& name) const { return (m_dir / (name + ".tif")).string(); }

    QvTest::ScratchDir m_dir;
};

// The plane's voxels without the scan-line padding.
std::string PlaneText(const Raster& plane) {
    // Only slice 0 is read, so the raster must hold a single plane, as those from the one-deep
    // ReadBlock and ReadRows calls here do. Padding has to go because the reference files are
    // tightly packed: a row of 13 RGB pixels is 39 bytes there.
    std::string bytes;
    for (int y = 0; y < plane.GetSize().y; ++y)
        bytes.append(reinterpret_cast<const char*>(plane.GetScanLinePtr(y, 0)), plane.GetScanLineSize());
    return bytes;
}

TEST_F(TIFFOtherWritersTest, PlanesHoldWhatTifffileReadsOfThem) {
    const struct {
        const char* name;
        // Width, height and planes, the reverse of the script's array order: its shape (3, 10, 12)
        // is {12, 10, 3} here. Reduced copies do not count as planes, so pyramid_vips, with three
        // pages, has a depth of 1.
        glm::ivec3 size;
        int channels;
        // The type delivered, which may differ from the type stored: 1-bit samples come out as
        // bytes of 0 or 255, and palette16 has 16-bit indices but 8-bit colours.
        ProjectIO::DataType type;
    } cases[] = {
        {"miniswhite8", {12, 10, 3}, 1, ProjectIO::UINT8},
        {"miniswhite16", {7, 9, 2}, 1, ProjectIO::UINT16},
        {"miniswhite1", {13, 10, 2}, 1, ProjectIO::UINT8},
        {"miniswhite1tiles", {35, 40, 1}, 1, ProjectIO::UINT8},
        {"palette8", {9, 11, 2}, 3, ProjectIO::UINT8},
        {"palette8small", {5, 6, 1}, 3, ProjectIO::UINT8},
        {"palette16", {6, 7, 1}, 3, ProjectIO::UINT8},
        {"palette8tiles", {33, 40, 1}, 3, ProjectIO::UINT8},
        {"palette1", {13, 5, 2}, 3, ProjectIO::UINT8},
        {"palette4", {13, 5, 2}, 3, ProjectIO::UINT8},
        {"separate_rgb8", {10, 8, 3}, 3, ProjectIO::UINT8},
        {"separate_two16_tiles", {36, 40, 2}, 2, ProjectIO::UINT16},
        {"separate_rgb16_onestrip", {20, 30, 2}, 3, ProjectIO::UINT16},
        {"separate_tiffcp", {14, 12, 2}, 3, ProjectIO::UINT8},
        {"separate_rgb16_bigendian", {7, 9, 1}, 3, ProjectIO::UINT16},
        {"pyramid_vips", {48, 64, 1}, 1, ProjectIO::UINT8},
        {"pyramid_stack", {24, 20, 3}, 1, ProjectIO::UINT16},
        {"pyramid_thumbnail_first", {48, 64, 1}, 1, ProjectIO::UINT8},
        {"pyramid_ome", {32, 32, 4}, 1, ProjectIO::UINT16},
        {"xml_chrome", {6, 5, 3}, 1, ProjectIO::UINT8},
        {"xml_ome_without_namespace", {6, 5, 3}, 1, ProjectIO::UINT8},
        {"xml_other_root", {6, 5, 3}, 1, ProjectIO::UINT8},
    };
    // Each case on its own: a case that fails stops only itself.
    const auto check = [&](const auto& c) {
        SCOPED_TRACE(c.name);
        // The recorder has to be in place before the file is opened, as the reason for a refusal
        // is logged during the open. ValueOr turns a failed open into an empty provider, which the
        // next check catches and reports with that log.
        QvTest::LogRecorder log;
        DataProvider provider = OpenTIFF(File(c.name)).ValueOr({});
        ASSERT_TRUE(provider.Valid()) << log.Text();
        EXPECT_FALSE(log.Contains("Colormap will be ignored")) << log.Text();
        ASSERT_EQ(provider.GetSize(), c.size);
        ASSERT_EQ(int(provider.GetChannelsCount()), c.channels);
        ASSERT_EQ(provider.GetDataType(), c.type);
        const std::string expected = QvTest::ReadFileBytes(m_dir / (std::string(c.name) + ".expected"));
        const size_t planeBytes = expected.size() / size_t(c.size.z);
        // Checks the reference file itself before it is cut into planes: palette4 must give 390 /
        // 2 = 195 bytes a plane, which is 13 * 5 * 3. A script that wrote a different number of
        // planes or another sample type is caught here and not as differing voxels.
        ASSERT_EQ(planeBytes, size_t(c.size.x) * c.size.y * c.channels * (c.type == ProjectIO::UINT16 ? 2 : 1));
        for (int z = 0; z < c.size.z; ++z) {
            const std::string plane = expected.substr(size_t(z) * planeBytes, planeBytes);
            const Raster whole = provider.ReadBlock({0, 0, z}, {c.size.x, c.size.y, 1}, 0);
            ASSERT_TRUE(whole.Valid()) << "plane " << z << ": " << provider.GetLastError();
            // Compared as a bool rather than with EXPECT_EQ, so that a mismatch does not print
            // whole planes of binary data.
            EXPECT_TRUE(PlaneText(whole) == plane) << "plane " << z;
            // As a conversion reads: bands of rows, and rows straight into the caller's places.
            const int rows = std::max(1, c.size.y / 3);
            for (int y0 = 0; y0 < c.size.y; y0 += rows) {
                // The last band may be shorter. A height of 40 gives bands of 13 rows from 0, 13
                // and 26, then a single row from 39; the band from 13 to 25 crosses the edge of
                // the 16-row tiles. Planes lower than 6 rows are read row by row.
                const int n = std::min(rows, c.size.y - y0);
                const size_t line = planeBytes / size_t(c.size.y);
                const std::string band = plane.substr(size_t(y0) * line, size_t(n) * line);
                const Raster read = provider.ReadRows(y0, n, z, 0);
                ASSERT_TRUE(read.Valid()) << "plane " << z << ", rows " << y0 << ": " << provider.GetLastError();
                EXPECT_TRUE(PlaneText(read) == band) << "plane " << z << ", rows " << y0;
                std::string place(band.size(), '\0');
                // One span covering the full width, with a stride equal to the packed row length.
                // The destination therefore has no gaps and can be compared with the expected band
                // directly.
                ASSERT_TRUE(provider.ReadRowsInto(y0, n, z, 0, {{0, c.size.x, reinterpret_cast<unsigned char*>(place.data()), line}}))
                    << provider.GetLastError();
                EXPECT_TRUE(place == band) << "plane " << z << ", rows " << y0 << " into places";
            }
        }
    };
    for (const auto& c : cases) check(c);
}

// A palette file's colours can be picked as any channels, as an RGB file's can.
TEST_F(TIFFOtherWritersTest, PaletteColoursAreChannelsToChoose) {
    DataProvider provider = OpenTIFF(File("palette8")).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    // Blue first, then red: the order of the list is the order of the samples in the delivered
    // pixels, and green is dropped.
    provider.SetIncludedChannels({2, 0});
    const std::string expected = QvTest::ReadFileBytes(m_dir / "palette8.expected");
    const Raster plane = provider.ReadBlock({0, 0, 1}, {9, 11, 1}, 0);
    ASSERT_TRUE(plane.Valid()) << provider.GetLastError();
    std::string picked;
    // The reference holds three bytes a pixel for both planes in a row. Plane 1 starts at pixel 9
    // * 11 = 99, thus at byte 297, so the first pair picked is byte 299 (blue) and byte 297 (red).
    for (size_t i = 9 * 11; i < 2 * 9 * 11; ++i) picked += {expected[3 * i + 2], expected[3 * i]};
    EXPECT_TRUE(PlaneText(plane) == picked);
}

TEST_F(TIFFOtherWritersTest, FilesThatCannotBeFollowedAreRefusedSayingWhy) {
    // Tiles of 65520 x 65520 (4.3 GB each to decode) in a file of 70 KB, coded with zstd, whose
    // ratio bounds nothing here; tiles of 32 MB over an image of 100 x 100.
    ASSERT_TRUE(WriteClaimedTiles(m_dir / "tiles_huge.tif", 65520, 65520, 65520, 65520, COMPRESSION_ZSTD, 70000));
    // Deflate can expand by roughly 1032 to 1, so 40000 bytes could yield about 41 million, more
    // than the 33547264 of one 5792 x 5792 tile. The size of the file alone does not rule this
    // tile out; its size against the image does.
    ASSERT_TRUE(WriteClaimedTiles(m_dir / "tiles_over_image.tif", 100, 100, 5792, 5792, COMPRESSION_ADOBE_DEFLATE, 40000));
    const struct {
        const char* name;
        // A std::string, because one of the reasons contains the path of the file, known only at
        // run time. Page numbers in the messages count from 0: the script damages the second
        // directory, which is page 1.
        std::string why;
    } cases[] = {
        {"refused_miniswhite_float", "MinIsWhite, and floating-point samples have no white to invert from"},
        {"refused_only_reduced", "holds reduced-resolution pages or masks only"},
        {"refused_broken_ome", "its OME-XML description cannot be parsed"},
        {"refused_damaged_page", "page 1 of " + File("refused_damaged_page") + " cannot be read"},
        {"tiles_huge", "its tiles of 65520x65520 take 4292870400 bytes each to decode"},
        {"tiles_over_image", "its tiles of 5792x5792 are larger than its 100x100 image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QvTest::LogRecorder log;
        // The time limit covers the open alone. Decoding a tile of 4292870400 bytes first would be
        // expected to overrun it, so the limit backs up the demand that the refusal comes from the
        // header. A steady clock is not affected by changes to the system time.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(OpenTIFF(File(c.name)).IsOk());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // A refusal for some other reason would not do: the log must give the expected cause and
        // also name the file, so that a user with many files knows which one to look at.
        EXPECT_TRUE(log.Contains(c.why)) << log.Text();
        EXPECT_TRUE(log.Contains(File(c.name))) << log.Text();
    }
}

}  // namespace
