// The program's settings file (QSettings "Velk", "velk-curves"), read only
// when it is a regular file.
//
// Rules:
// - QSettings reads its file as soon as it is made, with a blocking open
//   and a read to the end: a FIFO at the settings file's name would stop
//   the program there for ever, a device would be read without end. So
//   every use of the settings asks ProgramSettingsAreReadable first, and
//   makes no QSettings when it says no: the settings then have their
//   defaults, and nothing is written.
// - The file is the one QSettings would read, at the folder that
//   QSettings::setPath gives for the user's scope (tests set it), examined
//   without opening it; a symbolic link to a regular file is regular.
#pragma once

#include <QSettings>
#include <QString>

namespace velk {

// The file QSettings reads for the program's settings.
QString ProgramSettingsFile();

// Whether that file is missing or a regular file.
bool ProgramSettingsAreReadable();

// The program's settings; made only after ProgramSettingsAreReadable said yes.
QSettings ProgramSettings();

} // namespace velk
