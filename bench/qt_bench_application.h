// What the benchmarks that drive real widgets share: the application object
// on the offscreen platform, and the end of a session of the two forms.
#pragma once

#include "ui/Main.h"
#include "ui/VelkCurvesDlg.h"

#include <QApplication>

#include <string>

namespace velk::bench {

// Made at the first call, named Name (the first call's); offscreen unless
// QT_QPA_PLATFORM says otherwise. Never destroyed: at exit Qt's own globals
// may already be gone.
inline QApplication& Application(const char* Name)
{
    static int Argc = 1;
    static std::string ProgramName = Name;
    static char* Argv[] = {ProgramName.data(), nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* App = new QApplication(Argc, Argv);
    return *App;
}

// Closes the Curves dialog (as its Cancel does) and deletes both forms.
inline void DeleteForms()
{
    frmVelkCurves->done(2);
    delete frmVelkCurves;
    frmVelkCurves = nullptr;
    delete frmMain;
    frmMain = nullptr;
}

} // namespace velk::bench
