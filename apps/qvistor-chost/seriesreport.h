#ifndef QVISTOR_CHOST_INSPECT_H
#define QVISTOR_CHOST_INSPECT_H

/* qvistor-chost inspect SERIES_FILE [--out FOLDER]: describes the numbered series the file
   belongs to, opens it through the exports (TIFF stack, 8 bits, first channel), writes its
   middle plane as middle.png and middle.tif into the folder and reads both back. 0 when all
   of it worked, 1 when the series or a step failed (the reason on standard error), 2 for a
   usage error. */
int InspectSeries(int argc, char** argv);

#endif
