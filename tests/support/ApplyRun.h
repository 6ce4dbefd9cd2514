// Running the batch command in the test's own process, or the program
// itself (VELK_CURVES_PROGRAM) without a display, their stdout and stderr
// captured.
#pragma once

#include "io/ApplyCommand.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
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

// StandardInput is what the command reads as its standard input.
inline TRun Apply(const QStringList& Arguments, bool Terminal = false, const QByteArray& StandardInput = {})
{
    TRun R;
    velk::TApplyStreams Streams;
    Streams.In = std::tmpfile();
    std::fwrite(StandardInput.constData(), 1, std::size_t(StandardInput.size()), Streams.In);
    std::rewind(Streams.In);
    Streams.Out = std::tmpfile();
    Streams.Err = std::tmpfile();
    Streams.ErrIsTerminal = Terminal;
    R.Status = velk::ApplyCommand(Arguments, Streams, &R.Summary);
    R.Out = Drain(Streams.Out);
    R.Err = Drain(Streams.Err);
    std::fclose(Streams.In);
    return R;
}

// The program, with no display of any kind in its environment and the
// settings of Environment ("NAME=value") added, reading StandardInput
// through a pipe.
inline TRun RunProgram(const QStringList& Arguments, const QStringList& Environment = {},
                       const QByteArray& StandardInput = {})
{
    QProcess Process;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        Env.remove(QString::fromLatin1(Name));
    for (const QString& Setting : Environment)
        Env.insert(Setting.section(QLatin1Char('='), 0, 0), Setting.section(QLatin1Char('='), 1));
    Process.setProcessEnvironment(Env);
    Process.start(QStringLiteral(VELK_CURVES_PROGRAM), Arguments);
    Process.write(StandardInput);
    Process.closeWriteChannel();
    TRun R;
    if (!Process.waitForFinished(60000))
        return R;
    R.Status = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    R.Out = Process.readAllStandardOutput().toStdString();
    R.Err = Process.readAllStandardError().toStdString();
    return R;
}

inline int Lines(const std::string& Text) { return int(std::count(Text.begin(), Text.end(), '\n')); }

} // namespace velk_testing
