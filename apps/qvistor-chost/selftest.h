#ifndef QVISTOR_CHOST_SELFTEST_H
#define QVISTOR_CHOST_SELFTEST_H

/* Drives the C exports as a host does: callbacks registered first, a notification object
   connected from C, a table of null arguments and their messages, and every constructor of
   the export set made, used and deleted. 0 when every check held. */
int RunSelfTest(void);

#endif
