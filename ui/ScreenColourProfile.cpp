/*
 * Fetches a screen's profile from the X server in two blocking round trips: first the atom for the
 * property's name, then the property on the root window. ReadScreenProfile goes through a
 * replaceable function pointer, shared by the whole program and held without a lock. Failures
 * along the way return an empty vector.
 */
#include "ui/ScreenColourProfile.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace velk {

namespace {

// xcb allocates replies with malloc and leaves them to the caller to free.
struct TFreeReply {
    void operator()(void* Reply) const { std::free(Reply); }
};

TScreenProfileReader ScreenProfileReader = &ScreenColourProfile;

} // namespace

std::vector<std::uint8_t> ReadScreenProfile(const QScreen* Screen) { return ScreenProfileReader(Screen); }

void SetScreenProfileReader(TScreenProfileReader Reader)
{
    ScreenProfileReader = Reader ? Reader : &ScreenColourProfile;
}

std::vector<std::uint8_t> ScreenColourProfile(const QScreen* Screen)
{
    auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* X11 = App ? App->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* Connection = X11 ? X11->connection() : nullptr;
    if (!Connection || xcb_connection_has_error(Connection))
        return {};
    const xcb_screen_t* Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    if (!Root)
        return {};

    // Index 1 reads _ICC_PROFILE_1; index 0, a null Screen and a screen not in the list (-1) read
    // the plain name.
    const int Number = Screen ? int(QGuiApplication::screens().indexOf(const_cast<QScreen*>(Screen))) : 0;
    const std::string Name = Number > 0 ? "_ICC_PROFILE_" + std::to_string(Number) : std::string("_ICC_PROFILE");
    // The 1 asks for an existing atom only, so a name nobody has set gives XCB_ATOM_NONE.
    const std::unique_ptr<xcb_intern_atom_reply_t, TFreeReply> Atom(xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 1, std::uint16_t(Name.size()), Name.c_str()), nullptr));
    if (!Atom || Atom->atom == XCB_ATOM_NONE)
        return {};

    // The length is in 32-bit units; one more than the limit tells a larger property.
    const std::uint32_t Units = std::uint32_t(MaxScreenProfileBytes / 4 + 1);
    const std::unique_ptr<xcb_get_property_reply_t, TFreeReply> Property(xcb_get_property_reply(
        Connection,
        xcb_get_property(Connection, 0, Root->root, Atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, Units), nullptr));
    // Format 8 means plain bytes; bytes left over mean the property was cut at Units, and part of
    // a profile is useless.
    if (!Property || Property->format != 8 || Property->bytes_after != 0)
        return {};
    const int Length = xcb_get_property_value_length(Property.get());
    if (Length <= 0 || std::size_t(Length) > MaxScreenProfileBytes)
        return {};
    const auto* Bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(Property.get()));
    return std::vector<std::uint8_t>(Bytes, Bytes + Length);
}

} // namespace velk
