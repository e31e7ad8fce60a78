#pragma once

namespace QvApp {

// `qvistor slides list|add|remove|rename|move|activate|export|import ...`: the supplemental
// library (pictures, card files and documents as slide decks) and ".qvSlides" archives.
int SlidesCommand(int argc, char** argv);

}  // namespace QvApp
