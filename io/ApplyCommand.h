// The headless batch command: velk-curves apply CURVES PICTURE... -o OUT
//
// Rules:
// - Each picture is corrected exactly as OK in the Curves dialog corrects
//   it: one lookup table built by BuildLut from the curve file (three
//   tables, as the dialog's preview), applied by the very row pass of
//   ApplyLut; alpha passes unchanged. A 16-bit PNG or TIFF is corrected as
//   OK corrects a 16-bit document: by the 16-bit tables (BuildDeepLut,
//   ApplyDeepLut's row pass), and written at 16 bits as PNG or TIFF, as
//   the rounded 8-bit reduction of the result in the other formats or with
//   --depth 8 (SaveDeepPicture).
// - OUT is a file when one picture is given (unless OUT is an existing
//   folder or ends in a slash), else a folder, created when missing, which
//   receives each picture under its own base name. The format is --format,
//   else OUT's extension (one picture), else each input's own format.
// - An existing output is replaced only with --overwrite; otherwise it is
//   reported and skipped. No output ever replaces an input of the run, nor
//   another output of the same run.
// - --jobs N pictures are worked on at once (default: every core), each by
//   one thread that loads, corrects and saves it in place; so at most N
//   pictures are in memory at once, however many are given, and each must
//   fit the memory budget (platform/PictureBudget.h) N times over: the
//   loader checks it, told the N pictures in memory.
// - Pictures are read as the program reads them, by its one loader
//   (io/PictureLoader.h): BMP, JPEG and PNG files on every job's thread at
//   once, the formats of Qt's plugins one at a time. File names are taken
//   from argv byte for byte (io/FileName.h).
// - Saving is atomic (SavePicture). Progress (done / total, pictures per
//   second) goes to stderr only when stderr is a terminal; each failure is
//   one line naming the file and the cause; a summary line ends the run.
// - Exit status: 0 when every picture was written, 1 when some were not
//   (the others are still written), 2 for a usage error (with the usage).
// - Needs no display: it runs on a QCoreApplication, never a GUI one.
#pragma once

#include <QStringList>

#include <cstdio>

namespace velk {

// What a run did; PeakInMemory is the most pictures held at once.
struct TApplySummary {
    int Total = 0;
    int Written = 0;
    int Skipped = 0;
    int Failed = 0;
    int PeakInMemory = 0;
};

struct TApplyStreams {
    std::FILE* Out = stdout;      // --help
    std::FILE* Err = stderr;      // failures, usage errors, summary, progress
    bool ErrIsTerminal = false;   // progress only then
};

// Arguments after "apply". Needs a Qt core application object (any kind).
int ApplyCommand(const QStringList& Arguments, const TApplyStreams& Streams, TApplySummary* Summary = nullptr);

// The program's entry for argv[1] == "apply": makes a QCoreApplication if
// none exists and runs ApplyCommand with the real streams.
int RunApplyCommand(int argc, char** argv);

extern const char ApplyUsage[];

} // namespace velk
