/*
 * Opens a project in the engine through the CSharp_ exports and, given an output folder, fills its
 * annotation managers, writes them out and reads the counting files back before printing totals.
 * Annotate checks the arguments and paths first, starts the engine and hands over to Run, which
 * opens the project, collects the manager handles and runs the steps in order. Steps return 0 for
 * success, so the first failing one stops the rest and the report. Values cross the exports as
 * untyped handles, so each one created here needs the delete call of its own type.
 */
#include "annotate.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "hostcallbacks.h"
#include "hostvalues.h"
#include "openproject.h"
#include "qvistorexports.h"

static const char* const k_command = "annotate";

/* Returns 2, so that a caller can tell a wrong command line from a run that failed, which returns
   1. */
static int AnnotateUsage(const char* why) {
    fprintf(stderr, "qvistor-chost annotate: %s\n", why);
    fprintf(stderr, "usage: qvistor-chost annotate PROJECT [--out FOLDER | --report]\n");
    return 2;
}

/* Two opposite corners in model space; VolumeBox fills them and At interpolates between them on
   each axis. */
typedef struct Box3 {
    float min[3];
    float max[3];
} Box3;

/* The point at fractions (fx, fy, fz) of the box, as a new vec3 the caller deletes. */
static void* At(const Box3* box, float fx, float fy, float fz) {
    /* On an axis from 2 to 10 a fraction of 0.25 gives 2 + 0.25 * 8 = 4. Fractions are not
       clamped, so one outside 0 to 1 gives a point outside the box. */
    return CSharp_new_vec3(box->min[0] + fx * (box->max[0] - box->min[0]), box->min[1] + fy * (box->max[1] - box->min[1]),
                           box->min[2] + fz * (box->max[2] - box->min[2]));
}

/* Takes over the handle and deletes it, so a getter's result can be passed straight in; the caller
   must not use that handle again. */
static void ReadVec3(void* vector, float out[3]) {
    out[0] = CSharp_vec3_x_get(vector);
    out[1] = CSharp_vec3_y_get(vector);
    out[2] = CSharp_vec3_z_get(vector);
    CSharp_delete_vec3(vector);
}

/* The volume's box in the project's model space: a region spanning everything is clamped to
   it. The region is left hidden. */
static Box3 VolumeBox(void* roi) {
    Box3 box;
    /* The corners have to lie beyond the volume on every axis, or the box read back would be
       smaller than the volume. The call sets the manager's own region, so this has to run before
       AddAnnotations sets the region it wants to save. */
    void* low = CSharp_new_vec3(-1e6f, -1e6f, -1e6f);
    void* high = CSharp_new_vec3(1e6f, 1e6f, 1e6f);
    CSharp_ROIManager_SetRoiBB__SWIG_0(roi, low, high, 0);
    CSharp_delete_vec3(low);
    CSharp_delete_vec3(high);
    ReadVec3(CSharp_ROIManager_GetMin(roi), box.min);
    ReadVec3(CSharp_ROIManager_GetMax(roi), box.max);
    return box;
}

/* Handles fetched from the open project by FindManagers; nothing here deletes them. */
typedef struct Managers {
    void* counts;
    void* decorations;
    void* regions;
    void* traces;
    void* onions;
    void* skeletons;
} Managers;

static int FindManagers(void* project, Managers* m) {
    /* The base-class getters need the upcast handle, while GetROIManager takes the derived one.
       Both are void*, so the compiler would not notice a mix-up. */
    void* base = CSharp_VoxelProject_SWIGUpcast(project);
    m->counts = CSharp_BaseProject_GetCountingPointManager(base);
    m->decorations = CSharp_BaseProject_GetDecoratorToolManager(base);
    m->regions = CSharp_VoxelProject_GetROIManager(project);
    m->traces = CSharp_BaseProject_GetPointTraceManager(base);
    m->onions = CSharp_BaseProject_GetOnionTrackingManager(base);
    m->skeletons = CSharp_BaseProject_GetSWCManager(base);
    /* All six are required even for a plain report, which reads only three of them, so the later
       steps need no null checks. */
    if (m->counts && m->decorations && m->regions && m->traces && m->onions && m->skeletons) return 0;
    return FailCommand(k_command, "the project offers no annotation managers");
}

/* Three counting points of three colours, two arrows and a box, a region, a trace over three
   frames, an onion series and a skeleton of three nodes on two edges. */
static int AddAnnotations(const Managers* m) {
    Box3 volume = VolumeBox(m->regions);
    for (int i = 0; i < 3; ++i) {
        /* The points lie at 0.3, 0.5 and 0.7 of the x axis; the loop index also picks the colour. */
        void* p = At(&volume, 0.3f + 0.2f * (float)i, 0.5f, 0.5f);
        CSharp_CountingPointManager_InsertPoint(m->counts, p, i);
        CSharp_delete_vec3(p);
    }
    /* glm::vec4 and glm::ivec4 have no host class: their handle is the address of the components. */
    int color[4] = {255, 128, 0, 255};
    /* Both arrows share a tail at the far corner. The tips differ by one model unit in z, not by a
       fraction of the box: with min z at -4 they lie at -4 and -3. */
    for (int i = 0; i < 2; ++i) {
        float tip[4] = {volume.min[0], volume.min[1], volume.min[2] + (float)i, 1.0f};
        float tail[4] = {volume.max[0], volume.max[1], volume.max[2], 1.0f};
        CSharp_DecoratorToolManager_PushArrow(m->decorations, tip, tail, 0.01f, color);
    }
    /* The fourth component is 1, as for a position in homogeneous coordinates. */
    float low[4] = {volume.min[0], volume.min[1], volume.min[2], 1.0f};
    float high[4] = {volume.max[0], volume.max[1], volume.max[2], 1.0f};
    CSharp_DecoratorToolManager_PushBox(m->decorations, low, high, 0.005f, color);

    void* a = At(&volume, 0.25f, 0.25f, 0.25f);
    void* b = At(&volume, 0.75f, 0.75f, 0.75f);
    /* From 0.25 to 0.75 on each axis, the region covers 0.5 * 0.5 * 0.5 = 1/8 of the volume.
       SaveRoiMeta is given no corners, so they must be set before it is called. */
    CSharp_ROIManager_SetRoiBB__SWIG_1(m->regions, a, b);
    CSharp_ROIManager_SaveRoiMeta__SWIG_1(m->regions);
    CSharp_delete_vec3(a);
    CSharp_delete_vec3(b);

    for (uint32_t frame = 0; frame < 3; ++frame) {
        void* p = At(&volume, 0.2f + 0.3f * (float)frame, 0.4f, 0.5f);
        /* The frame number is passed by address, so it has to be a variable. Frames 0, 1 and 2 get
           x fractions 0.2, 0.5 and 0.8, all in trace 0. */
        CSharp_PointTraceManager_InsertPoint(m->traces, 0, &frame, p);
        CSharp_delete_vec3(p);
    }
    void* onion = At(&volume, 0.5f, 0.6f, 0.5f);
    /* The colour comes back as an ivec3, so it needs a different delete call from the point beside
       it. */
    void* red = CSharp_GetOnionColorValue(0);
    CSharp_OnionTrackingManager_CreatePointSeries(m->onions, 0, onion, red);
    CSharp_delete_vec3(onion);
    CSharp_delete_ivec3(red);

    /* Edges name their ends by the numbers InsertPoint returns, so these are kept until all three
       nodes exist. */
    int64_t nodes[3];
    for (int i = 0; i < 3; ++i) {
        void* p = At(&volume, 0.3f + 0.2f * (float)i, 0.3f, 0.5f);
        nodes[i] = CSharp_SWCManager_InsertPoint(m->skeletons, p, 1.0f, 3);
        CSharp_delete_vec3(p);
    }
    /* The middle node is in both edges, which joins the three into one chain. */
    CSharp_SWCManager_InsertEdge(m->skeletons, nodes[0], nodes[1]);
    CSharp_SWCManager_InsertEdge(m->skeletons, nodes[1], nodes[2]);
    /* No insertion is checked by itself; errors the host has collected are looked at once, after
       the last call. Any count above zero ends the run before a file is written. */
    HostError error = TakeHostError();
    if (error.count) {
        fprintf(stderr, "qvistor-chost annotate: adding the annotations reported: %s\n", error.message);
        return 1;
    }
    return 0;
}

/* The file's coordinates as the project's file exports write them: centred, in physical units. */
static void* ProjectFrame(void* file) {
    /* The integer dimensions are turned into floats because the frame takes both values as vec3.
       The caller deletes the frame. */
    void* voxel = CSharp_Project_GetVoxelSize(file);
    Size3 size = TakeSize(CSharp_Project_GetProjectDimensionsInUnitVoxels(file));
    void* extent = CSharp_new_vec3((float)size.x, (float)size.y, (float)size.z);
    void* frame = CSharp_new_CoordinateFrame__SWIG_1(voxel, extent);
    CSharp_delete_vec3(voxel);
    CSharp_delete_vec3(extent);
    return frame;
}

/* The signature shared by the CSV and JSON dumps, which lets Write serve them all; a result of 0
   means the file was not written. */
typedef unsigned (*Writer)(void* manager, void* path, void* frame);

static int Write(const char* folder, const char* name, Writer writer, void* manager, void* frame) {
    char file[4096];
    snprintf(file, sizeof file, "%s/%s", folder, name);
    void* path = CSharp_new_path(file);
    unsigned written = writer(manager, path, frame);
    /* Deleted before the result is looked at, so that both outcomes release it. */
    CSharp_delete_path(path);
    if (!written) {
        fprintf(stderr, "qvistor-chost annotate: %s was not written (the engine's log says why)\n", file);
        return 1;
    }
    printf("Wrote %s\n", file);
    return 0;
}

/* Separate from Write because the skeleton dumps take a name as a further argument. The SWC
   message spells out "skeleton" itself, so it has to change along with the name Export passes. */
static int WriteSkeleton(const char* folder, const char* name, int hoc, void* skeletons, void* frame) {
    char file[4096];
    snprintf(file, sizeof file, "%s/%s", folder, name);
    void* path = CSharp_new_path(file);
    unsigned written = hoc ? CSharp_SWCManager_DumpHOC(skeletons, path, frame, (char*)"annotated")
                           : CSharp_SWCManager_DumpSWC(skeletons, path, frame, (char*)"annotated");
    CSharp_delete_path(path);
    if (!written) {
        fprintf(stderr, "qvistor-chost annotate: %s was not written (the engine's log says why)\n", file);
        return 1;
    }
    /* An SWC file per neuron: the name without ".swc", the neuron's number in five digits. */
    if (hoc)
        printf("Wrote %s\n", file);
    else
        printf("Wrote %s/skeletonNNNNN.swc (one file per neuron)\n", folder);
    return 0;
}

static int Export(const Managers* m, void* file, const char* folder) {
    void* frame = ProjectFrame(file);
    /* Joined with + and not ||, so a failed file does not keep the others from being tried, and
       each failure prints its own line. C leaves the order of the operands open, so the order of
       the lines is not fixed. */
    int failed = Write(folder, "counts.csv", CSharp_CountingPointManager_DumpCSV, m->counts, frame) +
                 Write(folder, "counts.json", CSharp_CountingPointManager_DumpJSON, m->counts, frame) +
                 Write(folder, "traces.csv", CSharp_PointTraceManager_DumpCSV, m->traces, frame) +
                 Write(folder, "traces.json", CSharp_PointTraceManager_DumpJSON, m->traces, frame) +
                 Write(folder, "onion.csv", CSharp_OnionTrackingManager_DumpCSV, m->onions, frame) +
                 WriteSkeleton(folder, "skeleton.swc", 0, m->skeletons, frame) +
                 WriteSkeleton(folder, "skeleton.hoc", 1, m->skeletons, frame);
    CSharp_delete_CoordinateFrame(frame);
    return failed ? 1 : 0;
}

/* The written counting files read back by a manager of the host's own, given the engine's
   Core as the project gives its own managers: it follows the session's rules (a demonstration
   edits nothing) without touching the project. */
static int ReadBack(void* core, void* file, const char* folder) {
    static const char* const k_names[2] = {"counts.csv", "counts.json"};
    void* frame = ProjectFrame(file);
    /* -1 marks a file that was not read, which keeps it apart from one read with 0 points. */
    int totals[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        /* A new manager for each file, so the JSON total does not include the points read from the
           CSV. */
        void* counts = CSharp_new_CountingPointManager();
        CSharp_CountingPointManager_InjectCore(counts, core);
        char name[4096];
        snprintf(name, sizeof name, "%s/%s", folder, k_names[i]);
        void* path = CSharp_new_path(name);
        unsigned read = i == 0 ? CSharp_CountingPointManager_IngestCSV(counts, path, frame)
                               : CSharp_CountingPointManager_IngestJSON(counts, path, frame);
        if (read) totals[i] = CSharp_CountingPointManager_GetTotalCount(counts);
        CSharp_delete_path(path);
        CSharp_delete_CountingPointManager(counts);
    }
    CSharp_delete_CoordinateFrame(frame);
    if (totals[0] < 0 || totals[1] < 0) {
        fprintf(stderr, "qvistor-chost annotate: the written files could not be read back (the engine's log says why)\n");
        return 1;
    }
    printf("read back: points %d (CSV) %d (JSON)\n", totals[0], totals[1]);
    return 0;
}

/* What the managers hold and what the project's store counts for the current experiment. */
static void Report(const Managers* m, void* file) {
    /* The three lists are handles to delete here, after their sizes have been printed. */
    void* arrows = CSharp_DecoratorToolManager_GetArrowContainer(m->decorations);
    void* boxes = CSharp_DecoratorToolManager_GetBoxContainer(m->decorations);
    void* regions = CSharp_ROIManager_GetRoiList(m->regions);
    printf("managers: points %d arrows %u boxes %u regions %u\n", CSharp_CountingPointManager_GetTotalCount(m->counts),
           CSharp_ArrowList_size(arrows), CSharp_BoxList_size(boxes), CSharp_RoiMetaList_size(regions));
    CSharp_delete_ArrowList(arrows);
    CSharp_delete_BoxList(boxes);
    CSharp_delete_RoiMetaList(regions);
    /* The string is freed below, so the original pointer is kept apart from e, which replaces a
       null one for the calls. */
    char* experiment = (char*)CSharp_Project_GetCurrentExperiment(file);
    char* e = experiment ? experiment : (char*)"";
    printf("store: counts %d trace-points %d onion-series %d skeleton-nodes %d\n", CSharp_Project_GetNumberOfCounts(file, e),
           CSharp_Project_GetNumberOfTraces(file, e), CSharp_Project_GetNumberOfOnionSeries(file, e),
           CSharp_Project_GetNumberOfSkeletonNodes(file, e));
    free(experiment);
}

/* The project goes out through made and is not deleted here, even on failure, because Annotate
   must delete it after the driver. */
static int Run(void* driver, const char* projectPath, const char* out, void** made) {
    if (OpenEngineProject(driver, projectPath, k_command, made) != 0) return 1;
    Managers m;
    if (FindManagers(*made, &m) != 0) return 1;
    void* file = CSharp_VoxelProject_GetProjectFile(*made);
    int status = 0;
    if (out) {
        void* core = CSharp_qvApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
        /* Each step runs only if the one before returned 0: ReadBack needs the files from Export,
           which needs the annotations. The result is 0 or 1. */
        status = AddAnnotations(&m) || Export(&m, file, out) || ReadBack(core, file, out);
    }
    if (status == 0) Report(&m, file);
    /* Reached whether or not the steps succeeded, since the file handle belongs to this function,
       unlike the project. */
    CSharp_delete_Project(file);
    return status;
}

int Annotate(int argc, char** argv) {
    /* The first argument is already the project, not the program or command name. */
    if (argc < 1) return AnnotateUsage("a project is needed");
    const char* out = NULL;
    /* "PROJECT --out" without a folder is refused here by its count of 2. A project alone and one
       with --report take the same path, with out left null. */
    if (argc >= 2 && strcmp(argv[1], "--out") == 0) {
        if (argc != 3) return AnnotateUsage("--out needs one folder");
        out = argv[2];
    } else if (argc > 2 || (argc == 2 && strcmp(argv[1], "--report") != 0)) {
        return AnnotateUsage("unknown option");
    }
    /* Has to come before the engine starts, because the exports hand errors back to the host
       through these callbacks. */
    RegisterHostCallbacks();
    struct stat info;
    /* The folder must exist already; it is not created. Checking it now spares starting the engine
       for nothing. */
    if (out && (stat(out, &info) != 0 || !S_ISDIR(info.st_mode))) {
        fprintf(stderr, "qvistor-chost annotate: %s is not a folder\n", out);
        return 1;
    }
    if (!IsProject(argv[0])) {
        fprintf(stderr, "qvistor-chost annotate: %s is not a project\n", argv[0]);
        return 1;
    }
    void* driver = StartEngine(k_command);
    if (!driver) return 1;
    /* Stays null when Run fails before a project is made, and the delete below is then skipped. */
    void* project = NULL;
    int status = Run(driver, argv[0], out, &project);
    CSharp_delete_ExecutionDriver(driver);
    /* The host's project goes after the engine that held it. */
    if (project) CSharp_delete_VoxelProject(project);
    return status;
}
