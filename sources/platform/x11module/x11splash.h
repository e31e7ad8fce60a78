#pragma once
// The splash window of the X11 module (see x11entry.h).
int QvX11WorkArea(int* x, int* y, int* width, int* height);
void* QvX11OpenSplash(int x, int y, int width, int height, const unsigned char* pixels, int stride, char* why);
void QvX11CloseSplash(void* splash);
