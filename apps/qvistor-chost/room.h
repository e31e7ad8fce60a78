/* qvistor-chost room: hosts a room and joins it twice on loopback, all through the exports. */
#ifndef QVISTOR_CHOST_ROOM_H
#define QVISTOR_CHOST_ROOM_H

int RunRoom(int argc, char** argv);

#endif
