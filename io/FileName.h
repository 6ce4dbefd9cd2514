// File names between the file system's bytes and QString, losslessly.
//
// Rules:
// - A name that is valid UTF-8 converts exactly as QFile::encodeName and
//   QFile::decodeName convert it.
// - Qt 6 replaces every byte that is not valid UTF-8 with U+FFFD, so that a
//   file whose name holds such a byte cannot be opened again by its QString
//   name. Here each such byte B becomes the lone surrogate U+DC00 + B (as
//   Python's "surrogateescape" does), and turns back into B: every name
//   survives the round trip. Such a name shows a replacement glyph per byte.
// - ShownFileName is a name as a message shows it: on one line, each
//   control character escaped (\n, \t, \r, else \xHH, as \x1b) and each
//   byte that is not valid UTF-8 written \xHH, so that the terminal shows
//   the name's bytes and never acts on them. Messages quote any text read
//   from a file the same way (a NUL in it is \x00, and cuts nothing).
#pragma once

#include <QByteArray>
#include <QString>

namespace velk {

QString FileNameFromNative(const QByteArray& Native);
QByteArray NativeFileName(const QString& Name);
QString ShownFileName(const QString& Name);

} // namespace velk
