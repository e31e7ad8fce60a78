/* qvistor-chost room --display: the engine's meeting room through its exports: a picture on
   the room's screen, the chairs laid out and read back, a room of the host's own beside it, and
   bad arguments refused; a rendered frame shows the screen. */
#ifndef QVISTOR_CHOST_ROOMDISPLAY_H
#define QVISTOR_CHOST_ROOMDISPLAY_H

int RunRoomDisplay(int argc, char** argv);

#endif
