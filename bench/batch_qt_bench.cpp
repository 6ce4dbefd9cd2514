// The batch command "velk-curves apply" against the libvips command line
// doing the same work ("vips maplut" with the same table), wall time on all
// cores, the programs started as a user would start them.
//
// The pictures: 12 Mpx (4000 x 3000) photo-like pictures, as JPEG (quality
// 92, 4:2:0 for both programs) and as PNG, made in a temporary folder at the
// first run and removed at the end. Six pictures of each format by default;
// VELK_BENCH_FULL=1 makes it the full hundred. The baselines:
// - BM_Baseline_VipsMaplutParallel: one vips process per picture, as many
//   at once as there are cores (xargs -P);
// - BM_Baseline_VipsMaplutSerial: one vips process after another, each
//   using its own threads;
// - BM_Baseline_CopyFiles: cp of the same files, the plain read-and-write pass.
// The first run of each format also checks that both programs wrote the
// same pixels (PNG: exactly).
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/GR32_VelkLutLib.h"
#include "io/CurveFile.h"
#include "io/PictureSaver.h"
#include "io/PictureLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr int PictureWidth = 4000;
constexpr int PictureHeight = 3000;

int PictureCount() { return qEnvironmentVariableIntValue("VELK_BENCH_FULL") ? 100 : 6; }

// Smooth light and shade with fine grain, so that both encoders work as on a photo.
std::unique_ptr<velk::TBitmap32> PhotoLike()
{
    auto P = std::make_unique<velk::TBitmap32>(PictureWidth, PictureHeight);
    std::uint32_t Seed = 2463534242u;
    for (int Y = 0; Y < PictureHeight; ++Y) {
        velk::TColor32* Row = P->ScanLine(Y);
        for (int X = 0; X < PictureWidth; ++X) {
            Seed ^= Seed << 13;
            Seed ^= Seed >> 17;
            Seed ^= Seed << 5;
            const int Grain = int(Seed & 15) - 8;
            const auto Level = [&](int V) { return std::uint8_t(std::max(0, std::min(255, V + Grain))); };
            Row[X] = velk::Color32(Level(X * 200 / PictureWidth + 30), Level(Y * 180 / PictureHeight + 40),
                                   Level(((X / 40 + Y / 30) % 8) * 20 + 60));
        }
    }
    return P;
}

// The two formats of the runs, by index: 0 JPEG, 1 PNG.
const char* const Extension[2] = {"jpg", "png"};

// The set-up shared by every benchmark: pictures, curves, the vips table.
struct TBatchFolder {
    QTemporaryDir Root;
    QString Curves, Lut;
    QStringList Inputs[2]; // JPEG, PNG
    bool Checked[2] = {false, false};

    TBatchFolder()
    {
        velk::TCurveSet S;
        velk::InitCurveSet(S);
        S.Points[velk::ccValue][0] = {0, 20};
        S.Points[velk::ccValue][8] = {128, 150};
        S.Points[velk::ccRed][16] = {255, 230};
        S.Points[velk::ccBlue][4] = {64, 50};
        for (int C = 0; C < 4; ++C)
            velk::CalculateCurve(S, C);
        Curves = Root.filePath(QStringLiteral("curves.json"));
        velk::WriteCurveFile(S, Curves);

        // vips's table: 256 x 1, three bands, the dialog's three tables.
        velk::TVelkLut Table;
        velk::BuildLut(Table, S, 3);
        QImage Lut8(256, 1, QImage::Format_RGB888);
        for (int I = 0; I < 256; ++I)
            Lut8.setPixel(I, 0, qRgb(Table.Tables[0][I], Table.Tables[1][I], Table.Tables[2][I]));
        Lut = Root.filePath(QStringLiteral("lut.png"));
        Lut8.save(Lut, "PNG");

        const auto Photo = PhotoLike();
        for (int F = 0; F < 2; ++F) {
            const QString Folder = this->Folder(F);
            QDir().mkpath(Folder + QStringLiteral("/in"));
            const QString First = Folder + QStringLiteral("/in/p000.") + QLatin1String(Extension[F]);
            velk::SavePicture(*Photo, First);
            Inputs[F] << First;
            for (int I = 1; I < PictureCount(); ++I) {
                const QString Copy = Folder + QStringLiteral("/in/p%1.").arg(I, 3, 10, QLatin1Char('0')) +
                                     QLatin1String(Extension[F]);
                QFile::copy(First, Copy);
                Inputs[F] << Copy;
            }
        }
    }

    QString Folder(int Format) const { return Root.filePath(QLatin1String(Extension[Format])); }
};

TBatchFolder& Batch()
{
    static TBatchFolder Folder;
    return Folder;
}

QString Quoted(const QString& S) { return QStringLiteral("'") + S + QStringLiteral("'"); }

void Run(benchmark::State& State, const QString& Command)
{
    if (std::system(Command.toLocal8Bit().constData()) != 0)
        State.SkipWithError(("failed: " + Command.left(300).toStdString()).c_str());
}

// The bytes the last run wrote, in MiB: the formats' settings differ
// (vips writes PNG unfiltered at zlib level 6, we with the Up filter at 3).
double FolderMiB(const QString& Folder)
{
    double Bytes = 0;
    for (const QFileInfo& F : QDir(Folder).entryInfoList(QDir::Files))
        Bytes += double(F.size());
    return Bytes / (1 << 20);
}

// Folder emptied (made if need be) outside the timed part of the iteration.
QString FreshUntimed(benchmark::State& State, const QString& Folder)
{
    State.PauseTiming();
    QDir(Folder).removeRecursively();
    QDir().mkpath(Folder);
    State.ResumeTiming();
    return Folder;
}

QString VipsSuffix(int Format)
{
    return Format == 0 ? QStringLiteral(".jpg[Q=92,subsample_mode=on]") : QStringLiteral(".png");
}

// Both programs' outputs agree: PNG exactly, JPEG within its loss.
void CheckSameResults(benchmark::State& State, int Format)
{
    TBatchFolder& B = Batch();
    if (B.Checked[Format])
        return;
    B.Checked[Format] = true;
    const QString Ours = B.Folder(Format) + QStringLiteral("/check-ours.") + QLatin1String(Extension[Format]);
    const QString Theirs = B.Folder(Format) + QStringLiteral("/check-vips");
    Run(State, QStringLiteral("%1 apply %2 %3 -o %4 --overwrite 2>/dev/null && vips maplut %3 %5%6 %7")
                   .arg(QStringLiteral(VELK_CURVES_PROGRAM), Quoted(B.Curves), Quoted(B.Inputs[Format].front()),
                        Quoted(Ours), Quoted(Theirs), VipsSuffix(Format), Quoted(B.Lut)));
    const auto A = velk::LoadPicture(Ours);
    const auto V = velk::LoadPicture(Theirs + QLatin1Char('.') + QLatin1String(Extension[Format]));
    int Worst = 0;
    for (std::size_t I = 0; I < A->PixelCount(); ++I)
        for (int Shift = 0; Shift < 24; Shift += 8)
            Worst = std::max(Worst, std::abs(int((A->Bits()[I] >> Shift) & 255) - int((V->Bits()[I] >> Shift) & 255)));
    State.counters["max_difference"] = Worst;
    if (Format == 1 && Worst != 0)
        State.SkipWithError("vips and velk-curves wrote different PNG pixels");
}

void BM_VelkCurvesApply(benchmark::State& State, int Format)
{
    TBatchFolder& B = Batch();
    QStringList Arguments;
    for (const QString& In : B.Inputs[Format])
        Arguments << Quoted(In);
    for (auto _ : State) {
        const QString Out = FreshUntimed(State, B.Folder(Format) + QStringLiteral("/ours"));
        Run(State, QStringLiteral("%1 apply %2 %3 -o %4 2>/dev/null")
                       .arg(QStringLiteral(VELK_CURVES_PROGRAM), Quoted(B.Curves), Arguments.join(QLatin1Char(' ')),
                            Quoted(Out)));
    }
    CheckSameResults(State, Format);
    State.counters["pictures"] = B.Inputs[Format].size();
    State.counters["output_MiB"] = FolderMiB(B.Folder(Format) + QStringLiteral("/ours"));
}

void BM_Baseline_VipsMaplutParallel(benchmark::State& State, int Format)
{
    TBatchFolder& B = Batch();
    const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : State) {
        const QString Out = FreshUntimed(State, B.Folder(Format) + QStringLiteral("/vips"));
        Run(State, QStringLiteral("cd %1/in && ls | xargs -P %2 -I{} vips maplut {} %3/{}%4 %5")
                       .arg(Quoted(B.Folder(Format))).arg(Cores).arg(Quoted(Out), VipsSuffix(Format), Quoted(B.Lut)));
    }
    State.counters["output_MiB"] = FolderMiB(B.Folder(Format) + QStringLiteral("/vips"));
}

void BM_Baseline_VipsMaplutSerial(benchmark::State& State, int Format)
{
    TBatchFolder& B = Batch();
    for (auto _ : State) {
        const QString Out = FreshUntimed(State, B.Folder(Format) + QStringLiteral("/vips"));
        Run(State, QStringLiteral("cd %1/in && for f in *; do vips maplut \"$f\" %2/\"$f\"%3 %4 || exit 1; done")
                       .arg(Quoted(B.Folder(Format)), Quoted(Out), VipsSuffix(Format), Quoted(B.Lut)));
    }
}

void BM_Baseline_CopyFiles(benchmark::State& State, int Format)
{
    TBatchFolder& B = Batch();
    for (auto _ : State) {
        const QString Out = FreshUntimed(State, B.Folder(Format) + QStringLiteral("/copy"));
        Run(State, QStringLiteral("cp %1/in/* %2/").arg(Quoted(B.Folder(Format)), Quoted(Out)));
    }
}

void Register()
{
    for (int Format = 0; Format < 2; ++Format) {
        const std::string Name = Format == 0 ? "/jpeg" : "/png";
        const std::pair<const char*, void (*)(benchmark::State&, int)> Runs[] = {
            {"BM_VelkCurvesApply", BM_VelkCurvesApply},
            {"BM_Baseline_VipsMaplutParallel", BM_Baseline_VipsMaplutParallel},
            {"BM_Baseline_VipsMaplutSerial", BM_Baseline_VipsMaplutSerial},
            {"BM_Baseline_CopyFiles", BM_Baseline_CopyFiles},
        };
        for (const auto& [Base, Function] : Runs)
            benchmark::RegisterBenchmark((Base + Name).c_str(), Function, Format)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication Application(argc, argv); // image plugins
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
