#define _POSIX_C_SOURCE 200809L /* strdup */

#include "openproject.h"

#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "hostcallbacks.h"
#include "qvistorexports.h"

int IsProject(const char* path) {
    void* handle = CSharp_new_path((char*)path);
    int answer = handle && CSharp_IsAProjectFile__SWIG_0(handle);
    CSharp_delete_path(handle);
    TakeHostError();
    return answer;
}

/* The project's name: the file's name without ".qvg", or the folder's name. */
static char* ProjectName(const char* path) {
    char* copy = strdup(path);
    if (!copy) return NULL;
    size_t length = strlen(copy);
    while (length > 1 && copy[length - 1] == '/') copy[--length] = '\0';
    char* name = strdup(basename(copy));
    free(copy);
    if (!name) return NULL;
    length = strlen(name);
    if (length > 4 && strcasecmp(name + length - 4, ".qvg") == 0) name[length - 4] = '\0';
    return name;
}

/* What the engine's start answers when its resource archive cannot be mounted. */
enum { k_noResources = 2 };

void SayEngineDidNotStart(const char* command, int result) {
    const char* display = getenv("DISPLAY");
    if (result == k_noResources)
        fprintf(stderr,
                "qvistor-chost %s: the engine did not start: its resource archive data.kz is neither in or above "
                "the working folder nor installed beside the engine library\n",
                command);
    else if (!display || !*display)
        fprintf(stderr,
                "qvistor-chost %s: the engine did not start: there is no X display (DISPLAY is not set; run it under "
                "xvfb-run -a)\n",
                command);
    else
        fprintf(stderr,
                "qvistor-chost %s: the engine did not start: no window with an OpenGL context could be made on "
                "display %s\n",
                command, display);
}

void* StartEngine(const char* command) {
    void* driver = CSharp_new_ExecutionDriver();
    int started = CSharp_ExecutionDriver_Initialize__SWIG_0(driver, 0);
    if (started != 0) {
        SayEngineDidNotStart(command, started);
        CSharp_delete_ExecutionDriver(driver);
        return NULL;
    }
    return driver;
}

int OpenEngineProject(void* driver, const char* path, const char* command, void** made) {
    void* core = CSharp_qvApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
    /* The volume alone: the meeting room is not drawn around it. */
    void* room = CSharp_Core_GetRoom(core);
    if (room) CSharp_RoomManager_SetRoomVisibleState(room, 0);
    CSharp_ExecutionDriver_Update(driver);

    void* project = CSharp_new_VoxelProject(core, 0);
    *made = project;
    if (!project) {
        fprintf(stderr, "qvistor-chost %s: the engine made no project: %s\n", command, TakeHostError().message);
        return 1;
    }
    void* base = CSharp_VoxelProject_SWIGUpcast(project);
    CSharp_VoxelProject_Init(project);
    CSharp_Core_SetProject(core, base);
    CSharp_VoxelProject_ResetFrameHz(project);
    char* name = ProjectName(path);
    CSharp_BaseProject_SetProjectName(base, name ? name : (char*)"");
    free(name);
    if (!CSharp_VoxelProject_OpenProjectFile__SWIG_0(project, (char*)path, 0, 1)) {
        fprintf(stderr, "qvistor-chost %s: %s could not be opened as a project (the engine's log says why)\n", command,
                path);
        return 1;
    }
    CSharp_VoxelProject_LoadFirstFrame(project);
    return 0;
}
