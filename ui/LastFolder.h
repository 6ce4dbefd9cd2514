// The last folder a picture was opened from or saved to, where the open and
// save dialogs start while the document has no file of its own. The
// program's settings keep it between runs ("Folders/Last"); a settings file
// that is not readable (io/ProgramSettings.h) is neither read nor written.
#pragma once

#include <QString>

namespace velk {

// The folder kept; empty when none is, or when it is no longer a folder.
QString LastFolder();
// Keeps the folder of FileName.
void RememberFolderOf(const QString& FileName);

} // namespace velk
