/* The launch link as a host receives it: the session's DDEHandler hands a data-sharing link
   to the host's callback, only once the host enabled the check. */
#ifndef QVISTOR_CHOST_LAUNCHLINK_H
#define QVISTOR_CHOST_LAUNCHLINK_H

/* Runs frames of the started engine (`frame` runs one) while a `qvistor link` text is sent:
   first `seconds` / 2 with the check off, then with it on until the link arrived and one more
   second. Prints "awaiting link" when ready and what arrived; 0 when it arrived exactly once
   and only after the check was enabled. */
int AwaitLaunchLink(void* core, double seconds, void (*frame)(void* context), void* context);

#endif
