// Where the batch command's pictures come from (a list of names) and where
// each goes below a base folder.
//
// Rules:
// - A list holds one name a line, or with NulSeparated one name per
//   NUL-terminated piece (as find -print0 writes them), so that a name may
//   hold a newline. Names keep their bytes (io/FileName.h): nothing is
//   trimmed, a carriage return included. Empty names are skipped (empty
//   lines, a last line without its newline is still a name).
// - ReadPictureList reads a list named "-" from StandardInput (whatever it
//   is: a pipe, a file, a terminal), any other only when it is a regular
//   file; a FIFO, a device or a folder there is refused without being
//   opened for reading data (so it cannot hang the run). Failures throw
//   TPictureListError naming the list and the cause.
// - PathBelow is the path of Name below the folder Base, from the names
//   alone, as the same names give it on every machine: relative names are
//   taken from the current folder, "." and ".." are resolved in the names,
//   repeated slashes are one, symbolic links are not followed. The result
//   ("a/b/picture.png") never holds "." or "..", so that a path built on it
//   stays inside the folder it is built on. Empty when Name is not below
//   Base (Base itself included).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <stdexcept>

namespace velk {

class TPictureListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QStringList SplitPictureList(const QByteArray& List, bool NulSeparated);

QStringList ReadPictureList(const QString& ListName, bool NulSeparated, std::FILE* StandardInput);

QString PathBelow(const QString& Base, const QString& Name);

} // namespace velk
