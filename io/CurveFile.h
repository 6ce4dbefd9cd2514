// Curve files: all five channels of a TCurveSet in our own JSON format or
// in the widely used binary curves format (.acv).
//
// Rules:
// - The format is chosen by the file name's extension: ".acv" (any case)
//   is the binary format, every other name our JSON format.
// - Reading is all or nothing: a file that fails any check throws
//   TCurveFileError, whose message says what is wrong (and, from the file
//   routines, names the file), and the caller's curves stay as they were.
//   A returned set is valid for the dialog: occupied slots hold X and Y in
//   0..255, every smooth channel has a point, every curve entry is 0..255.
// - The reader takes every set the dialog can make: occupied slots in any
//   order of their X, shared X too (a press takes its slot wherever the
//   other points lie), and empty slots with the Y a drag left behind.
// - Curve files are read only when they are regular files (a FIFO or a
//   device is refused before a byte is read, so no read waits on one).
//
// JSON (a human can read and write it by hand):
//   { "format": "velk-curves", "version": 1,
//     "channels": { "value": {...}, "red": {...}, "green": {...}, "blue": {...}, "alpha": {...} } }
//   Each channel: "kind" ("smooth" or "free"); "slots", an array of the 17
//   slots, each null (empty) or [x, y] (x -1 marks an empty slot whose y a
//   drag left behind); "curve", the 256 entries, required for a free
//   channel and, for a smooth one, written only where they differ from what
//   its points calculate (a channel that turned smooth without
//   recalculation). A smooth channel without "curve" is calculated from its
//   points over the identity. Every channel must be there; unknown channel
//   names and unknown versions are refused. Written and read again, a set
//   comes back the same, entry for entry.
//
// .acv: big-endian 16-bit words: version (1 or 4), the number of curves N,
//   then N curves, each a point count and that many (output, input) pairs,
//   values 0..255. Curve 1 is the composite (our Value channel), then red,
//   green, blue; further curves and trailing bytes are ignored. Every read
//   channel is smooth; each point goes into the slot a press at its input
//   would add it to on the dialog's graph, (input + 8) / 16, except where
//   points lie closer than the slots tell apart: those take the nearest
//   free slots in order, so that no point is lost and the slots keep the
//   points' order. Channels the file lacks, and alpha, are reset.
//   Refused: more than 17 points in a curve, a curve without points, values
//   out of 0..255, inputs not strictly increasing (the message says which
//   curve and why). Written as version 1 with 4 curves, the occupied slots
//   of each channel in slot order. What the file could not give back
//   cannot be written, and nothing is written: a free-hand channel, an alpha
//   curve that is not the identity, points whose inputs do not rise from
//   slot to slot, and a curve that is not the one its points calculate.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace velk {

class TCurveFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for a name whose extension is ".acv", in any case.
bool IsAcvFileName(const QString& FileName);

// True when a channel's occupied slots hold rising X from slot to slot, the
// order a .acv file keeps its points in (the editor need not leave them so).
bool PointsRiseFromSlotToSlot(const TCurvePoint* Points);

// The parsers and writers of the bytes; their messages give the fault only.
TCurveSet ParseCurveJson(const QByteArray& Bytes);
TCurveSet ParseAcv(const QByteArray& Bytes);
QByteArray CurveJson(const TCurveSet& Curves);
QByteArray CurveAcv(const TCurveSet& Curves); // throws TCurveFileError (see the rules)

// The file routines: the format by extension; messages name the file.
// Writing is atomic (QSaveFile): a failed write leaves an existing file as it was.
TCurveSet ReadCurveFile(const QString& FileName);
void WriteCurveFile(const TCurveSet& Curves, const QString& FileName);

} // namespace velk
