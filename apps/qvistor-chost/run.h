/* qvistor-chost run: starts the engine through the exports in one of its run modes, drives
   frames, optionally grabs a picture of the scene, and stops it. */
#ifndef QVISTOR_CHOST_RUN_H
#define QVISTOR_CHOST_RUN_H

/* argv holds the options after "run"; returns the process's exit code. */
int RunEngine(int argc, char** argv);

#endif
