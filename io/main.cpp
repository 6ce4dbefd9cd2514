// Program start: velk-curves apply ... | velk-curves [PICTURE]
//
// The batch command runs here, on Qt Core and GUI alone: this program links
// no widget, so "apply" never loads the Widgets library. Every other command
// line goes unchanged to the window program (ui/main.cpp), which this
// program becomes (execv) from the folder it lives in, so that the window's
// exit status, signals and output are the user's as if it had been started
// directly.
#include "io/ApplyCommand.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The window program beside this one's executable; empty when the
// executable cannot be found. Never a bare name, which execv would look for
// in the current folder.
std::string WindowProgram()
{
    char Self[PATH_MAX];
    const ssize_t Length = readlink("/proc/self/exe", Self, sizeof Self - 1);
    if (Length <= 0)
        return std::string();
    const std::string Path(Self, std::size_t(Length));
    return Path.substr(0, Path.rfind('/') + 1) + VELK_WINDOW_PROGRAM;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "apply") == 0)
        return velk::RunApplyCommand(argc, argv);
    const std::string Window = WindowProgram();
    if (Window.empty()) {
        std::fprintf(stderr, "velk-curves: cannot find the window program: /proc/self/exe: %s\n",
                     std::strerror(errno));
        return 127;
    }
    execv(Window.c_str(), argv);
    std::fprintf(stderr, "velk-curves: cannot start the window program \"%s\": %s\n", Window.c_str(),
                 std::strerror(errno));
    return 127;
}
