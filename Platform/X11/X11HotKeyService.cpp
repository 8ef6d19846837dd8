/*
 * Turns chords into key grabs on the root window and passes each press to the first owner of its
 * chord. A grab request translates the chord to a key code and an X modifier mask, which are
 * stored in m_grabs; incoming key events are matched against those two values, and the press is
 * delivered through the event loop. Events come from Qt's native event filter on a shared
 * connection, or from a socket notifier on an own one; m_own being null or not selects between
 * them everywhere. The masks from readKeyboard() must be known before a chord is translated, so
 * the constructor reads them first.
 */
#include "Platform/X11/X11HotKeyService.h"

#include "Platform/Desktop/VirtualKeyCodes.h"
#include "Platform/X11/X11Connection.h"

#include <xcb/xcb_keysyms.h>
// xkb.h names a member `explicit`, a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>

namespace velquin {

namespace {

constexpr xcb_keysym_t numLockKeysym = 0xff7f;
constexpr xcb_keysym_t altKeysyms[] = {0xffe9, 0xffea};   // Alt_L, Alt_R
constexpr xcb_keysym_t superKeysyms[] = {0xffeb, 0xffec}; // Super_L, Super_R

// The session type is checked as well because Qt may run on xcb through XWayland, where X key
// grabs do not see keys typed into Wayland windows.
bool onWayland()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

xcb_connection_t *qtConnection()
{
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The first key code typing `keysym` on this keyboard; 0 when none does.
xcb_keycode_t keycodeFor(xcb_key_symbols_t *symbols, xcb_keysym_t keysym)
{
    // The library returns an allocated list ended by 0, or null when no key types the keysym.
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(xcb_key_symbols_get_keycode(symbols, keysym),
                                                               &std::free);
    return codes ? codes.get()[0] : xcb_keycode_t(0);
}

} // namespace

std::shared_ptr<GlobalHotKeyGrabbing> X11HotKeyService::forApplication()
{
    if (onWayland())
        return std::make_shared<UnavailableHotKeyGrabbing>();
    if (xcb_connection_t *shared = qtConnection()) {
        std::shared_ptr<X11HotKeyService> service(new X11HotKeyService(shared, nullptr));
        // Installed for the shared connection only, since an own connection is read through its
        // socket. The destructor takes the filter out again.
        QCoreApplication::instance()->installNativeEventFilter(service.get());
        return service;
    }
    if (std::unique_ptr<X11HotKeyService> own = connectTo({}))
        return own;
    return std::make_shared<UnavailableHotKeyGrabbing>();
}

std::unique_ptr<X11HotKeyService> X11HotKeyService::connectTo(const std::string &displayName)
{
    std::unique_ptr<X11Connection> own = X11Connection::open(displayName);
    if (!own)
        return nullptr;
    // Fetched before own is moved, because the order in which the constructor's arguments are
    // evaluated is not fixed.
    xcb_connection_t *connection = own->connection();
    return std::unique_ptr<X11HotKeyService>(new X11HotKeyService(connection, std::move(own)));
}

X11HotKeyService::X11HotKeyService(xcb_connection_t *connection, std::unique_ptr<X11Connection> own)
    : m_own(std::move(own)), m_connection(connection)
{
    m_root = m_own ? m_own->root() : xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
    readKeyboard();

    // Without this a held key sends release and press pairs, which look like new presses.
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(m_connection, &xcb_xkb_id);
    if (xkb != nullptr && xkb->present) {
        // The server expects this request before any other XKB request on a connection. Both
        // replies are waited for and thrown away; free accepts null if one fails.
        std::free(xcb_xkb_use_extension_reply(
            m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
        std::free(xcb_xkb_per_client_flags_reply(
            m_connection,
            xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
    }

    if (m_own) {
        // On a shared connection Qt reads the socket itself, so a second reader there would take
        // events away from it.
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11HotKeyService::drainOwnEvents);
    }
}

// A shared connection outlives this object, so the grabs have to be given back one by one. The
// body runs before m_own is destroyed, which keeps the connection open for the ungrabs and the
// flush.
X11HotKeyService::~X11HotKeyService()
{
    if (!m_own && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const auto &[chord, grab] : m_grabs)
        ungrabKey(grab.keycode, grab.modifiers);
    xcb_flush(m_connection);
    if (m_symbols != nullptr)
        xcb_key_symbols_free(m_symbols);
}

// Finds which modifier bits Alt, Super and Num Lock occupy on this keyboard. If the server gives
// no answer, the masks keep their previous values.
void X11HotKeyService::readKeyboard()
{
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr), &std::free);
    if (!mapping)
        return;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    const auto maskOf = [&](std::initializer_list<xcb_keysym_t> keysyms, std::uint16_t fallback) -> std::uint16_t {
        for (xcb_keysym_t keysym : keysyms) {
            const xcb_keycode_t keycode = keycodeFor(m_symbols, keysym);
            if (keycode == 0)
                continue;
            // The map is eight rows of perModifier key codes, and the row number is the modifier
            // bit. With 4 codes per row, a key found at index 12 is in row 3, giving mask 1 << 3 =
            // 8, which is Mod1.
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int slot = 0; slot < perModifier; ++slot)
                    if (codes[modifier * perModifier + slot] == keycode)
                        return static_cast<std::uint16_t>(1u << modifier);
        }
        return fallback;
    };
    // A fallback of 0 means that no Num Lock was found; lockVariants() then leaves its variants
    // out.
    m_numLockMask = maskOf({numLockKeysym}, 0);
    m_altMask = maskOf({altKeysyms[0], altKeysyms[1]}, XCB_MOD_MASK_1);
    m_superMask = maskOf({superKeysyms[0], superKeysyms[1]}, XCB_MOD_MASK_4);
}

// Translates the chord's modifier bits to the X mask and ignores other bits. With Super on Mod4
// (64), 0x120000 gives Shift | Super = 1 | 64 = 65.
std::uint16_t X11HotKeyService::xModifiers(std::uint32_t modifiers) const
{
    std::uint16_t mask = 0;
    if (modifiers & 0x20000)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 0x40000)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & 0x80000)
        mask |= m_altMask;
    if (modifiers & 0x100000)
        mask |= m_superMask;
    return mask;
}

// A key grab matches the modifier state exactly, so each lock combination needs its own grab. With
// Num Lock on Mod2 (16) the variants are 0, 2, 16 and 18; without a Num Lock key they are 0 and 2.
std::vector<std::uint16_t> X11HotKeyService::lockVariants() const
{
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask != 0) {
        variants.push_back(m_numLockMask);
        variants.push_back(static_cast<std::uint16_t>(m_numLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

// Returns 0 when all variants were grabbed, else the X error code of the first that failed, such
// as 10 (BadAccess) when another client holds the combination. A partial success is undone, so a
// chord does not work in some lock states and fail in others.
std::int32_t X11HotKeyService::grabKey(xcb_keycode_t keycode, std::uint16_t modifiers)
{
    const std::vector<std::uint16_t> variants = lockVariants();
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t variant : variants)
        cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, modifiers | variant, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::int32_t status = 0;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            if (status == 0)
                status = error->error_code;
            std::free(error);
        }
    }
    if (status != 0)
        ungrabKey(keycode, modifiers); // only this client's grabs go; another client's stay
    // Waiting for the checks may have pulled key events from the socket into xcb's queue. The
    // notifier does not fire for those, so a drain is queued.
    if (m_own)
        QMetaObject::invokeMethod(this, &X11HotKeyService::drainOwnEvents, Qt::QueuedConnection);
    return status;
}

void X11HotKeyService::ungrabKey(xcb_keycode_t keycode, std::uint16_t modifiers)
{
    for (std::uint16_t variant : lockVariants())
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers | variant);
    // Ungrabs have no reply to wait for and would otherwise sit in the output buffer.
    xcb_flush(m_connection);
}

// Owners of a chord form a queue. If A holds it and B asks, B gets alreadyGrabbedStatus but is
// still queued, and takes over when A releases; asking again then returns 0. An owner is not
// recorded when the key is unmapped or the server refuses the grab.
std::int32_t X11HotKeyService::grab(GlobalHotKeyOwner *owner, const GlobalHotKeyChord &chord)
{
    if (auto held = m_grabs.find(chord); held != m_grabs.end()) {
        std::vector<GlobalHotKeyOwner *> &owners = held->second.owners;
        if (std::find(owners.begin(), owners.end(), owner) == owners.end())
            owners.push_back(owner);
        return owners.front() == owner ? 0 : alreadyGrabbedStatus;
    }
    const std::optional<std::uint32_t> keysym = keysymForVirtualKey(chord.keyCode);
    const xcb_keycode_t keycode = keysym ? keycodeFor(m_symbols, *keysym) : xcb_keycode_t(0);
    if (keycode == 0)
        return unmappedKeyStatus;
    const std::uint16_t modifiers = xModifiers(chord.modifiers);
    if (const std::int32_t status = grabKey(keycode, modifiers); status != 0)
        return status;
    m_grabs.emplace(chord, Grab{keycode, modifiers, {owner}});
    return 0;
}

// An unknown chord or owner changes nothing. The server's grab stays until the last owner has
// gone.
void X11HotKeyService::release(GlobalHotKeyOwner *owner, const GlobalHotKeyChord &chord)
{
    const auto held = m_grabs.find(chord);
    if (held == m_grabs.end())
        return;
    std::vector<GlobalHotKeyOwner *> &owners = held->second.owners;
    owners.erase(std::remove(owners.begin(), owners.end(), owner), owners.end());
    if (!owners.empty())
        return;
    ungrabKey(held->second.keycode, held->second.modifiers);
    m_grabs.erase(held);
}

void X11HotKeyService::releaseAll(GlobalHotKeyOwner *owner)
{
    // The chords are collected first because release() may erase entries from the map being
    // walked.
    std::vector<GlobalHotKeyChord> chords;
    for (const auto &[chord, grab] : m_grabs)
        if (std::find(grab.owners.begin(), grab.owners.end(), owner) != grab.owners.end())
            chords.push_back(chord);
    for (const GlobalHotKeyChord &chord : chords)
        release(owner, chord);
}

bool X11HotKeyService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_own || eventType != "xcb_generic_event_t")
        return false;
    // True stops Qt from processing the event, so a grabbed chord does not also act as ordinary
    // key input.
    return handleEvent(static_cast<const xcb_generic_event_t *>(message));
}

void X11HotKeyService::synchronize()
{
    if (!m_own)
        return;
    // The server works through requests in order, so this reply marks the point up to which
    // everything has been handled. Its content is not used.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    drainOwnEvents();
}

void X11HotKeyService::drainOwnEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
}

bool X11HotKeyService::handleEvent(const xcb_generic_event_t *event)
{
    // The top bit marks events sent by a client with SendEvent and is not part of the type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        // Existing grabs keep their key codes; chords grabbed from now on use the new map.
        auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(const_cast<xcb_generic_event_t *>(event));
        // The symbol table is refreshed first, since readKeyboard() looks up its key codes there.
        xcb_refresh_keyboard_mapping(m_symbols, mapping);
        readKeyboard();
        // False, so that Qt can update its own keyboard map too.
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    // Drops the lock and mouse button bits, which the stored modifiers do not contain. Ctrl+Alt
    // with Num Lock on may arrive as 4 | 8 | 16 = 28 and is compared as 12.
    const std::uint16_t modifiers = key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_altMask | m_superMask);
    const auto grab = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const auto &entry) {
        return entry.second.keycode == key->detail && entry.second.modifiers == modifiers;
    });
    if (type == XCB_KEY_RELEASE) {
        // Looked up by key code alone: if the modifiers were let go first, the release no longer
        // matches the grab, and a key left in m_held would make its next press look like
        // auto-repeat.
        const bool wasHeld = m_held.erase(key->detail) != 0;
        return wasHeld || grab != m_grabs.end();
    }
    if (grab == m_grabs.end())
        return false;
    // Auto-repeat: the key is still down from its first press.
    if (!m_held.insert(key->detail).second)
        return true;
    // Owners act outside the event dispatch, on the next turn of the loop.
    const GlobalHotKeyChord chord = grab->first;
    // The chord is copied because the grab may be gone by the time this runs. Qt discards the call
    // if the service is destroyed before then.
    QMetaObject::invokeMethod(
        this, [this, chord] { deliver(chord); }, Qt::QueuedConnection);
    return true;
}

void X11HotKeyService::deliver(GlobalHotKeyChord chord)
{
    // Looked up again, as owners may have changed since the press. Whoever is first now gets it,
    // and without an owner the press is dropped.
    const auto grab = m_grabs.find(chord);
    if (grab != m_grabs.end() && !grab->second.owners.empty())
        grab->second.owners.front()->globalHotKeyPressed(chord);
}

} // namespace velquin
