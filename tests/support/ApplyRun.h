// Running the batch command in the test's own process, its stdout and
// stderr captured.
#pragma once

#include "io/ApplyCommand.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>

namespace velk_testing {

// Runs the command with stdout and stderr captured.
struct TRun {
    int Status = -1;
    std::string Out, Err;
    velk::TApplySummary Summary;
};

inline std::string Drain(std::FILE* F)
{
    std::fflush(F);
    std::rewind(F);
    std::string Text;
    char Buffer[4096];
    for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0;)
        Text.append(Buffer, N);
    std::fclose(F);
    return Text;
}

inline TRun Apply(const QStringList& Arguments, bool Terminal = false)
{
    TRun R;
    velk::TApplyStreams Streams;
    Streams.Out = std::tmpfile();
    Streams.Err = std::tmpfile();
    Streams.ErrIsTerminal = Terminal;
    R.Status = velk::ApplyCommand(Arguments, Streams, &R.Summary);
    R.Out = Drain(Streams.Out);
    R.Err = Drain(Streams.Err);
    return R;
}

inline int Lines(const std::string& Text) { return int(std::count(Text.begin(), Text.end(), '\n')); }

} // namespace velk_testing
