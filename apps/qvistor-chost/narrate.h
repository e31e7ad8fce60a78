/* qvistor-chost narrate: on a running engine, through the exports alone, a narration is
   recorded without a microphone (the host feeds audio blocks), saved, listed and played with
   its callbacks in order; a presentation of it is built, written, read back equal and played;
   calls in the wrong state and a presentation for a newer build are refused. */
#ifndef QVISTOR_CHOST_NARRATE_H
#define QVISTOR_CHOST_NARRATE_H

/* 0 when everything held, 1 otherwise, 2 for a usage error. */
int Narrate(int argc, char** argv);

#endif
