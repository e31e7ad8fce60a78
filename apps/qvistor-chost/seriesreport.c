/*
 * Runs the "inspect" command as one straight pass through the engine's C exports: series
 * description, TIFF stack, 8-bit filter, first channel, middle plane, written pictures, and the
 * same pictures read back. Each stage yields an opaque handle that the next one consumes, and a
 * handle is deleted as soon as nothing further here needs it. The plane stays alive until the end,
 * because the digest, the mirrored copy and both comparisons use it. A failing step releases what
 * is still held and then returns through one shared failure helper.
 */
#include "seriesreport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hostcallbacks.h"
#include "hostvalues.h"
#include "qvistorexports.h"

/* Indexed by the engine's numeric file type, so the order matters: entry 3 is "TIFF", matching
   k_tiffType, and entry 12 is the last. The bound in InspectSeries must change together with this
   table. */
static const char* const k_fileTypes[] = {"Invalid", "Imaris", "DICOM", "TIFF", "PNG", "JPEG", "BMP",
                                          "VSI",     "OIR",    "ND2",   "CZI",  "LIF", "Null"};
enum { k_tiffType = 3, k_workingDir = 9, k_digestSize = 32 };

/* Callers return this result as the command's exit status, so they delete their handles first. */
static int Fail(const char* what) { return FailCommand("inspect", what); }

/* Drops the const so that the caller can hand the string to free(): text returned by these exports
   is the caller's to release. */
static char* TakeText(const char* text) { return (char*)text; }

/* SHA-256 of the plane's rows in reading order (row 0, the top row of the source picture,
   first; no line padding), through the engine's scan-line addresses and hasher. */
static int PlaneDigest(void* raster, Size3 size, int bytesPerVoxel, char hex[2 * k_digestSize + 1]) {
    void* hasher = CSharp_new_SHA256();
    CSharp_SHA256_init(hasher);
    for (int y = 0; y < size.y; ++y) {
        void* line = CSharp_Raster_GetScanLinePtr__SWIG_0(raster, y, 0, 1);
        /* A refused line ends the digest with hex left unwritten; the caller must not print it
           after a 0. */
        if (!line) {
            CSharp_delete_SHA256(hasher);
            return 0;
        }
        CSharp_SHA256_update(hasher, line, (unsigned int)(size.x * bytesPerVoxel));
    }
    unsigned char digest[k_digestSize];
    CSharp_SHA256_final(hasher, digest);
    CSharp_delete_SHA256(hasher);
    /* Each step writes two digits and a terminator that the next step overwrites. The last byte, i
       = 31, fills positions 62 and 63 and ends the string at 64, hence the 65 characters of the
       buffer. */
    for (int i = 0; i < k_digestSize; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return 1;
}

/* The plane read back by a reader of the written file equals the plane written. */
static int SameVoxels(void* provider, void* plane, Size3 size) {
    void* offset = CSharp_new_ivec3(0, 0, 0);
    void* extent = CSharp_new_ivec3(size.x, size.y, 1);
    void* back = CSharp_DataProvider_ReadBlock(provider, offset, extent, 0);
    CSharp_delete_ivec3(offset);
    CSharp_delete_ivec3(extent);
    /* The order matters: a null result stops the chain before it is asked for validity or type.
       Equal data types are required before bytes are compared. */
    int same = back && CSharp_Raster_Valid(back) && CSharp_Raster_GetDataType(back) == CSharp_Raster_GetDataType(plane);
    for (int y = 0; same && y < size.y; ++y) {
        const void* a = CSharp_Raster_GetScanLinePtr__SWIG_1(back, y, 0);
        const void* b = CSharp_Raster_GetScanLinePtr__SWIG_1(plane, y, 0);
        /* Compares size.x bytes per row, which is a full row only at one byte per voxel;
           InspectSeries checks that before it calls here. */
        same = a && b && memcmp(a, b, (size_t)size.x) == 0;
    }
    CSharp_delete_Raster(back);
    return same;
}

/* The caller owns the list and deletes it once the open call has returned. */
static void* OneFileList(const char* path) {
    void* list = CSharp_new_StringList__SWIG_0();
    CSharp_StringList_Add(list, path);
    return list;
}

int InspectSeries(int argc, char** argv) {
    const char* file = NULL;
    const char* folder = ".";
    for (int i = 0; i < argc; ++i) {
        /* An "--out" without a value fails this test and, starting with a dash, the next one too,
           so it ends in the usage message, as does a second file name. */
        if (strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (argv[i][0] != '-' && !file)
            file = argv[i];
        else {
            fprintf(stderr, "usage: qvistor-chost inspect SERIES_FILE [--out FOLDER]\n");
            return 2;
        }
    }
    if (!file) {
        fprintf(stderr, "usage: qvistor-chost inspect SERIES_FILE [--out FOLDER]\n");
        return 2;
    }
    /* Where the pictures go is checked before the series is read. */
    if (CheckOutputFolder("inspect", folder) != 0) return 1;
    RegisterHostCallbacks();

    void* series = CSharp_new_DirectoryDescription();
    CSharp_DirectoryDescription_InspectByReferenceFile(series, file);
    const int type = CSharp_DirectoryDescription_GetFileType(series);
    /* The list is a handle of its own: it is still used after the description is deleted, and
       needs its own delete on both paths below. */
    void* files = CSharp_DirectoryDescription_GetFileList(series);
    const unsigned int count = files ? CSharp_StringList_size(files) : 0;
    char* pattern = TakeText(CSharp_DirectoryDescription_GetTemplateString(series));
    printf("series: type %s (%d), %u files, template %s\n", type >= 0 && type <= 12 ? k_fileTypes[type] : "?", type,
           count, pattern ? pattern : "");
    free(pattern);
    CSharp_delete_DirectoryDescription(series);
    if (type != k_tiffType || count == 0) {
        CSharp_delete_StringList(files);
        return Fail("not a TIFF series");
    }

    void* stack = CSharp_OpenTIFFs(files, 0);
    CSharp_delete_StringList(files);
    const Size3 size = TakeSize(CSharp_DataProvider_GetSize(stack));
    char* sampleType = TakeText(CSharp_GetDataTypeAsString(CSharp_DataProvider_GetDataType(stack)));
    printf("opened: %dx%dx%d, %d channels, %s\n", size.x, size.y, size.z, CSharp_DataProvider_GetChannelsCount(stack),
           sampleType ? sampleType : "");
    free(sampleType);
    /* A failed opening is recognised by an empty extent. Past this check size.z is at least 1, so
       the middle index below is in range. */
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) {
        CSharp_delete_DataProvider(stack);
        return Fail("the series did not open");
    }
    /* The filters share the stack's reader: its handle can go at once. */
    void* eight = CSharp_ConvertTo8Bit(stack);
    CSharp_delete_DataProvider(stack);
    void* first = CSharp_ExtractChannel(eight, 0);
    CSharp_delete_DataProvider(eight);

    /* Integer division: 7 planes give index 3, 8 give 4, and a single plane gives 0. */
    const int middle = size.z / 2;
    void* offset = CSharp_new_ivec3(0, 0, middle);
    void* extent = CSharp_new_ivec3(size.x, size.y, 1);
    void* plane = CSharp_DataProvider_ReadBlock(first, offset, extent, 0);
    CSharp_delete_ivec3(offset);
    CSharp_delete_ivec3(extent);
    CSharp_delete_DataProvider(first);
    /* One byte per voxel is a precondition of both the digest call and SameVoxels below. */
    if (!plane || !CSharp_Raster_Valid(plane) || CSharp_Raster_GetBytesPerVoxel__SWIG_0(plane) != 1) {
        CSharp_delete_Raster(plane);
        return Fail("the middle plane could not be read");
    }
    char digest[2 * k_digestSize + 1];
    if (!PlaneDigest(plane, size, 1, digest)) {
        CSharp_delete_Raster(plane);
        return Fail("a scan line was refused");
    }
    printf("plane %d: %dx%d 8-bit, rows top first sha256 %s\n", middle, size.x, size.y, digest);

    /* The writers put a raster's last row at the top (screen grabs are bottom first); the
       readers read the top row as row 0: mirrored, the picture shows the plane as read. */
    void* upright = CSharp_Raster_MirrorY(plane);

    char png[4096], tif[4096];
    snprintf(png, sizeof png, "%s/middle.png", folder);
    snprintf(tif, sizeof tif, "%s/middle.tif", folder);
    /* The TIFF is attempted only after the PNG succeeded, so the failure message names both paths. */
    const int wrote = upright && CSharp_WritePngFile__SWIG_0(upright, png, k_workingDir, 0) &&
                      CSharp_WriteTiffFile__SWIG_0(upright, 1, tif, 0);
    CSharp_delete_Raster(upright);
    if (!wrote) {
        CSharp_delete_Raster(plane);
        /* Room for both paths in full; the fixed words take 34 characters of the spare 64. */
        char what[sizeof png + sizeof tif + 64];
        snprintf(what, sizeof what, "the plane was not written to %s and %s", png, tif);
        return Fail(what);
    }
    printf("wrote: %s, %s\n", png, tif);

    /* Read back through a PNG reader made by the host: an export named after another reader
       class (and the interface's) dispatches to the PNG reader's own operations. */
    void* pngList = OneFileList(png);
    void* reader = CSharp_new_PNGReader();
    CSharp_PNGReader_OpenFiles(reader, pngList);
    CSharp_delete_StringList(pngList);
    const Size3 pngSize = TakeSize(CSharp_TIFFReader_GetSize(reader));
    const Size3 viaInterface = TakeSize(CSharp_IReader_GetSize(CSharp_PNGReader_SWIGUpcast(reader)));
    /* Deleted through the interface handle, which refers to the same reader: neither handle may be
       used afterwards. */
    CSharp_delete_IReader(CSharp_PNGReader_SWIGUpcast(reader));
    printf("png reader through TIFFReader_GetSize: %dx%dx%d, through IReader_GetSize: %dx%dx%d\n", pngSize.x,
           pngSize.y, pngSize.z, viaInterface.x, viaInterface.y, viaInterface.z);

    void* pngFiles = OneFileList(png);
    void* pngBack = CSharp_OpenPNGs(pngFiles);
    CSharp_delete_StringList(pngFiles);
    void* tifBack = CSharp_OpenTIFF(tif);
    /* Both comparisons run before any verdict, so the report shows the state of each format even
       when one differs. */
    const int pngSame = SameVoxels(pngBack, plane, size);
    const int tifSame = SameVoxels(tifBack, plane, size);
    CSharp_delete_DataProvider(pngBack);
    CSharp_delete_DataProvider(tifBack);
    CSharp_delete_Raster(plane);
    printf("read back: png %s, tiff %s\n", pngSame ? "equal" : "DIFFERENT", tifSame ? "equal" : "DIFFERENT");
    if (pngSize.x != size.x || pngSize.y != size.y || pngSize.z != 1) return Fail("the PNG reader was not reached");
    return pngSame && tifSame ? 0 : Fail("a written picture reads back different");
}
