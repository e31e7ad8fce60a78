/*
 * Keeps a shown flag and logs its changes; the destructor hides too, so a splash still showing
 * gets its closing line.
 */
#include "splashscreen.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

SplashScreen::SplashScreen() {
    m_hasImage = KZ::FileSystem::IsFile("SplashScreen.png", KZ::Location::Resources);
}

SplashScreen::~SplashScreen() { Hide(); }

void SplashScreen::Show() {
    m_shown = true;
    Print(LogInfo, "Show SplashScreen");
}

void SplashScreen::Hide() {
    if (!m_shown) return;
    m_shown = false;
    Print(LogInfo, "Hide SplashScreen");
}
