// The file a drop on the main window names: the first of its items, which
// must be a local file that is not a folder.
//
// Rules:
// - The name keeps its bytes: it is taken from the URL's own
//   percent-encoding, since QUrl::toLocalFile turns bytes that are not UTF-8
//   into U+FFFD, which names another file.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace velk {

// The file to open; empty with Refusal set (a message naming the item) when
// the first item is not a local file or is a folder, empty without one when
// nothing was dropped.
QString DroppedFile(const QList<QUrl>& Urls, QString& Refusal);

} // namespace velk
