/* Small values a C host takes from the engine: a vector copied out (and freed), and a failed
   command's line with the error the engine reported last. */
#ifndef QVISTOR_CHOST_HOSTVALUES_H
#define QVISTOR_CHOST_HOSTVALUES_H

typedef struct Size3 {
    int x, y, z;
} Size3;

/* Reads and frees an ivec3 the engine handed over; zeros for a null handle. */
Size3 TakeSize(void* vector);
/* Prints "qvistor-chost COMMAND: WHAT[: the engine's error]" and answers 1. */
int FailCommand(const char* command, const char* what);
/* 0 when FOLDER is a folder this process may write into; otherwise prints
   "qvistor-chost COMMAND: " and the cause (missing, not a folder, not writable) and answers 1. */
int CheckOutputFolder(const char* command, const char* folder);

#endif
