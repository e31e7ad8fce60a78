/* What a host reaches through Core on a running engine: every session object answers, and
   the open and attached projects a host hands over come back from the project accessors. */
#ifndef QVISTOR_CHOST_COREACCESSORS_H
#define QVISTOR_CHOST_COREACCESSORS_H

/* Asks every session-object accessor of `core`; prints how many answered and the slots whose
   classes are not built yet. 0 when no other accessor answered null, else 1. */
int CheckCoreObjects(void* core);

/* Makes an open and an attached project with Core's session and hands them over; 0 when the
   project accessors then answer them. The host keeps both (to delete after the engine). */
int HandOverProjects(void* core, void** open, void** attached);

#endif
