// Loading a 24-bit BMP file the way the program opens one (LoadPicture), on
// 1000 x 1000, 6000 x 4000 and (VELK_BENCH_HUGE=1) 20000 x 10000 noise
// pictures whose files are in the page cache, each call after idle
// (bench/idle_timing.h) and with fresh picture memory (no spare of its size
// kept), against
// - the huge-page limit: the file's bytes read into a fresh huge-page-advised
//   buffer and every page of the picture's fresh huge-page memory touched on
//   all threads, the least any loader of the file must do (target: 1.5 x);
// - OpenCV's cv::imread of the same file into its 24-bit picture (target:
//   0.6 x); OpenCV is linked into this benchmark only.
#include "bench/bmp_size_files.h"
#include "bench/idle_timing.h"
#include "platform/Bitmap32.h"
#include "platform/ParallelRows.h"
#include "io/PictureLoader.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

const std::string& FileOf(const benchmark::State& State)
{
    return velk::bench::SizedBmpFile(int(State.range(0)), int(State.range(1)));
}

void CountFileBytes(benchmark::State& State)
{
    struct stat Info {};
    stat(FileOf(State).c_str(), &Info);
    State.SetBytesProcessed(State.iterations() * std::int64_t(Info.st_size));
}

// A fresh 2 MiB aligned anonymous mapping advised for huge pages.
class THugePageBuffer {
public:
    explicit THugePageBuffer(std::size_t Bytes) : Size((Bytes + HugePage - 1) & ~(HugePage - 1))
    {
        Raw = mmap(nullptr, Size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (Raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
        Data = reinterpret_cast<std::uint8_t*>((Start + HugePage - 1) & ~(HugePage - 1));
        madvise(Data, Size, MADV_HUGEPAGE);
    }
    ~THugePageBuffer() { munmap(Raw, Size + HugePage); }
    THugePageBuffer(const THugePageBuffer&) = delete;
    THugePageBuffer& operator=(const THugePageBuffer&) = delete;

    std::uint8_t* Data = nullptr;

private:
    std::size_t Size;
    void* Raw = nullptr;
};

void BM_Baseline_HugePageLimit(benchmark::State& State)
{
    const std::string& Path = FileOf(State);
    const int Width = int(State.range(0)), Height = int(State.range(1));
    for (auto _ : State) {
        std::unique_ptr<THugePageBuffer> Bytes, Picture;
        velk::bench::TimeIdle(State, [&] {
            const int Fd = open(Path.c_str(), O_RDONLY);
            struct stat Info {};
            if (Fd < 0 || fstat(Fd, &Info) != 0)
                throw std::runtime_error("cannot open " + Path);
            Bytes = std::make_unique<THugePageBuffer>(std::size_t(Info.st_size));
            std::size_t Done = 0;
            while (Done < std::size_t(Info.st_size)) {
                const ssize_t Got = read(Fd, Bytes->Data + Done, std::size_t(Info.st_size) - Done);
                if (Got <= 0)
                    throw std::runtime_error("cannot read " + Path);
                Done += std::size_t(Got);
            }
            close(Fd);
            const std::size_t Row = std::size_t(Width) * sizeof(velk::TColor32);
            Picture = std::make_unique<THugePageBuffer>(Row * std::size_t(Height));
            std::uint8_t* Pixels = Picture->Data;
            velk::ForEachRowChunk(Height, Row * 2, [&](int First, int End) {
                std::memset(Pixels + std::size_t(First) * Row, Bytes->Data[54], std::size_t(End - First) * Row);
            });
        });
    }
    CountFileBytes(State);
}

void BM_LoadPicture(benchmark::State& State)
{
    const QString Path = QString::fromStdString(FileOf(State));
    for (auto _ : State) {
        std::unique_ptr<velk::TBitmap32> Picture;
        velk::ReleaseSparePixelMemory();
        velk::bench::TimeIdle(State, [&] { Picture = velk::LoadPicture(Path); });
        benchmark::DoNotOptimize(Picture.get());
    }
    CountFileBytes(State);
}

void BM_CvImread(benchmark::State& State)
{
    const std::string& Path = FileOf(State);
    for (auto _ : State) {
        cv::Mat Picture;
        velk::bench::TimeIdle(State, [&] { Picture = cv::imread(Path, cv::IMREAD_COLOR); });
        if (Picture.empty()) {
            State.SkipWithError("cv::imread read nothing");
            break;
        }
    }
    CountFileBytes(State);
}

BENCHMARK(BM_Baseline_HugePageLimit)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_CvImread)->Apply(velk::bench::IdleSizes);
BENCHMARK(BM_LoadPicture)->Apply(velk::bench::IdleSizes);

} // namespace
