/* qvistor-chost convert, compare and status: a TIFF series made into a project through the
   exports alone (as a C# host converts one), checked block by block against its source and
   against another project, and a project's state. */
#ifndef QVISTOR_CHOST_CONVERT_H
#define QVISTOR_CHOST_CONVERT_H

int ConvertSeries(int argc, char** argv);
int CompareProjects(int argc, char** argv);
int ProjectStatus(int argc, char** argv);

#endif
