// The screen's colour profile read from a real X server: an Xvfb of the
// test's own, whose root window gets an _ICC_PROFILE property as colour
// management daemons set it, and a Qt application on its xcb platform.
// Its own program: the other user-interface tests run offscreen.
#include "ui/ScreenColourProfile.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Xvfb on a display it picks itself (-displayfd); stopped with the object.
class TXvfb {
public:
    TXvfb()
    {
        int Pipe[2];
        if (pipe(Pipe) != 0)
            return;
        Server = fork();
        if (Server == 0) {
            close(Pipe[0]);
            const std::string Fd = std::to_string(Pipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-nolisten", "tcp", "-screen", "0", "64x64x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Pipe[1]);
        char Buffer[32] = {};
        std::size_t Got = 0;
        while (Server > 0 && Got < sizeof Buffer - 1) {
            const ssize_t N = read(Pipe[0], Buffer + Got, sizeof Buffer - 1 - Got);
            if (N <= 0)
                break;
            Got += std::size_t(N);
            if (Buffer[Got - 1] == '\n')
                break;
        }
        close(Pipe[0]);
        if (Got > 1 && Buffer[Got - 1] == '\n')
            Display = ":" + std::string(Buffer, Got - 1);
    }
    ~TXvfb()
    {
        if (Server > 0) {
            kill(Server, SIGTERM);
            waitpid(Server, nullptr, 0);
        }
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    pid_t Server = -1;
    std::string Display; // empty when the server did not start
};

// Sets (or, with no bytes, deletes) the root window's _ICC_PROFILE, as a
// colour management daemon does, on a connection of the test's own.
bool SetRootProfile(const std::string& Display, const std::vector<std::uint8_t>& Bytes)
{
    xcb_connection_t* Connection = xcb_connect(Display.c_str(), nullptr);
    if (xcb_connection_has_error(Connection)) {
        xcb_disconnect(Connection);
        return false;
    }
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
    const char Name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* Atom =
        xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, sizeof Name - 1, Name), nullptr);
    bool Done = Atom != nullptr;
    if (Atom) {
        const xcb_void_cookie_t Cookie =
            Bytes.empty() ? xcb_delete_property_checked(Connection, Root, Atom->atom)
                          : xcb_change_property_checked(Connection, XCB_PROP_MODE_REPLACE, Root, Atom->atom,
                                                        XCB_ATOM_CARDINAL, 8, std::uint32_t(Bytes.size()), Bytes.data());
        xcb_generic_error_t* Error = xcb_request_check(Connection, Cookie);
        Done = Error == nullptr;
        std::free(Error);
        std::free(Atom);
    }
    xcb_disconnect(Connection);
    return Done;
}

TEST(ScreenColourProfileOnX11, IsTheRootWindowsIccProfileProperty)
{
    TXvfb Server;
    if (Server.Display.empty())
        GTEST_SKIP() << "Xvfb did not start";
    qputenv("DISPLAY", Server.Display.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int Argc = 1;
    char Name[] = "screen_colour_profile_x11_test";
    char* Argv[] = {Name, nullptr};
    QGuiApplication App(Argc, Argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    EXPECT_TRUE(velk::ScreenColourProfile(nullptr).empty()) << "no property: sRGB";
    // Any bytes: a profile's checks belong to Little CMS, not to the reader.
    std::vector<std::uint8_t> Profile(70001);
    for (std::size_t I = 0; I < Profile.size(); ++I)
        Profile[I] = std::uint8_t(I * 131 + 7);
    ASSERT_TRUE(SetRootProfile(Server.Display, Profile));
    EXPECT_EQ(velk::ScreenColourProfile(nullptr), Profile);
    EXPECT_EQ(velk::ScreenColourProfile(QGuiApplication::primaryScreen()), Profile);
    ASSERT_TRUE(SetRootProfile(Server.Display, {}));
    EXPECT_TRUE(velk::ScreenColourProfile(nullptr).empty()) << "the property removed";
}

} // namespace
