#pragma once
/* qvistor-chost render PROJECT OUT.png [--render NAME] [--size WxH]: the project opened in the
   engine through the exports (manual mode, the engine's own opening order), streamed until
   every block the view needs has arrived, drawn off screen and written as a PNG picture. */

int RenderProject(int argc, char** argv);
