// The headless batch command: velk-curves apply CURVES PICTURE... -o OUT
// (the pictures also from lists: --files-from LIST)
//
// Rules:
// - Each picture is corrected exactly as OK in the Curves dialog corrects
//   it: one lookup table built by BuildLut from the curve file (three
//   tables, as the dialog's preview), applied by the very row pass of
//   ApplyLut; alpha passes unchanged. A 16-bit PNG, TIFF, PPM or PGM is
//   corrected as OK corrects a 16-bit document: by the 16-bit tables
//   (BuildDeepLut, ApplyDeepLut's row pass), and written at 16 bits as PNG,
//   TIFF, PPM or PGM, as
//   the rounded 8-bit reduction of the result in the other formats or with
//   --depth 8 (SaveDeepPicture).
// - OUT is a file when one picture is given (unless OUT is an existing
//   folder or ends in a slash, or a list or a base is given), else a
//   folder, created when missing, which receives each picture under its own
//   base name. The format is --format, else OUT's extension (one picture),
//   else each input's own format.
// - --files-from LIST adds the pictures a list names (io/ApplyInputs.h; -0
//   for NUL-separated names, "-" for standard input); with it OUT is always
//   a folder, so that any part of a list writes where the whole list would.
//   A list that cannot be read is a usage error.
// - --base DIR: each picture goes to OUT/PATH, PATH its path below DIR from
//   the names alone (io/ApplyInputs.h PathBelow), its folders made as
//   needed; OUT is always a folder. A picture not below DIR is refused (a
//   failure naming it). Without it, two pictures of one output name are
//   refused, never merged: the first keeps the name.
// - Outputs are deterministic: a picture's bytes depend on its input, the
//   curves and the options alone (and, for JPEG without --quality, on the
//   quality setting), never on --jobs, the time, or which other pictures
//   share the run (the writers store no time; CPU-specific code paths give
//   the bytes of the portable ones). Hence a list split over several runs
//   gives the files of one run, provided no two pictures share an output
//   name.
// - --report FILE writes one JSON line per picture as it finishes
//   (io/ApplyReport.h); "-" is standard output. A report that is the curve
//   file or an input, or cannot be created, is a usage error; a failed
//   write of it makes the exit status 1.
// - Files are told apart by identity (device and inode), not by name: no
//   output ever replaces an input of the run or its curve file, however it
//   is reached (a hard or symbolic link, a bind mount, ".."), nor another
//   output of the same run.
// - Anything at an output's name is an existing output, a dangling
//   symbolic link too: without --overwrite it is reported and skipped; with
//   it a regular file is replaced (atomically, by SavePicture), and a
//   symbolic link, FIFO, device or folder is refused, naming what it is.
// - Names keep their bytes in every path (io/FileName.h): outputs and the
//   output folder are joined from the names' own text, never through Qt's
//   path calls; messages show them with ShownFileName.
// - --jobs N pictures are worked on at once (default: every core), each by
//   one thread that loads, corrects and saves it in place; so at most N
//   pictures are in memory at once, however many are given, and each must
//   fit the memory budget (platform/PictureBudget.h) N times over: the
//   loader checks it, told the N pictures in memory.
// - When not all N job threads can start (memory for their stacks, the
//   process limit), the run says so and goes on with half of those that
//   did (at least this thread), so that the pictures find memory beside
//   the stacks; the loader is told that count.
// - Pictures are read as the program reads them, by its one loader
//   (io/PictureLoader.h): BMP, JPEG and PNG files on every job's thread at
//   once, the formats of Qt's plugins one at a time. File names are taken
//   from argv byte for byte (io/FileName.h). Each picture is corrected
//   upright, as its EXIF orientation shows it.
// - Each output keeps its picture's metadata (EXIF with orientation 1, XMP,
//   IPTC, colour profile, resolution, PNG chunks) as far as its format
//   carries it, unless --strip is given; a block that is damaged or has no
//   place in the output is left out with a warning on the picture's line
//   (the picture still counts as written).
// - Saving is atomic (SavePicture); a grey input that stays grey is written
//   grey (TSavePictureOptions::GreySource). Progress (done / total, pictures per
//   second) goes to stderr only when stderr is a terminal; each failure is
//   one line naming the file and the cause; a summary line ends the run.
// - Exit status: 0 when every picture was written, 1 when some were not
//   (the others are still written) or the report failed, 2 for a usage
//   error (with the usage).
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
    std::FILE* In = stdin;        // --files-from -
    std::FILE* Out = stdout;      // --help, --report -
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
