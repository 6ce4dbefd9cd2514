#include "io/ApplyCommand.h"

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/DeepLut.h"
#include "imaging/GR32_VelkLutLib.h"
#include "io/CurveFile.h"
#include "io/FileName.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velk {

const char ApplyUsage[] =
    "Usage: velk-curves apply CURVES PICTURE... -o OUT [options]\n"
    "Applies the curve file CURVES (.json of this program, or .acv) to each PICTURE exactly as\n"
    "OK in the Curves dialog would, without a display, and writes the results.\n"
    "\n"
    "  -o, --output OUT   a file when one PICTURE is given, else a folder (created if missing)\n"
    "                     that receives each picture under its own name\n"
    "  --format FORMAT    bmp, png, jpeg, tiff or webp (where Qt's plugins write them);\n"
    "                     default: OUT's extension, or each picture's own format\n"
    "  --quality Q        1..100 for JPEG and WebP (JPEG default 92)\n"
    "  --depth 8          write 16-bit pictures at 8 bits; without it a 16-bit PNG or TIFF is\n"
    "                     corrected at 16 bits and written at 16 bits as PNG or TIFF\n"
    "  --jobs N           pictures worked on at once (default: every core); at most N\n"
    "                     pictures are in memory at once\n"
    "  --overwrite        replace existing outputs (never an input); without it they are skipped\n"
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
    bool Help = false;
};

struct TUsageError {
    QString Problem;
};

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
                           A == QLatin1String("--depth");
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
    if (Positional.isEmpty())
        throw TUsageError{QStringLiteral("no picture given")};
    O.Pictures = Positional;
    if (O.Output.isEmpty())
        throw TUsageError{QStringLiteral("no output given: name it with -o OUT")};
    return O;
}

// An existing file's canonical path, else its clean absolute path: two
// names of one file compare equal.
QString Identity(const QString& Path)
{
    const QFileInfo Info(Path);
    const QString Canonical = Info.canonicalFilePath();
    return Canonical.isEmpty() ? QDir::cleanPath(Info.absoluteFilePath()) : Canonical;
}

struct TJob {
    QString Input;
    QString Output;     // empty when Refusal says why nothing is written
    QByteArray Format;  // empty: from Output's extension
    QString Refusal;    // a failure found before any work
    bool Skip = false;  // the refusal is a skip (an existing output)
};

QString Native(const QString& Path) { return QDir::toNativeSeparators(Path); }

// Whether the pictures go into the folder Output names (made if need be)
// rather than to Output as a file.
bool OutputIsFolder(const TApplyOptions& O)
{
    return O.Pictures.size() > 1 || QFileInfo(O.Output).isDir() || O.Output.endsWith(QLatin1Char('/'));
}

// Where each picture goes, and which cannot be written at all.
std::vector<TJob> PlanJobs(const TApplyOptions& O)
{
    const QFileInfo OutInfo(O.Output);
    const bool IntoFolder = OutputIsFolder(O);
    if (!IntoFolder && O.Format.isEmpty() && WritableFormatOfFileName(O.Output).isEmpty())
        throw TUsageError{QStringLiteral("the output \"%1\" has no extension of a picture format that can be "
                                         "written; add one or give --format")
                              .arg(Native(O.Output))};
    if (IntoFolder && OutInfo.exists() && !OutInfo.isDir())
        throw TUsageError{QStringLiteral("the output \"%1\" is a file, but %2 pictures need a folder")
                              .arg(Native(O.Output))
                              .arg(O.Pictures.size())};

    QSet<QString> Inputs;
    for (const QString& P : O.Pictures)
        Inputs.insert(Identity(P));
    QSet<QString> Claimed;
    std::vector<TJob> Jobs;
    for (const QString& Input : O.Pictures) {
        TJob J;
        J.Input = Input;
        J.Format = O.Format;
        if (IntoFolder) {
            const QFileInfo In(Input);
            QByteArray Format = O.Format;
            if (Format.isEmpty())
                Format = WritableFormatOfFileName(Input);
            if (Format.isEmpty()) {
                J.Refusal = QStringLiteral("Cannot save \"%1\": pictures of its format cannot be written; choose "
                                           "one with --format")
                                .arg(Native(Input));
                Jobs.push_back(J);
                continue;
            }
            // The input's own extension when it names the format, else the format's first.
            QString Suffix = In.suffix();
            if (WritableFormatNamed(Suffix) != Format)
                for (const TPictureFormat& F : WritablePictureFormats())
                    if (F.Name == Format)
                        Suffix = F.Extensions.front();
            J.Output = QDir(O.Output).filePath(In.completeBaseName() + QLatin1Char('.') + Suffix);
            J.Format = Format;
        } else {
            J.Output = O.Output;
        }
        const QString Id = Identity(J.Output);
        if (Inputs.contains(Id)) {
            J.Refusal = QStringLiteral("Skipped \"%1\": its output \"%2\" is an input of this run, which is never "
                                       "written over")
                            .arg(Native(Input), Native(J.Output));
            J.Output.clear();
        } else if (Claimed.contains(Id)) {
            J.Refusal = QStringLiteral("Skipped \"%1\": another picture of this run is written to \"%2\"")
                            .arg(Native(Input), Native(J.Output));
            J.Output.clear();
        } else if (!O.Overwrite && QFileInfo::exists(J.Output)) {
            J.Refusal = QStringLiteral("Skipped \"%1\": \"%2\" exists (--overwrite replaces it)")
                            .arg(Native(Input), Native(J.Output));
            J.Skip = true;
            Claimed.insert(Id);
            J.Output.clear();
        } else {
            Claimed.insert(Id);
        }
        Jobs.push_back(J);
    }
    return Jobs;
}

// Writes to stderr one whole line at a time, the progress line kept last.
class TReporter {
public:
    TReporter(const TApplyStreams& S, int Total) : Streams(S), Total(Total), Start(std::chrono::steady_clock::now()) {}

    void Failure(const QString& Line)
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        ClearProgress();
        std::fprintf(Streams.Err, "velk-curves: %s\n", Line.toLocal8Bit().constData());
        ShowProgress();
    }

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

QString CauseOf(const std::exception& E)
{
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
        Jobs = PlanJobs(O);
    } catch (const TUsageError& E) {
        std::fprintf(Streams.Err, "velk-curves apply: %s\n\n%s", E.Problem.toLocal8Bit().constData(), ApplyUsage);
        return 2;
    }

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

    if (OutputIsFolder(O) && !QDir().mkpath(O.Output))
        return FailAll(QStringLiteral("Cannot create the folder \"%1\"").arg(Native(O.Output)));

    const int Workers = std::max(1, std::min(O.Jobs > 0 ? O.Jobs : int(std::max(1u, std::thread::hardware_concurrency())),
                                             Summary.Total));
    // The 16-bit tables, as OK on a 16-bit document builds them, once the
    // first 16-bit picture needs them.
    TDeepLut DeepLut;
    std::once_flag DeepLutBuilt;
    std::atomic<int> Next{0}, Written{0}, Skipped{0}, Failed{0}, InMemory{0}, Peak{0};
    // A 16-bit picture is corrected at 16 bits, as OK corrects a 16-bit
    // document, and written at 16 bits or as the 8-bit reduction of the result.
    const auto SaveDeep = [&](TBitmap64& Deep, const TJob& J) {
        std::call_once(DeepLutBuilt, [&] { BuildDeepLut(DeepLut, Curves); });
        if (Workers == 1)
            ApplyDeepLut(DeepLut, Deep, Deep);
        else
            ApplyDeepLutRows(DeepLut, Deep, Deep, 0, Deep.Height());
        const TSavePictureOptions Options{J.Format, O.Quality};
        if (!O.EightBitsOnly) {
            SaveDeepPicture(Deep, J.Output, Options);
            return;
        }
        TBitmap32 Reduced;
        ReduceToBitmap32(Deep, Reduced);
        SavePicture(Reduced, J.Output, Options);
    };
    const auto Work = [&] {
        for (int I; (I = Next.fetch_add(1)) < int(Jobs.size());) {
            const TJob& J = Jobs[std::size_t(I)];
            if (!J.Refusal.isEmpty()) {
                Reporter.Failure(J.Refusal);
                (J.Skip ? Skipped : Failed).fetch_add(1);
                Reporter.Done();
                continue;
            }
            try {
                TLoadedPicture Loaded = LoadPictureWithDepth(J.Input, TLoadOptions{Workers});
                const int Held = InMemory.fetch_add(1) + 1;
                for (int P = Peak.load(); Held > P && !Peak.compare_exchange_weak(P, Held);) {
                }
                struct TRelease {
                    std::atomic<int>& Count;
                    ~TRelease() { Count.fetch_sub(1); }
                } Release{InMemory};
                if (Loaded.Deep) {
                    SaveDeep(*Loaded.Deep, J);
                } else {
                    TBitmap32& Picture = *Loaded.Picture;
                    // One picture per thread: the row pass of ApplyLut over every
                    // row, in place; alone, the pass may split over the pool.
                    if (Workers == 1)
                        ApplyLut(Lut, Picture, Picture);
                    else
                        ApplyLutRows(Lut, Picture, Picture, 0, Picture.Height());
                    SavePicture(Picture, J.Output, TSavePictureOptions{J.Format, O.Quality});
                }
                Written.fetch_add(1);
            } catch (const std::exception& E) {
                Reporter.Failure(CauseOf(E));
                Failed.fetch_add(1);
            }
            Reporter.Done();
        }
    };
    std::vector<std::thread> Threads;
    for (int T = 1; T < Workers; ++T)
        Threads.emplace_back(Work);
    Work();
    for (std::thread& T : Threads)
        T.join();

    Summary.Written = Written;
    Summary.Skipped = Skipped;
    Summary.Failed = Failed;
    Summary.PeakInMemory = Peak;
    Finish();
    return Summary.Written == Summary.Total ? 0 : 1;
}

int RunApplyCommand(int argc, char** argv)
{
    // Past a file-size limit a write then fails with EFBIG, which the save reports, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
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
