#ifndef QVISTOR_CHOST_SELFTEST_H
#define QVISTOR_CHOST_SELFTEST_H

/* Drives the C exports as a host does: callbacks registered first, a notification object
   connected from C, a table of null arguments and their messages, and every constructor of
   the export set made, used and deleted. With "--engine" it then starts the engine (manual
   mode, under a display) and makes, uses and deletes on the frame thread what needs it (the
   avatars, a room of the host's own) and the Core-made objects over a session with a window.
   0 when every check held, 2 on a bad argument. */
int RunSelfTest(int argc, char** argv);

#endif
