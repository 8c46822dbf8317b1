/*
 * Sets the skip-taskbar and skip-pager states on a widget's native window through XCB before it is
 * mapped; on other platforms or builds it does nothing.
 */
#include "notify/gui/SkipTaskbar.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(BW_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define BW_USE_XCB 1
#endif

#include <cstring>

namespace bw {

void keepOutOfTaskbar(QWidget *window)
{
#ifdef BW_USE_XCB
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    // Interns an atom by name, creating it if it does not exist yet; a failed reply gives
    // XCB_ATOM_NONE, which the check below turns into an early return.
    auto atom = [c](const char *name) {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t states[2] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || states[0] == XCB_ATOM_NONE)
        return;
    // On the unmapped window: Qt adds its own states (above, ...) to these when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(c);
#else
    Q_UNUSED(window);
#endif
}

} // namespace bw
