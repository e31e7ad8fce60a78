/*
 * Forwards each window call to a table of C functions obtained from the X11 module. Table loads
 * the module on the first call and gives the same answer from then on, so a failed load is not
 * tried again. Without a table the free functions return 0 or false, while HotKey and SplashWindow
 * stay without a handle and keep the reason.
 */
#include "platform/x11layer.h"

#include "platform/lazylibrary.h"
#include "platform/x11entry.h"

namespace Platform::X11 {

namespace {

const QvX11Table* Table(std::string* why = nullptr) {
    static ModuleEntry s_module(QV_X11_MODULE, QV_X11_ENTRY);
    // Static because the load runs once, while later callers may still ask why it failed.
    static std::string s_why;
    static const QvX11Table* const s_table = [] {
        const auto entry = s_module.As<decltype(&QvX11Entry)>(&s_why);
        return entry ? entry() : nullptr;
    }();
    if (!s_table && why) *why = "the X11 module can not be opened: " + s_why;
    return s_table;
}

}  // namespace

HotKey::HotKey(unsigned long keysym, unsigned modifiers) {
    const QvX11Table* table = Table(&m_why);
    if (!table) return;
    char why[256] = {};
    // The module writes its reason into the 256-byte buffer, the size the table promises; it is
    // kept only when no handle came back.
    m_handle = table->openHotKey(keysym, modifiers, why);
    if (!m_handle) m_why = why;
}

HotKey::~HotKey() {
    // A handle can only have come from a loaded table, so Table() is not null here. Poll relies on
    // the same rule.
    if (m_handle) Table()->closeHotKey(m_handle);
}

bool HotKey::Poll() { return m_handle && Table()->pollHotKey(m_handle) != 0; }

unsigned long GetWindowUserData(unsigned long window) {
    const QvX11Table* table = Table();
    return table ? table->getUserData(window) : 0;
}

bool SetWindowUserData(unsigned long window, unsigned long value) {
    const QvX11Table* table = Table();
    return table && table->setUserData(window, value) != 0;
}

unsigned long GetWindowParent(unsigned long window) {
    const QvX11Table* table = Table();
    return table ? table->getParent(window) : 0;
}

bool ReparentWindow(unsigned long window, unsigned long parent) {
    const QvX11Table* table = Table();
    return table && table->reparent(window, parent) != 0;
}

unsigned long GetRootWindow() {
    const QvX11Table* table = Table();
    return table ? table->root() : 0;
}

bool FillScreen(unsigned long window, bool fullscreen) {
    const QvX11Table* table = Table();
    return table && table->fillScreen(window, fullscreen ? 1 : 0) != 0;
}

bool GetWindowPlace(unsigned long window, WindowPlace& place) {
    const QvX11Table* table = Table();
    return table && table->getPlace(window, &place.x, &place.y, &place.width, &place.height) != 0;
}

bool SetWindowPlace(unsigned long window, const WindowPlace& place) {
    const QvX11Table* table = Table();
    return table && table->setPlace(window, place.x, place.y, place.width, place.height) != 0;
}

bool GetWorkArea(int& x, int& y, int& width, int& height) {
    const QvX11Table* table = Table();
    return table && table->workArea(&x, &y, &width, &height) != 0;
}

SplashWindow::SplashWindow(int x, int y, int width, int height, const unsigned char* pixels, int stride) {
    const QvX11Table* table = Table(&m_why);
    if (!table) return;
    char why[256] = {};
    m_handle = table->openSplash(x, y, width, height, pixels, stride, why);
    if (!m_handle) m_why = why;
}

// Closes the splash only if one was opened; the handle came from the table, which therefore
// exists.
SplashWindow::~SplashWindow() {
    if (m_handle) Table()->closeSplash(m_handle);
}

}  // namespace Platform::X11
