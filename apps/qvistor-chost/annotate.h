#ifndef QVISTOR_CHOST_ANNOTATE_H
#define QVISTOR_CHOST_ANNOTATE_H

/* qvistor-chost annotate PROJECT [--out FOLDER | --report]: opens the project in the engine
   through the exports; with --out adds counting points, arrows, a box, a region, a trace, an
   onion series and a skeleton and writes them as CSV, JSON, SWC and HOC files into FOLDER;
   then prints what the project's managers and its store hold. */
int Annotate(int argc, char** argv);

#endif
