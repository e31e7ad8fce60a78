/* qvistor-chost: a C11 host of the engine's C exports (the interface a C# host uses), built
   from the generated header and libqvistor.so alone. */
#include <stdio.h>
#include <string.h>

#include "annotate.h"
#include "narrate.h"
#include "convert.h"
#include "seriesreport.h"
#include "render.h"
#include "room.h"
#include "run.h"
#include "selftest.h"

/* Answers 2, which main returns as the exit status for a wrong command line. */
static int Usage(void) {
    fprintf(stderr, "usage: qvistor-chost selftest [--engine]\n"
                    "       qvistor-chost run [--mode manual|async|auto] [--frames N] [--grab WxH] [--await-link SECONDS]\n"
                    "       qvistor-chost inspect SERIES_FILE [--out FOLDER]\n"
                    "       qvistor-chost room [--linger SECONDS]\n"
                    "       qvistor-chost room --display OUT.png [--swap]\n"
                    "       qvistor-chost narrate [--name NAME] [--seconds SECONDS]\n"
                    "       qvistor-chost convert REFERENCE DIR NAME [--8bit] [--no-check]\n"
                    "       qvistor-chost compare PROJECT_FILE PROJECT_FILE\n"
                    "       qvistor-chost status PROJECT_FILE\n"
                    "       qvistor-chost render PROJECT OUT.png [--render NAME] [--size WxH] [--timeout SECONDS]\n"
                    "       qvistor-chost annotate PROJECT [--out FOLDER | --report]\n");
    return 2;
}

/* Picks the command by the exact text of argv[1] and returns its result as the exit status. Each
   command gets the arguments after its own name: for "status a.prj", argc is 3 and ProjectStatus
   sees a count of 1 with "a.prj" at index 0. A command therefore counts its arguments from 0 and
   does not see the program's name. */
int main(int argc, char** argv) {
    /* Must come first, as the comparisons below read argv[1]. */
    if (argc < 2) return Usage();
    if (strcmp(argv[1], "run") == 0) return RunEngine(argc - 2, argv + 2);
    if (strcmp(argv[1], "inspect") == 0) return InspectSeries(argc - 2, argv + 2);
    if (strcmp(argv[1], "room") == 0) return RunRoom(argc - 2, argv + 2);
    if (strcmp(argv[1], "narrate") == 0) return Narrate(argc - 2, argv + 2);
    if (strcmp(argv[1], "convert") == 0) return ConvertSeries(argc - 2, argv + 2);
    if (strcmp(argv[1], "compare") == 0) return CompareProjects(argc - 2, argv + 2);
    if (strcmp(argv[1], "status") == 0) return ProjectStatus(argc - 2, argv + 2);
    if (strcmp(argv[1], "render") == 0) return RenderProject(argc - 2, argv + 2);
    if (strcmp(argv[1], "annotate") == 0) return Annotate(argc - 2, argv + 2);
    if (strcmp(argv[1], "selftest") == 0) return RunSelfTest(argc - 2, argv + 2);
    /* No command matched. An unknown word on its own is named before the usage text; followed by
       further arguments, it gets the usage text alone. */
    if (argc != 2) return Usage();
    fprintf(stderr, "qvistor-chost: unknown command '%s'\n", argv[1]);
    return Usage();
}
