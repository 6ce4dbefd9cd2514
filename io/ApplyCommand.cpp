#include "io/ApplyCommand.h"

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/DeepLut.h"
#include "imaging/GR32_VelkLutLib.h"
#include "io/ApplyInputs.h"
#include "io/ApplyReport.h"
#include "io/CurveFile.h"
#include "io/FileName.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "platform/FileIdentity.h"
#include "platform/PictureBudget.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <future>
#include <malloc.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velk {

const char ApplyUsage[] =
    "Usage: velk-curves apply CURVES PICTURE... -o OUT [options]\n"
    "       velk-curves apply CURVES --files-from LIST -o OUT [options]\n"
    "Applies the curve file CURVES (.json of this program, or .acv) to each PICTURE exactly as\n"
    "OK in the Curves dialog would, without a display, and writes the results.\n"
    "\n"
    "  -o, --output OUT   a file when one PICTURE is given, else a folder (created if missing)\n"
    "                     that receives each picture under its own name\n"
    "  --format FORMAT    bmp, png, jpeg, tiff, webp, ppm or pgm (where Qt's plugins write\n"
    "                     them);\n"
    "                     default: OUT's extension, or each picture's own format\n"
    "  --quality Q        1..100 for JPEG and WebP (JPEG default 92)\n"
    "  --depth 8          write 16-bit pictures at 8 bits; without it a 16-bit PNG, TIFF, PPM\n"
    "                     or PGM is corrected at 16 bits and written at 16 bits as PNG, TIFF,\n"
    "                     PPM or PGM\n"
    "  --jobs N           pictures worked on at once (default: every core); at most N\n"
    "                     pictures are in memory at once\n"
    "  --overwrite        replace existing outputs (never an input); without it they are skipped\n"
    "  --strip            write no metadata; by default each output keeps its picture's EXIF,\n"
    "                     XMP, IPTC, colour profile and resolution as far as its format carries them\n"
    "  --files-from LIST  the pictures also from the file LIST, one name a line (empty lines\n"
    "                     skipped); - reads standard input; OUT is then always a folder\n"
    "  -0, --null         names in LIST end with a NUL byte instead (find -print0)\n"
    "  --base DIR         keep each picture's path below the folder DIR as sub-folders of OUT\n"
    "                     (made as needed); a picture not below DIR is refused\n"
    "  --report FILE      one JSON line per picture (input, output, status, cause,\n"
    "                     milliseconds) as each finishes; - writes standard output\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status: 0 every picture written, 1 some not written, 2 usage error.\n";

namespace {

struct TApplyOptions {
    QString CurveFile;
    QStringList Pictures;
    QString Output;
    QByteArray Format;
    int Quality = -1;
    int Jobs = 0;
    bool EightBitsOnly = false; // --depth 8
    bool Overwrite = false;
    bool Strip = false;
    bool Help = false;
    QStringList Lists;     // --files-from
    bool NulSeparated = false;
    QString Base;          // --base
    QString Report;        // --report
};

// Thrown by the parsing and planning steps and turned into exit status 2 by ApplyCommand. It does
// not derive from std::exception, so a handler for that type would not catch it.
struct TUsageError {
    QString Problem;
};

// Text must be a whole number within Low..High, both included; text that is not a number and a
// number out of range give the same usage error.
int ParseNumber(const QString& Option, const QString& Text, int Low, int High)
{
    bool Ok = false;
    const int N = Text.toInt(&Ok);
    if (!Ok || N < Low || N > High)
        throw TUsageError{QStringLiteral("%1 takes a whole number in %2..%3, not \"%4\"").arg(Option).arg(Low).arg(High).arg(Text)};
    return N;
}

TApplyOptions ParseArguments(const QStringList& Arguments)
{
    TApplyOptions O;
    QStringList Positional;
    bool OptionsEnded = false;
    for (int I = 0; I < Arguments.size(); ++I) {
        QString A = Arguments[I];
        if (OptionsEnded || !A.startsWith(QLatin1Char('-')) || A == QLatin1String("-")) {
            Positional << A;
            continue;
        }
        if (A == QLatin1String("--")) {
            OptionsEnded = true;
            continue;
        }
        if (A == QLatin1String("-h") || A == QLatin1String("--help")) {
            O.Help = true;
            continue;
        }
        if (A == QLatin1String("--overwrite")) {
            O.Overwrite = true;
            continue;
        }
        if (A == QLatin1String("--strip")) {
            O.Strip = true;
            continue;
        }
        if (A == QLatin1String("-0") || A == QLatin1String("--null")) {
            O.NulSeparated = true;
            continue;
        }
        QString Value;
        bool HasValue = false;
        const qsizetype Equals = A.indexOf(QLatin1Char('='));
        if (A.startsWith(QLatin1String("--")) && Equals > 0) {
            Value = A.mid(Equals + 1);
            A = A.left(Equals);
            HasValue = true;
        }
        const bool Known = A == QLatin1String("-o") || A == QLatin1String("--output") || A == QLatin1String("--format") ||
                           A == QLatin1String("--quality") || A == QLatin1String("--jobs") ||
                           A == QLatin1String("--files-from") || A == QLatin1String("--base") ||
                           A == QLatin1String("--report") || A == QLatin1String("--depth");
        if (!Known)
            throw TUsageError{QStringLiteral("unknown option \"%1\"").arg(A)};
        if (!HasValue) {
            if (I + 1 >= Arguments.size())
                throw TUsageError{QStringLiteral("%1 needs a value").arg(A)};
            Value = Arguments[++I];
        }
        if (A == QLatin1String("-o") || A == QLatin1String("--output")) {
            if (Value.isEmpty())
                throw TUsageError{QStringLiteral("%1 needs a file or folder name").arg(A)};
            O.Output = Value;
        } else if (A == QLatin1String("--format")) {
            O.Format = WritableFormatNamed(Value);
            if (O.Format.isEmpty())
                throw TUsageError{QStringLiteral("\"%1\" is not a picture format that can be written").arg(Value)};
        } else if (A == QLatin1String("--depth")) {
            if (Value != QLatin1String("8"))
                throw TUsageError{QStringLiteral("--depth takes 8, not \"%1\" (16-bit pictures keep 16 bits without it)").arg(Value)};
            O.EightBitsOnly = true;
        } else if (A == QLatin1String("--files-from") || A == QLatin1String("--base") ||
                   A == QLatin1String("--report")) {
            if (Value.isEmpty())
                throw TUsageError{QStringLiteral("%1 needs a name").arg(A)};
            if (A == QLatin1String("--files-from"))
                O.Lists << Value;
            else
                (A == QLatin1String("--base") ? O.Base : O.Report) = Value;
        } else if (A == QLatin1String("--quality")) {
            O.Quality = ParseNumber(A, Value, 1, 100);
        } else {
            O.Jobs = ParseNumber(A, Value, 1, 4096);
        }
    }
    if (O.Help)
        return O;
    if (Positional.isEmpty())
        throw TUsageError{QStringLiteral("no curve file given")};
    O.CurveFile = Positional.takeFirst();
    if (Positional.isEmpty() && O.Lists.isEmpty())
        throw TUsageError{QStringLiteral("no picture given")};
    O.Pictures = Positional;
    if (O.Output.isEmpty())
        throw TUsageError{QStringLiteral("no output given: name it with -o OUT")};
    return O;
}

QString Shown(const QString& Path) { return ShownFileName(Path); }

QByteArray Bytes(const QString& Path) { return NativeFileName(Path); }

// The last part of a path: its file name.
QString LastPart(const QString& Path)
{
    const qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
    return Slash < 0 ? Path : Path.mid(Slash + 1);
}

// The folder part of a path ("." for a bare name).
QString FolderPart(const QString& Path)
{
    const qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
    return Slash < 0 ? QStringLiteral(".") : Slash == 0 ? QStringLiteral("/") : Path.left(Slash);
}

// Folder/Name by plain joining: Qt's path calls may turn a name's bytes
// that are not UTF-8 into U+FFFD on the way.
QString Joined(const QString& Folder, const QString& Name)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

bool IsFolder(const QString& Path) { return FileIdentity(Bytes(Path).constData()).Kind == TFileKind::Directory; }

// What an output name is now, and a key that two names of one output share:
// an existing file's device and inode, else its folder's and its own name's
// bytes (or, in a folder still to be made, its whole name's bytes).
struct TOutputPlace {
    TFileIdentity AtName; // the name itself (a symbolic link as such)
    TFileIdentity Target; // what the name leads to
    QByteArray Key;
};

QByteArray IdentityKey(const TFileIdentity& Id)
{
    return QByteArray::number(qulonglong(Id.Device)) + ':' + QByteArray::number(qulonglong(Id.Inode));
}

TOutputPlace PlaceOf(const QString& Output)
{
    TOutputPlace P;
    P.AtName = LinkIdentity(Bytes(Output).constData());
    P.Target = FileIdentity(Bytes(Output).constData());
    if (P.Target.Exists()) {
        P.Key = "f" + IdentityKey(P.Target);
        return P;
    }
    const TFileIdentity Folder = FileIdentity(Bytes(FolderPart(Output)).constData());
    P.Key = Folder.Exists() ? "n" + IdentityKey(Folder) + '/' + Bytes(LastPart(Output)) : "p" + Bytes(Output);
    return P;
}

struct TJob {
    QString Input;
    QString Output;     // empty when Refusal says why nothing is written
    std::optional<QString> Planned; // where it would go, for the report
    QByteArray Format;  // empty: from Output's extension
    QString Refusal;    // a failure found before any work
    bool Skip = false;  // the refusal is a skip (an existing output)
};

// Whether the pictures go into the folder Output names (made if need be)
// rather than to Output as a file. From a list or below a base always, so
// that a part of a list that holds one picture writes where the whole would.
bool OutputIsFolder(const TApplyOptions& O)
{
    return O.Pictures.size() > 1 || !O.Lists.isEmpty() || !O.Base.isEmpty() || IsFolder(O.Output) ||
           O.Output.endsWith(QLatin1Char('/'));
}

// Where each picture goes, and which cannot be written at all. Outputs are
// told apart from the inputs, the curve file and each other by identity,
// however they are named.
std::vector<TJob> PlanJobs(const TApplyOptions& O)
{
    const bool IntoFolder = OutputIsFolder(O);
    if (!IntoFolder && O.Format.isEmpty() && WritableFormatOfFileName(O.Output).isEmpty())
        throw TUsageError{QStringLiteral("the output \"%1\" has no extension of a picture format that can be "
                                         "written; add one or give --format")
                              .arg(Shown(O.Output))};
    const TFileIdentity OutputName = FileIdentity(Bytes(O.Output).constData());
    if (IntoFolder && OutputName.Exists() && OutputName.Kind != TFileKind::Directory)
        throw TUsageError{QStringLiteral("the output \"%1\" is %2, but %3 pictures need a folder")
                              .arg(Shown(O.Output), OutputName.Kind == TFileKind::Regular ? QStringLiteral("a file")
                                                                         : QString::fromLatin1(KindInWords(OutputName.Kind)))
                              .arg(O.Pictures.size() > 1 ? QString::number(O.Pictures.size()) : QStringLiteral("the"))};

    // By identity key, so that a list of a million pictures is checked in
    // one pass rather than each output against every input.
    QSet<QByteArray> Inputs;
    for (const QString& P : O.Pictures) {
        const TFileIdentity In = FileIdentity(Bytes(P).constData());
        if (In.Exists())
            Inputs.insert(IdentityKey(In));
    }
    const TFileIdentity Curves = FileIdentity(Bytes(O.CurveFile).constData());
    QSet<QByteArray> Claimed;
    std::vector<TJob> Jobs;
    for (const QString& Input : O.Pictures) {
        TJob J;
        J.Input = Input;
        J.Format = O.Format;
        QString Below; // the sub-folders of the output folder, with a slash
        if (!O.Base.isEmpty()) {
            Below = PathBelow(O.Base, Input);
            if (Below.isEmpty()) {
                J.Refusal = QStringLiteral("Cannot save \"%1\": it is not below the base folder \"%2\" (--base)")
                                .arg(Shown(Input), Shown(O.Base));
                Jobs.push_back(J);
                continue;
            }
            Below = Below.left(Below.lastIndexOf(QLatin1Char('/')) + 1);
        }
        if (IntoFolder) {
            QByteArray Format = O.Format;
            if (Format.isEmpty())
                Format = WritableFormatOfFileName(Input);
            if (Format.isEmpty()) {
                J.Refusal = QStringLiteral("Cannot save \"%1\": pictures of its format cannot be written; choose "
                                           "one with --format")
                                .arg(Shown(Input));
                Jobs.push_back(J);
                continue;
            }
            // The input's own extension when it names the format, else the format's first.
            const QString Name = LastPart(Input);
            const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
            QString Suffix = Dot < 0 ? QString() : Name.mid(Dot + 1);
            if (WritableFormatNamed(Suffix) != Format)
                for (const TPictureFormat& F : WritablePictureFormats())
                    if (F.Name == Format)
                        Suffix = F.Extensions.front();
            J.Output = Joined(O.Output, Below + (Dot < 0 ? Name : Name.left(Dot)) + QLatin1Char('.') + Suffix);
            J.Format = Format;
        } else {
            J.Output = O.Output;
        }
        J.Planned = J.Output;
        const TOutputPlace Place = PlaceOf(J.Output);
        const auto Refuse = [&](const QString& Why, bool Skip = false) {
            J.Refusal = Why;
            J.Skip = Skip;
            J.Output.clear();
        };
        const bool IsInput = Place.Target.Exists() && Inputs.contains(IdentityKey(Place.Target));
        const QString Kind = QString::fromLatin1(KindInWords(Place.AtName.Kind));
        if (IsInput) {
            Refuse(QStringLiteral("Skipped \"%1\": its output \"%2\" is an input of this run, which is never "
                                  "written over")
                       .arg(Shown(Input), Shown(J.Output)));
        } else if (Place.Target.SameFileAs(Curves)) {
            Refuse(QStringLiteral("Skipped \"%1\": its output \"%2\" is the curve file of this run, which is never "
                                  "written over")
                       .arg(Shown(Input), Shown(J.Output)));
        } else if (Claimed.contains(Place.Key)) {
            Refuse(QStringLiteral("Skipped \"%1\": another picture of this run is written to \"%2\"")
                       .arg(Shown(Input), Shown(J.Output)));
        } else if (Place.AtName.Kind == TFileKind::Unknown) {
            Refuse(QStringLiteral("Cannot save \"%1\": %2").arg(Shown(J.Output), QString::fromStdString(Place.AtName.Cause)));
        } else if (Place.AtName.Exists() && !O.Overwrite) {
            Claimed.insert(Place.Key);
            Refuse(Place.AtName.Kind == TFileKind::Regular
                       ? QStringLiteral("Skipped \"%1\": \"%2\" exists (--overwrite replaces it)").arg(Shown(Input), Shown(J.Output))
                       : QStringLiteral("Skipped \"%1\": \"%2\" exists as %3, which is never replaced")
                             .arg(Shown(Input), Shown(J.Output), Kind),
                   true);
        } else if (Place.AtName.Exists() && Place.AtName.Kind != TFileKind::Regular) {
            Claimed.insert(Place.Key);
            Refuse(QStringLiteral("Cannot save \"%1\": it is %2, which --overwrite never replaces (only a regular file)")
                       .arg(Shown(J.Output), Kind));
        } else {
            Claimed.insert(Place.Key);
        }
        Jobs.push_back(J);
    }
    return Jobs;
}

// Writes to stderr one whole line at a time, the progress line kept last.
class TReporter {
public:
    // Keeps a reference to the streams, which must outlive the reporter. The clock for the rate
    // and the total time starts here.
    TReporter(const TApplyStreams& S, int Total) : Streams(S), Total(Total), Start(std::chrono::steady_clock::now()) {}

    // A failure, or a picture's warnings: one line each.
    void Failure(const QString& Line)
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        ClearProgress();
        std::fprintf(Streams.Err, "velk-curves: %s\n", Line.toLocal8Bit().constData());
        ShowProgress();
    }

    // To be called once per job, whether written, refused or failed: the progress line counts
    // finished pictures, not written ones.
    void Done()
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        ++Finished;
        ShowProgress();
    }

    void End(const TApplySummary& S)
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        ClearProgress();
        std::fprintf(Streams.Err, "velk-curves: %d of %d picture%s written (%d skipped, %d failed) in %.1f s\n", S.Written,
                     S.Total, S.Total == 1 ? "" : "s", S.Skipped, S.Failed, Seconds());
        std::fflush(Streams.Err);
    }

private:
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    }
    // Like ClearProgress, expects the caller to hold Mutex; locking it again here would deadlock.
    void ShowProgress()
    {
        if (!Streams.ErrIsTerminal)
            return;
        const double S = Seconds();
        std::fprintf(Streams.Err, "\r%d / %d pictures, %.1f pictures/s", Finished, Total, S > 0 ? Finished / S : 0.0);
        std::fflush(Streams.Err);
        ProgressShown = true;
    }
    void ClearProgress()
    {
        // Returns to the start of the line and erases it, so that a message does not land behind
        // leftover progress text. Output without a progress line gets no escape codes.
        if (ProgressShown)
            std::fputs("\r\033[K", Streams.Err);
        ProgressShown = false;
    }

    const TApplyStreams& Streams;
    const int Total;
    const std::chrono::steady_clock::time_point Start;
    std::mutex Mutex;
    int Finished = 0;
    bool ProgressShown = false;
};

// Makes Folder and the folders above it that are missing; empty when it
// is a folder then, else the cause. Another run making the same folders at
// once (a part of the same list on a shared disk) is no failure.
QString MakeFolders(const QString& Folder)
{
    const QByteArray Native = Bytes(Folder);
    for (qsizetype End = 1; End <= Native.size(); ++End) {
        if (End < Native.size() && Native[End] != '/')
            continue;
        const QByteArray Prefix = Native.left(End);
        if (Prefix.endsWith('/'))
            continue;
        if (::mkdir(Prefix.constData(), 0777) == 0 || errno == EEXIST) {
            const TFileIdentity Made = FileIdentity(Prefix.constData());
            if (Made.Kind == TFileKind::Directory)
                continue;
            return QStringLiteral("\"%1\" is %2").arg(Shown(FileNameFromNative(Prefix)),
                                                  Made.Kind == TFileKind::Regular ? QStringLiteral("a file")
                                                                                  : QString::fromLatin1(KindInWords(Made.Kind)));
        }
        if (errno == EACCES && FileIdentity(Prefix.constData()).Kind == TFileKind::Directory)
            continue; // a folder above that exists in one we may not write
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return QString();
}

QString CauseOf(const std::exception& E)
{
    // Gives running out of memory a readable cause, as the what() text of std::bad_alloc is just a
    // library's own wording.
    if (dynamic_cast<const std::bad_alloc*>(&E))
        return QStringLiteral("not enough memory");
    return QString::fromLocal8Bit(E.what());
}

} // namespace

int ApplyCommand(const QStringList& Arguments, const TApplyStreams& Streams, TApplySummary* SummaryOut)
{
    TApplyOptions O;
    std::vector<TJob> Jobs;
    try {
        O = ParseArguments(Arguments);
        if (O.Help) {
            std::fputs(ApplyUsage, Streams.Out);
            std::fflush(Streams.Out);
            return 0;
        }
        for (const QString& List : O.Lists)
            O.Pictures << ReadPictureList(List, O.NulSeparated, Streams.In);
        Jobs = PlanJobs(O);
        if (!O.Report.isEmpty() && O.Report != QLatin1String("-")) {
            const TFileIdentity At = FileIdentity(Bytes(O.Report).constData());
            const bool Ours = At.SameFileAs(FileIdentity(Bytes(O.CurveFile).constData())) ||
                              std::any_of(Jobs.begin(), Jobs.end(), [&](const TJob& J) {
                                  return At.SameFileAs(FileIdentity(Bytes(J.Input).constData()));
                              });
            if (Ours)
                throw TUsageError{QStringLiteral("the report \"%1\" is the curve file or a picture of this run")
                                      .arg(Shown(O.Report))};
            if (At.Exists() && At.Kind == TFileKind::Directory)
                throw TUsageError{QStringLiteral("the report \"%1\" is a folder").arg(Shown(O.Report))};
        }
    } catch (const TPictureListError& E) {
        std::fprintf(Streams.Err, "velk-curves apply: %s\n", E.what());
        return 2;
    } catch (const TUsageError& E) {
        std::fprintf(Streams.Err, "velk-curves apply: %s\n\n%s", E.Problem.toLocal8Bit().constData(), ApplyUsage);
        return 2;
    }

    std::optional<TReportFile> Report;
    if (!O.Report.isEmpty()) {
        try {
            Report.emplace(O.Report, Streams.Out);
        } catch (const std::exception& E) {
            std::fprintf(Streams.Err, "velk-curves apply: %s\n", E.what());
            return 2;
        }
    }
    using TClock = std::chrono::steady_clock;
    const auto Record = [&](const TJob& J, TReportStatus Status, const QString& Cause, TClock::time_point Start) {
        if (Report)
            Report->Write(TReportEntry{
                J.Input, J.Planned, Status, Cause,
                std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count()});
    };

    TApplySummary Summary;
    Summary.Total = int(Jobs.size());
    TReporter Reporter(Streams, Summary.Total);
    const auto Finish = [&] {
        Reporter.End(Summary);
        if (SummaryOut)
            *SummaryOut = Summary;
    };
    // A failure before any picture: every one of them fails.
    const auto FailAll = [&](const QString& Cause) {
        Reporter.Failure(Cause);
        for (const TJob& J : Jobs)
            Record(J, TReportStatus::Failed, J.Refusal.isEmpty() ? Cause : J.Refusal, TClock::now());
        Summary.Failed = Summary.Total;
        Finish();
        return 1;
    };

    TVelkLut Lut;
    TCurveSet Curves;
    try {
        Curves = ReadCurveFile(O.CurveFile);
        BuildLut(Lut, Curves, 3); // as the dialog's preview step
    } catch (const std::exception& E) {
        return FailAll(CauseOf(E));
    }

    if (OutputIsFolder(O)) {
        const QString Fault = MakeFolders(O.Output);
        if (!Fault.isEmpty())
            return FailAll(QStringLiteral("Cannot create the folder \"%1\": %2").arg(Shown(O.Output), Fault));
    }

    const int Asked = std::max(1, std::min(O.Jobs > 0 ? O.Jobs : int(std::max(1u, std::thread::hardware_concurrency())),
                                           Summary.Total));
    // The 16-bit tables, as OK on a 16-bit document builds them, once the
    // first 16-bit picture needs them.
    TDeepLut DeepLut;
    std::once_flag DeepLutBuilt;
    std::atomic<int> Next{0}, Written{0}, Skipped{0}, Failed{0}, InMemory{0}, Peak{0};
    // A 16-bit picture is corrected at 16 bits, as OK corrects a 16-bit
    // document, in place.
    const auto CorrectDeep = [&](TBitmap64& Deep, int Workers) {
        std::call_once(DeepLutBuilt, [&] { BuildDeepLut(DeepLut, Curves); });
        if (Workers == 1)
            ApplyDeepLut(DeepLut, Deep, Deep);
        else
            ApplyDeepLutRows(DeepLut, Deep, Deep, 0, Deep.Height());
    };
    // The job threads wait for the count that started: it is the number of
    // pictures in memory at once that the loader's budget check is told.
    std::promise<int> StartedPromise;
    const std::shared_future<int> Started = StartedPromise.get_future().share();
    // The jobs begin only once the threads beyond the count have ended: until
    // then their stacks hold the address space the budget check measures.
    std::promise<void> BeginPromise;
    const std::shared_future<void> Begin = BeginPromise.get_future().share();
    const auto Work = [&](int Index) {
        const int Workers = Started.get();
        if (Index >= Workers)
            return;
        Begin.wait();
        for (int I; (I = Next.fetch_add(1)) < int(Jobs.size());) {
            const TJob& J = Jobs[std::size_t(I)];
            const TClock::time_point Start = TClock::now();
            if (!J.Refusal.isEmpty()) {
                Reporter.Failure(J.Refusal);
                (J.Skip ? Skipped : Failed).fetch_add(1);
                Record(J, J.Skip ? TReportStatus::Skipped : TReportStatus::Failed, J.Refusal, Start);
                Reporter.Done();
                continue;
            }
            try {
                TLoadOptions Loading;
                Loading.BatchPicturesInMemory = Workers;
                TSavePictureOptions Saving{J.Format, O.Quality};
                if (!O.Strip)
                    Loading.Metadata = &Saving.Metadata;
                QStringList SaveWarnings;
                Saving.MetadataWarnings = &SaveWarnings;
                bool GreySource = false;
                Loading.GreySource = &GreySource;
                TLoadedPicture Loaded = LoadPictureWithDepth(J.Input, Loading);
                const int Held = InMemory.fetch_add(1) + 1;
                for (int P = Peak.load(); Held > P && !Peak.compare_exchange_weak(P, Held);) {
                }
                struct TRelease {
                    std::atomic<int>& Count;
                    ~TRelease() { Count.fetch_sub(1); }
                } Release{InMemory};
                if (Loaded.Deep) {
                    CorrectDeep(*Loaded.Deep, Workers);
                } else {
                    TBitmap32& Picture = *Loaded.Picture;
                    // One picture per thread: the row pass of ApplyLut over every
                    // row, in place; alone, the pass may split over the pool.
                    if (Workers == 1)
                        ApplyLut(Lut, Picture, Picture);
                    else
                        ApplyLutRows(Lut, Picture, Picture, 0, Picture.Height());
                }
                if (!O.Base.isEmpty()) {
                    const QString Fault = MakeFolders(FolderPart(J.Output));
                    if (!Fault.isEmpty())
                        throw TPictureSaveError(QStringLiteral("Cannot save \"%1\": cannot create its folder: %2")
                                                    .arg(Shown(J.Output), Fault)
                                                    .toLocal8Bit()
                                                    .toStdString());
                }
                Saving.GreySource = GreySource;
                if (!Loaded.Deep) {
                    SavePicture(*Loaded.Picture, J.Output, Saving);
                } else if (!O.EightBitsOnly) {
                    SaveDeepPicture(*Loaded.Deep, J.Output, Saving); // 16 bits as PNG, TIFF, PPM, PGM
                } else {
                    TBitmap32 Reduced;
                    ReduceToBitmap32(*Loaded.Deep, Reduced);
                    SavePicture(Reduced, J.Output, Saving);
                }
                Written.fetch_add(1);
                Record(J, TReportStatus::Written, QString(), Start);
                // What of the picture's metadata was dropped, on its line.
                const QStringList Warnings = Saving.Metadata.Warnings + SaveWarnings;
                if (!Warnings.isEmpty())
                    Reporter.Failure(QStringLiteral("Wrote \"%1\" from \"%2\", but %3")
                                         .arg(Shown(J.Output), Shown(J.Input), Warnings.join(QStringLiteral("; "))));
            } catch (const std::exception& E) {
                Reporter.Failure(CauseOf(E));
                Failed.fetch_add(1);
                Record(J, TReportStatus::Failed, CauseOf(E), Start);
            }
            Reporter.Done();
        }
    };
    // This thread is the first worker; the others are as many more as the
    // system lets start (memory for their stacks, the process limit). When
    // it stops short, only half of those go on, so that the pictures find
    // memory beside their stacks; the rest end at once.
    std::vector<std::thread> Threads;
    QString NotStarted;
    try {
        Threads.reserve(std::size_t(Asked - 1));
        for (int T = 1; T < Asked; ++T)
            Threads.emplace_back(Work, T);
    } catch (const std::exception& E) {
        NotStarted = CauseOf(E);
    }
    int Workers = int(Threads.size()) + 1;
    if (Workers < Asked) {
        Workers = std::max(1, Workers / 2);
        Reporter.Failure(QStringLiteral("only %1 of %2 jobs could start (%3); the pictures are worked on %4 at a time")
                             .arg(Threads.size() + 1)
                             .arg(Asked)
                             .arg(NotStarted)
                             .arg(Workers));
    }
    StartedPromise.set_value(Workers);
    for (std::size_t T = std::size_t(Workers) - 1; T < Threads.size(); ++T)
        Threads[T].join();
    BeginPromise.set_value();
    Work(0);
    for (std::size_t T = 0; T + 1 < std::size_t(Workers); ++T)
        Threads[T].join();

    Summary.Written = Written;
    Summary.Skipped = Skipped;
    Summary.Failed = Failed;
    Summary.PeakInMemory = Peak;
    const QString ReportFault = Report ? Report->Failed() : QString();
    if (!ReportFault.isEmpty())
        Reporter.Failure(ReportFault);
    Finish();
    return Summary.Written == Summary.Total && ReportFault.isEmpty() ? 0 : 1;
}

int RunApplyCommand(int argc, char** argv)
{
    // Past a file-size limit a write then fails with EFBIG, which the save reports, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // Under an address-space limit each job thread's own malloc arena would
    // reserve 64 MiB of it, the room the pictures' memory check counts on;
    // there the threads share a few arenas.
    if (AddressSpaceRoom())
        mallopt(M_ARENA_MAX, 4);
    std::optional<QCoreApplication> Application;
    if (!QCoreApplication::instance())
        Application.emplace(argc, argv);
    // Everything after the program name and "apply", from argv: Qt's own
    // arguments() loses the bytes of names that are not valid UTF-8.
    QStringList Arguments;
    for (int I = 2; I < argc; ++I)
        Arguments << FileNameFromNative(QByteArray(argv[I]));
    TApplyStreams Streams;
    Streams.ErrIsTerminal = isatty(fileno(stderr)) != 0;
    return ApplyCommand(Arguments, Streams);
}

} // namespace velk
