#pragma once

#include "Platform/Desktop/GlobalHotKeyGrabbing.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QSocketNotifier;
struct _XCBKeySymbols;

namespace velquin {

class X11Connection;

// Global hot keys as passive key grabs on the X root window. Each chord is grabbed four times, with
// and without Caps Lock and Num Lock, so those locks never stop a chord; Alt, Super and Num Lock are
// found in the server's modifier map. Auto-repeat is made detectable through XKB, so a held key
// gives one press until its release.
//
// With Qt on its xcb platform the service shares Qt's connection and reads its events through a
// native event filter; otherwise it keeps a connection of its own and reads it when the socket
// has data.
class X11HotKeyService final : public QObject, public QAbstractNativeEventFilter, public GlobalHotKeyGrabbing {
public:
    // The process's registry: Qt's connection when Qt runs on xcb, else one of its own to
    // $DISPLAY. Unavailable under Wayland and without a reachable X display. Made once at start-up
    // and shared by every owner (the agent hot keys, the screen saver's hot key).
    static std::shared_ptr<GlobalHotKeyGrabbing> forApplication();
    // A connection of its own to `displayName`; null when the display cannot be reached.
    static std::unique_ptr<X11HotKeyService> connectTo(const std::string &displayName);

    ~X11HotKeyService() override;

    std::int32_t grab(GlobalHotKeyOwner *owner, const GlobalHotKeyChord &chord) override;
    void release(GlobalHotKeyOwner *owner, const GlobalHotKeyChord &chord) override;
    void releaseAll(GlobalHotKeyOwner *owner) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Waits for the server to answer everything sent so far, then handles the events that came
    // before that answer (a connection of its own only). Presses reach owners on the next turn of
    // the event loop.
    void synchronize();

private:
    struct Grab {
        xcb_keycode_t keycode = 0;
        std::uint16_t modifiers = 0;
        // The first one gets the presses.
        std::vector<GlobalHotKeyOwner *> owners;
    };

    X11HotKeyService(xcb_connection_t *connection, std::unique_ptr<X11Connection> own);

    void readKeyboard();
    std::uint16_t xModifiers(std::uint32_t modifiers) const;
    std::vector<std::uint16_t> lockVariants() const;
    std::int32_t grabKey(xcb_keycode_t keycode, std::uint16_t modifiers);
    void ungrabKey(xcb_keycode_t keycode, std::uint16_t modifiers);
    void drainOwnEvents();
    // True for the key events of a chord held here.
    bool handleEvent(const xcb_generic_event_t *event);
    void deliver(GlobalHotKeyChord chord);

    std::unique_ptr<X11Connection> m_own;
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    _XCBKeySymbols *m_symbols = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    std::uint16_t m_altMask = XCB_MOD_MASK_1;
    std::uint16_t m_superMask = XCB_MOD_MASK_4;
    std::uint16_t m_numLockMask = XCB_MOD_MASK_2;
    std::map<GlobalHotKeyChord, Grab> m_grabs;
    // Keys down since their first press: later presses are auto-repeat.
    std::set<xcb_keycode_t> m_held;
};

} // namespace velquin
