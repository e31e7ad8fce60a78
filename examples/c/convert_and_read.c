/* A C host of libqvistor.so: turns a TIFF series into a project through the engine's C
   exports, opens the project again and reads its coarsest block (the whole volume at the
   lowest resolution), then prints the block's size and its mean sample.

   usage: convert_and_read REFERENCE.tif DIR NAME

   Every export is declared in qvistorexports.h, which the build writes beside the generated
   wrapper (build/sources/bindings/generated/). */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "qvistorexports.h"

enum { k_tiffType = 3, k_conversionDone = 4, k_valid = 5 };

/* The engine reports a failed call through the host's callbacks; this host keeps the first
   message of a call and prints it. */
static char s_error[1024];
static void OnError(const char* message) {
    if (!s_error[0]) snprintf(s_error, sizeof s_error, "%s", message ? message : "(null)");
}
static void OnArgumentError(const char* message, const char* parameter) {
    if (!s_error[0]) snprintf(s_error, sizeof s_error, "%s (%s)", message ? message : "(null)", parameter ? parameter : "");
}
/* Texts the engine hands back are made by the host, which frees them. */
static char* MakeString(const char* bytes) {
    if (!bytes) return NULL;
    char* copy = malloc(strlen(bytes) + 1);
    if (copy) strcpy(copy, bytes);
    return copy;
}

static int Fail(const char* what) {
    fprintf(stderr, "convert_and_read: %s%s%s\n", what, s_error[0] ? ": " : "", s_error);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: convert_and_read REFERENCE.tif DIR NAME\n");
        return 2;
    }
    SWIGRegisterExceptionCallbacks_libQvistor(OnError, OnError, OnError, OnError, OnError, OnError, OnError, OnError,
                                              OnError, OnError, OnError);
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(OnArgumentError, OnArgumentError, OnArgumentError);
    SWIGRegisterStringCallback_libQvistor(MakeString);

    /* The series the reference file belongs to, as one data provider. */
    void* series = CSharp_new_DirectoryDescription();
    CSharp_DirectoryDescription_InspectByReferenceFile(series, argv[1]);
    const int type = CSharp_DirectoryDescription_GetFileType(series);
    void* files = CSharp_DirectoryDescription_GetFileList(series);
    CSharp_delete_DirectoryDescription(series);
    if (type != k_tiffType || !files || CSharp_StringList_size(files) == 0) {
        CSharp_delete_StringList(files);
        return Fail("not a TIFF series");
    }
    void* source = CSharp_OpenTIFFs(files, 0);
    CSharp_delete_StringList(files);
    if (!source) return Fail("the TIFF files do not open");

    /* The conversion runs on the engine's own thread; the host polls its progress. */
    void* folder = CSharp_new_path(argv[2]);
    void* project = CSharp_CreateProject__SWIG_1(folder, argv[3]);
    CSharp_delete_path(folder);
    if (!project) {
        CSharp_delete_DataProvider(source);
        return Fail("the project could not be created");
    }
    void* driver = CSharp_new_ConversionDriver__SWIG_0(0);
    CSharp_ConversionDriver_SetInput(driver, source);
    CSharp_ConversionDriver_SetOutput(driver, project);
    CSharp_ConversionDriver_StartAsynchronous(driver);
    while (CSharp_ConversionDriver_GetPercentage(driver) < 100.0f) {
        struct timespec pause = {0, 20 * 1000000L};
        nanosleep(&pause, NULL);
    }
    CSharp_delete_ConversionDriver(driver);
    const int status = CSharp_Project_GetStatus(project);
    void* qvgPath = CSharp_Project_GetPathToQvgFile(project);
    char* qvg = qvgPath ? (char*)CSharp_path_string_(qvgPath) : NULL;
    CSharp_delete_path(qvgPath);
    CSharp_Project_Close(project);
    CSharp_delete_Project(project);
    CSharp_delete_DataProvider(source);
    if (status != k_conversionDone || !qvg) {
        free(qvg);
        return Fail("the conversion did not finish");
    }
    printf("Converted %s into %s\n", argv[1], qvg);

    /* The project opened again; block 0 is the root of its tree, the whole volume. */
    void* path = CSharp_new_path(qvg);
    free(qvg);
    project = CSharp_OpenProject(path);
    CSharp_delete_path(path);
    if (!project || CSharp_Project_GetStatus(project) != k_valid) {
        CSharp_delete_Project(project);
        return Fail("the project does not open");
    }
    void* reservation = CSharp_new_MemoryReservation();
    void* block = CSharp_Project_GetBlockSynchronous(project, 0, 0, reservation, 0);
    CSharp_delete_MemoryReservation(reservation);
    if (!block || !CSharp_Raster_Valid(block)) {
        CSharp_delete_Raster(block);
        CSharp_delete_Project(project);
        return Fail("the coarsest block does not read");
    }
    void* size = CSharp_Project_GetBlockSize(project);
    const int x = CSharp_ivec3_x_get(size), y = CSharp_ivec3_y_get(size), z = CSharp_ivec3_z_get(size);
    CSharp_delete_ivec3(size);
    const int bytes = CSharp_Raster_GetBytesPerVoxel__SWIG_0(block);
    double sum = 0.0;
    for (int k = 0; k < z; ++k)
        for (int j = 0; j < y; ++j) {
            const unsigned char* line = CSharp_Raster_GetScanLinePtr__SWIG_1(block, j, k);
            for (int i = 0; line && i < x; ++i)
                sum += bytes == 2 ? ((const unsigned short*)line)[i] : line[(size_t)i * bytes];
        }
    printf("Coarsest block: %d x %d x %d voxels of %d byte(s), mean sample %.1f\n", x, y, z, bytes,
           sum / ((double)x * y * z));
    CSharp_delete_Raster(block);
    CSharp_Project_Close(project);
    CSharp_delete_Project(project);
    return 0;
}
