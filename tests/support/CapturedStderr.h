// What the process writes to its standard error (file descriptor 2) while
// an object of this class lives: a library that prints its own lines beside
// ours shows up here.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace velk_testing {

class TCapturedStderr {
public:
    TCapturedStderr()
    {
        std::fflush(stderr);
        File = std::tmpfile();
        Saved = dup(2);
        if (!File || Saved < 0 || dup2(fileno(File), 2) < 0)
            throw std::runtime_error("cannot capture the standard error");
    }
    ~TCapturedStderr()
    {
        Restore();
        std::fclose(File);
    }
    TCapturedStderr(const TCapturedStderr&) = delete;
    TCapturedStderr& operator=(const TCapturedStderr&) = delete;

    // Ends the capture (later output goes to the real standard error) and
    // gives everything written during it.
    std::string Text()
    {
        Restore();
        std::string Captured;
        std::rewind(File);
        char Buffer[4096];
        for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;)
            Captured.append(Buffer, N);
        return Captured;
    }

private:
    void Restore()
    {
        if (Saved < 0)
            return;
        std::fflush(stderr);
        dup2(Saved, 2);
        close(Saved);
        Saved = -1;
    }

    std::FILE* File = nullptr;
    int Saved = -1;
};

} // namespace velk_testing
