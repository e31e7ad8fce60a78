#define _XOPEN_SOURCE 700 /* nanosleep, nftw */
#include "convert.h"

#include <ftw.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "hostcallbacks.h"
#include "hostvalues.h"
#include "qvistorexports.h"

enum { k_tiffType = 3, k_treeK = 8, k_converting = 3, k_conversionDone = 4, k_valid = 5 };
/* KZ::Location::WorkingDir: relative paths count from the working directory. */
enum { k_workingDir = 9 };

static const char* const k_statusNames[] = {"invalid", "newer version", "conversion interrupted",
                                            "converting", "conversion done", "valid"};

typedef struct Geometry {
    Size3 blockSize;
    int height, frames, dataType, channels, status;
} Geometry;

static int Fail(const char* command, const char* what) { return FailCommand(command, what); }

/* The engine's error lines on the standard error, so that a refused project or a failed
   conversion says why. The engine hands over the prefix "E: ", the text and the line break
   separately. */
static _Thread_local int s_errorLine = 0;
static void ErrorsToStderr(const char* format, va_list args) {
    char text[4096];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (strcmp(text, "E: ") == 0) s_errorLine = 1;
    if (s_errorLine) fputs(text, stderr);
    if (strchr(text, '\n')) s_errorLine = 0;
}

static void WaitMilliseconds(long milliseconds) {
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

static int FileExists(const char* path) {
    FILE* file = path ? fopen(path, "rb") : NULL;
    if (file) fclose(file);
    return file != NULL;
}

static int RemoveEntry(const char* path, const struct stat* info, int kind, struct FTW* walk) {
    (void)info;
    (void)kind;
    (void)walk;
    return remove(path);
}

/* The folder holding `qvg` with all in it (links removed, not followed); 0 when it is gone.
   The project's creation emptied and made that folder, so all in it is this run's. */
static int RemoveProjectFolder(const char* qvg, char* folder, size_t size) {
    snprintf(folder, size, "%s", qvg);
    char* slash = strrchr(folder, '/');
    if (!slash || slash == folder) return -1;
    *slash = '\0';
    return nftw(folder, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

/* DIR/NAME/NAME.qvg made absolute as the engine makes it (null when it cannot be). */
static char* TargetProjectFile(const char* directory, const char* name) {
    void* relative = CSharp_new_path(directory);
    void* path = CSharp_FileSystem_GetAbsolutePath(relative, k_workingDir);
    CSharp_delete_path(relative);
    if (!path) return NULL;
    const size_t length = strlen(name) + 5;
    char* leaf = malloc(length);
    char* file = NULL;
    if (leaf) {
        snprintf(leaf, length, "%s.qvg", name);
        CSharp_path_append(path, name);
        CSharp_path_append(path, leaf);
        free(leaf);
        file = (char*)CSharp_path_string_(path);
    }
    CSharp_delete_path(path);
    return file;
}

static const char* StatusName(int status) { return status >= 0 && status <= 5 ? k_statusNames[status] : "?"; }

static void* Open(const char* file) {
    void* path = CSharp_new_path(file);
    void* project = CSharp_OpenProject(path);
    CSharp_delete_path(path);
    return project;
}

static Geometry Describe(void* project) {
    Geometry g;
    g.blockSize = TakeSize(CSharp_Project_GetBlockSize(project));
    g.height = CSharp_Project_GetPyramidHeight(project);
    g.frames = CSharp_Project_GetFrameCount(project);
    g.dataType = CSharp_Project_GetDataType(project);
    g.channels = CSharp_Project_GetChannelCount(project);
    g.status = CSharp_Project_GetStatus(project);
    return g;
}

/* The corner, in voxels of its level, of the block that `code` names at `level`: each base-8
   digit of the code, from the coarsest, says in which half of each axis the block lies. */
static Size3 BlockCorner(long long code, int level, Size3 blockSize) {
    Size3 c = {0, 0, 0};
    for (int p = level - 1; p >= 0; --p) {
        long long digit = code;
        for (int i = 0; i < p; ++i) digit /= k_treeK;
        digit %= k_treeK;
        if (digit & 1) c.x += 1 << p;
        if (digit & 2) c.y += 1 << p;
        if (digit & 4) c.z += 1 << p;
    }
    c.x *= blockSize.x;
    c.y *= blockSize.y;
    c.z *= blockSize.z;
    return c;
}

static long long Power(int base, int exponent) {
    long long v = 1;
    for (int i = 0; i < exponent; ++i) v *= base;
    return v;
}

/* A block read at once through the exports (null when the project has none there). */
static void* ReadBlock(void* project, int frame, long long path) {
    void* reservation = CSharp_new_MemoryReservation();
    void* block = CSharp_Project_GetBlockSynchronous(project, frame, (int)path, reservation, 0);
    CSharp_delete_MemoryReservation(reservation);
    if (block && !CSharp_Raster_Valid(block)) {
        CSharp_delete_Raster(block);
        return NULL;
    }
    return block;
}

/* One plane of the source (a TIFF stack reads whole planes only); null when refused. */
static void* ReadPlane(void* source, Size3 extent, int z, int frame) {
    void* offset = CSharp_new_ivec3(0, 0, z);
    void* size = CSharp_new_ivec3(extent.x, extent.y, 1);
    void* plane = CSharp_DataProvider_ReadBlock(source, offset, size, frame);
    CSharp_delete_ivec3(offset);
    CSharp_delete_ivec3(size);
    if (plane && !CSharp_Raster_Valid(plane)) {
        CSharp_delete_Raster(plane);
        return NULL;
    }
    return plane;
}

/* Whether the leaf at `corner` holds the source's voxels there and zeros past its edge. */
static int LeafEqualsSource(void* leaf, void* source, Size3 corner, Size3 blockSize, Size3 extent, int frame) {
    const size_t voxelBytes = (size_t)CSharp_Raster_GetBytesPerVoxel__SWIG_0(leaf);
    const size_t lineBytes = (size_t)blockSize.x * voxelBytes;
    int same = 1;
    for (int z = 0; same && z < blockSize.z; ++z) {
        void* plane = corner.z + z < extent.z ? ReadPlane(source, extent, corner.z + z, frame) : NULL;
        if (corner.z + z < extent.z && (!plane || (size_t)CSharp_Raster_GetBytesPerVoxel__SWIG_0(plane) != voxelBytes))
            same = 0;
        for (int y = 0; same && y < blockSize.y; ++y) {
            const unsigned char* line = CSharp_Raster_GetScanLinePtr__SWIG_1(leaf, y, z);
            size_t within = 0;
            if (plane && corner.y + y < extent.y && corner.x < extent.x) {
                within = (size_t)(extent.x - corner.x < blockSize.x ? extent.x - corner.x : blockSize.x) * voxelBytes;
                const unsigned char* wanted = CSharp_Raster_GetScanLinePtr__SWIG_1(plane, corner.y + y, 0);
                same = line && wanted && memcmp(line, wanted + (size_t)corner.x * voxelBytes, within) == 0;
            }
            for (size_t i = within; same && line && i < lineBytes; ++i) same = line[i] == 0;
            same = same && line;
        }
        CSharp_delete_Raster(plane);
    }
    return same;
}

/* The source as the conversion reads it: the series' TIFF stack, reduced to 8 bits on request. */
static void* OpenSource(const char* reference, int eightBit, const char* command) {
    void* series = CSharp_new_DirectoryDescription();
    CSharp_DirectoryDescription_InspectByReferenceFile(series, reference);
    const int type = CSharp_DirectoryDescription_GetFileType(series);
    void* files = CSharp_DirectoryDescription_GetFileList(series);
    CSharp_delete_DirectoryDescription(series);
    const unsigned int count = files ? CSharp_StringList_size(files) : 0;
    if (type != k_tiffType || count == 0) {
        CSharp_delete_StringList(files);
        Fail(command, "not a TIFF series");
        return NULL;
    }
    printf("Found %u file(s) from which to create the project.\n", count);
    void* stack = CSharp_OpenTIFFs(files, 0);
    CSharp_delete_StringList(files);
    const Size3 size = TakeSize(stack ? CSharp_DataProvider_GetSize(stack) : NULL);
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) {
        CSharp_delete_DataProvider(stack);
        Fail(command, "the image files could not be opened as one TIFF stack");
        return NULL;
    }
    if (!eightBit) return stack;
    void* reduced = CSharp_ConvertTo8Bit(stack);
    CSharp_delete_DataProvider(stack);
    printf("Marked for downsampling to 8-bit.\n");
    return reduced;
}

/* Reopens the project and reads every leaf block: each must equal the source. */
static int CheckAgainstSource(const char* qvg, void* source) {
    void* project = Open(qvg);
    if (!project) return Fail("convert", "the new project could not be opened");
    const Geometry g = Describe(project);
    const Size3 extent = TakeSize(CSharp_DataProvider_GetSize(source));
    long long checked = 0, different = 0;
    const long long first = (Power(k_treeK, g.height) - 1) / (k_treeK - 1);
    const long long leaves = Power(k_treeK, g.height);
    for (int frame = 0; g.status == k_valid && frame < g.frames; ++frame)
        for (long long code = 0; code < leaves; ++code) {
            const Size3 corner = BlockCorner(code, g.height, g.blockSize);
            void* leaf = ReadBlock(project, frame, first + code);
            if (!leaf) {
                /* Only blocks wholly past the source may be missing. */
                if (corner.x < extent.x && corner.y < extent.y && corner.z < extent.z) ++different;
                continue;
            }
            ++checked;
            if (!LeafEqualsSource(leaf, source, corner, g.blockSize, extent, frame)) ++different;
            CSharp_delete_Raster(leaf);
        }
    CSharp_Project_Close(project);
    CSharp_delete_Project(project);
    printf("Read back: status %d (%s), %lld leaf block(s) through GetBlockSynchronous, %lld different from the source.\n",
           g.status, StatusName(g.status), checked, different);
    return g.status == k_valid && checked > 0 && different == 0 ? 0 : Fail("convert", "the project does not read back as its source");
}

int ConvertSeries(int argc, char** argv) {
    const char* args[3] = {NULL, NULL, NULL};
    int count = 0, eightBit = 0, check = 1;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--8bit") == 0)
            eightBit = 1;
        else if (strcmp(argv[i], "--no-check") == 0)
            check = 0;
        else if (argv[i][0] != '-' && count < 3)
            args[count++] = argv[i];
        else
            count = 4;
    }
    if (count != 3) {
        fprintf(stderr, "usage: qvistor-chost convert REFERENCE DIR NAME [--8bit] [--no-check]\n");
        return 2;
    }
    RegisterHostCallbacks();
    /* POSIX function pointers convert to and from void*, as dlsym needs. */
    CSharp_LoggingFunc_set((void*)ErrorsToStderr);
    void* source = OpenSource(args[0], eightBit, "convert");
    if (!source) return 1;
    /* A project already there stays until the new one is complete: the engine builds the new
       one beside it and swaps them when it closes, so the old one is never removed here. */
    char* target = TargetProjectFile(args[1], args[2]);
    struct stat old;
    const int hadProject = target && stat(target, &old) == 0;
    void* folder = CSharp_new_path(args[1]);
    void* project = CSharp_CreateProject__SWIG_1(folder, args[2]);
    CSharp_delete_path(folder);
    void* qvgPath = project ? CSharp_Project_GetPathToQvgFile(project) : NULL;
    char* qvg = qvgPath ? (char*)CSharp_path_string_(qvgPath) : NULL;
    CSharp_delete_path(qvgPath);
    if (!project || !FileExists(qvg) || !target) {
        free(qvg);
        free(target);
        CSharp_delete_Project(project);
        CSharp_delete_DataProvider(source);
        return Fail("convert", "the project could not be created");
    }

    /* ConversionDriver(false): blocks down-sampled by the mean, as the running program does. */
    void* driver = CSharp_new_ConversionDriver__SWIG_0(0);
    CSharp_ConversionDriver_SetInput(driver, source);
    CSharp_ConversionDriver_SetOutput(driver, project);
    CSharp_ConversionDriver_StartAsynchronous(driver);
    /* The first line says the conversion began: a short one can end between two looks. */
    int shown = -1;
    for (float now = 0.0f; now < 100.0f; now = CSharp_ConversionDriver_GetPercentage(driver)) {
        if ((int)now != shown) {
            shown = (int)now;
            printf("Creating project: %d%% complete...\n", shown);
            fflush(stdout);
        }
        WaitMilliseconds(20);
    }
    const float seconds = CSharp_ConversionDriver_GetElapsedTime(driver);
    /* The driver's last handle waits for its run before it goes. */
    CSharp_delete_ConversionDriver(driver);
    const int status = CSharp_Project_GetStatus(project);
    CSharp_Project_Close(project);
    CSharp_delete_Project(project);
    /* Replaced only when the container at the target is another file than before. */
    struct stat now;
    const int replaced = !hadProject || (stat(target, &now) == 0 && (now.st_ino != old.st_ino || now.st_dev != old.st_dev));
    if (status != k_conversionDone || !replaced) {
        /* A conversion that stopped (a plane of the source could not be read, the project
           not written) leaves no project that only looks like one; the engine has thrown
           away a new project that was to replace one, and kept the old one. */
        char folder[4096];
        int removed = 0;
        if (hadProject) {
            removed = !FileExists(qvg);
            snprintf(folder, sizeof folder, "%s", qvg);
            char* slash = strrchr(folder, '/');
            if (slash && slash != folder) *slash = '\0';
        } else {
            removed = RemoveProjectFolder(qvg, folder, sizeof folder) == 0;
        }
        free(qvg);
        CSharp_delete_DataProvider(source);
        if (status != k_conversionDone)
            fprintf(stderr, "qvistor-chost convert: the conversion did not finish (status %d, %s): the source could not be "
                    "read whole or the project not written; ", status, StatusName(status));
        else
            fprintf(stderr, "qvistor-chost convert: the new project could not take the place of the old one (see the "
                    "log above); ");
        fprintf(stderr, "%s %s", removed ? "the unfinished project was removed:" : "the unfinished project could not be removed:",
                folder);
        if (hadProject) fprintf(stderr, "; the project that was there is kept: %s", target);
        fprintf(stderr, "\n");
        free(target);
        return 1;
    }
    /* The project's own path: where a replacement was built is gone now. */
    const char* made = hadProject ? target : qvg;
    printf("Creating project: 100%% complete in %.2f s: %s\n", seconds, made);
    const int result = check ? CheckAgainstSource(made, source) : 0;
    free(qvg);
    free(target);
    CSharp_delete_DataProvider(source);
    return result;
}

int CompareProjects(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: qvistor-chost compare PROJECT_FILE PROJECT_FILE\n");
        return 2;
    }
    RegisterHostCallbacks();
    void* a = Open(argv[0]);
    void* b = Open(argv[1]);
    const Geometry ga = Describe(a), gb = Describe(b);
    printf("geometry: blocks %dx%dx%d, height %d, %d frame(s), type %d, %d channel(s); status %d and %d\n",
           ga.blockSize.x, ga.blockSize.y, ga.blockSize.z, ga.height, ga.frames, ga.dataType, ga.channels, ga.status,
           gb.status);
    int same = ga.status == k_valid && gb.status == k_valid && memcmp(&ga.blockSize, &gb.blockSize, sizeof ga.blockSize) == 0 &&
               ga.height == gb.height && ga.frames == gb.frames && ga.dataType == gb.dataType && ga.channels == gb.channels;
    long long blocks = 0, different = 0;
    const long long total = (Power(k_treeK, ga.height + 1) - 1) / (k_treeK - 1);
    for (int frame = 0; same && frame < ga.frames; ++frame)
        for (long long path = 0; path < total; ++path) {
            void* x = ReadBlock(a, frame, path);
            void* y = ReadBlock(b, frame, path);
            if (!x || !y) {
                different += (x != NULL) != (y != NULL);
            } else {
                ++blocks;
                const size_t bytes = CSharp_Raster_GetDataSize(x);
                const unsigned char* px = CSharp_Raster_GetScanLinePtr__SWIG_1(x, 0, 0);
                const unsigned char* py = CSharp_Raster_GetScanLinePtr__SWIG_1(y, 0, 0);
                if (bytes != CSharp_Raster_GetDataSize(y) || !px || !py || memcmp(px, py, bytes) != 0) ++different;
            }
            CSharp_delete_Raster(x);
            CSharp_delete_Raster(y);
        }
    CSharp_delete_Project(a);
    CSharp_delete_Project(b);
    printf("compared %lld block(s): %lld different\n", blocks, different);
    return same && blocks > 0 && different == 0 ? 0 : Fail("compare", "the projects differ");
}

int ProjectStatus(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: qvistor-chost status PROJECT_FILE\n");
        return 2;
    }
    RegisterHostCallbacks();
    void* project = Open(argv[0]);
    const int status = CSharp_Project_GetStatus(project);
    printf("status %d (%s)\n", status, StatusName(status));
    CSharp_delete_Project(project);
    return 0;
}
