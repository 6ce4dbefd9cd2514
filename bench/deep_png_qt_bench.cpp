// Loading and saving a 16-bit PNG the way the program does (LoadPictureWithDepth,
// SaveDeepPicture) against libpng's own decode and encode of the same file
// and pixels (target: at most 1.2 x), on a 3000 x 2000 photograph-like RGB
// picture (36 MB of samples), its file in the page cache.
// - Baseline_LibpngDecode: the file read into memory and decoded by libpng
//   into fresh memory in the file's own layout (big-endian RGB samples), no
//   transformation.
// - LoadDeepPng: the program's load, into a 16-bit bitmap (RGBA, native order).
// - Baseline_LibpngEncode: libpng's encode of rows already in the file's
//   layout, at the program's zlib level 3 and Up filter, into memory, and
//   the bytes written to a file and synced.
// - SaveDeepPng: the program's save of the bitmap (the same level and
//   filter), through its checked, synced file beside the target.
#include "bench/bench_pictures.h"
#include "io/DeepPng.h"
#include "io/PngStreams.h"
#include "io/PictureLoader.h"
#include "io/PictureSaver.h"
#include "platform/Bitmap64.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using velk::TBitmap64;

constexpr int Width = 3000;
constexpr int Height = 2000;

const TBitmap64& Picture()
{
    static const std::unique_ptr<TBitmap64> B = velk::bench::DeepPhotoLikePicture(Width, Height);
    return *B;
}

// The picture's rows as the file stores them: big-endian RGB samples.
const std::vector<std::uint8_t>& FileRows()
{
    static const std::vector<std::uint8_t> Rows = [] {
        std::vector<std::uint8_t> R(std::size_t(Width) * Height * 6);
        std::uint8_t* Out = R.data();
        for (std::size_t I = 0; I < Picture().PixelCount(); ++I)
            for (const std::uint16_t V : {Picture().Bits()[I].R, Picture().Bits()[I].G, Picture().Bits()[I].B}) {
                *Out++ = std::uint8_t(V >> 8);
                *Out++ = std::uint8_t(V);
            }
        return R;
    }();
    return Rows;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir Dir;
    return Dir;
}

const QString& SavedFile()
{
    static const QString Path = [] {
        const QString P = Folder().filePath(QStringLiteral("deep.png"));
        velk::SaveDeepPicture(Picture(), P);
        return P;
    }();
    return Path;
}

// No object with a destructor lives in these frames.
bool Decode(velk::TPngSource* M, std::uint8_t* Pixels)
{
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        return false;
    }
    png_set_read_fn(Png, M, velk::OnPngRead);
    png_read_info(Png, Info);
    const std::size_t RowBytes = png_get_rowbytes(Png, Info);
    for (png_uint_32 Y = 0; Y < png_get_image_height(Png, Info); ++Y)
        png_read_row(Png, Pixels + Y * RowBytes, nullptr);
    png_read_end(Png, nullptr);
    png_destroy_read_struct(&Png, &Info, nullptr);
    return true;
}

bool Encode(const std::uint8_t* Rows, velk::TPngSink* M)
{
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, &Info);
        return false;
    }
    png_set_write_fn(Png, M, velk::OnPngWrite, velk::OnPngFlush);
    png_set_IHDR(Png, Info, Width, Height, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(Png, 3);
    png_write_info(Png, Info);
    for (int Y = 0; Y < Height; ++Y)
        png_write_row(Png, Rows + std::size_t(Y) * Width * 6);
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

void CountPixelBytes(benchmark::State& State)
{
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(FileRows().size()));
}

void BM_Baseline_LibpngDecode(benchmark::State& State)
{
    for (auto _ : State) {
        QFile File(SavedFile());
        if (!File.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the file");
        const QByteArray Bytes = File.readAll();
        std::unique_ptr<std::uint8_t[]> Pixels(new std::uint8_t[FileRows().size()]);
        velk::TPngSource M;
        M.Data = reinterpret_cast<const std::uint8_t*>(Bytes.constData());
        M.Size = std::size_t(Bytes.size());
        if (!Decode(&M, Pixels.get()))
            State.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(Pixels.get());
    }
    CountPixelBytes(State);
}

void BM_LoadDeepPng(benchmark::State& State)
{
    for (auto _ : State) {
        velk::TLoadedPicture Loaded = velk::LoadPictureWithDepth(SavedFile());
        if (!Loaded.Deep)
            State.SkipWithError("not loaded at 16 bits");
        benchmark::DoNotOptimize(Loaded.Deep->Bits());
    }
    CountPixelBytes(State);
}

void BM_Baseline_LibpngEncode(benchmark::State& State)
{
    const QByteArray Target = QFile::encodeName(Folder().filePath(QStringLiteral("baseline.png")));
    for (auto _ : State) {
        std::vector<std::uint8_t> Out;
        const velk::TByteSink Append = [&Out](const void* Data, std::size_t Size) {
            Out.insert(Out.end(), static_cast<const std::uint8_t*>(Data), static_cast<const std::uint8_t*>(Data) + Size);
            return true;
        };
        velk::TPngSink M;
        M.Write = &Append;
        if (!Encode(FileRows().data(), &M))
            State.SkipWithError("libpng failed");
        const int File = open(Target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (File < 0 || write(File, Out.data(), Out.size()) != ssize_t(Out.size()) || fsync(File) != 0)
            State.SkipWithError("cannot write the file");
        close(File);
    }
    CountPixelBytes(State);
}

void BM_SaveDeepPng(benchmark::State& State)
{
    const QString Target = Folder().filePath(QStringLiteral("saved.png"));
    for (auto _ : State)
        velk::SaveDeepPicture(Picture(), Target);
    CountPixelBytes(State);
}

BENCHMARK(BM_Baseline_LibpngDecode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadDeepPng)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Baseline_LibpngEncode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveDeepPng)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
