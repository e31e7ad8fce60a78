/* A project opened in a running engine through the exports, in the engine's own opening
   order, as the host commands that show or edit a project need it. */
#ifndef QVISTOR_CHOST_OPENPROJECT_H
#define QVISTOR_CHOST_OPENPROJECT_H

/* Whether the path holds a project the engine can open. */
int IsProject(const char* path);

/* Starts the engine in manual mode (frames are the caller's); NULL with the reason printed. */
void* StartEngine(const char* command);

/* Prints "qvistor-chost COMMAND: the engine did not start" with the cause that the start's
   RESULT (of Initialize or RunAsync) and the environment tell. */
void SayEngineDidNotStart(const char* command, int result);

/* Made for the Core, initialised, handed to the Core, its frame rate reset, named, its file
   opened and its first frame loaded. *made is the host's project (to delete after the engine),
   also when opening failed; 0 when the project is open, else 1 with the reason printed. */
int OpenEngineProject(void* driver, const char* path, const char* command, void** made);

#endif
