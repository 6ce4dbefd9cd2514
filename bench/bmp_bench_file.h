// The picture file the BMP benchmarks read: 6000 x 4000 pixels of 24-bit
// noise (bench/bmp_size_files.h); reading a whole file into fresh memory, as
// the loader does; and the loaders' baseline.
#pragma once

#include "bench/bmp_size_files.h"
#include "platform/Bitmap32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velk::bench {

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 4000;

inline const std::string& BenchFile() { return SizedBmpFile(PictureWidth, PictureHeight); }

// The whole file into fresh memory, as the loader reads it (not cleared
// first: the read writes every byte).
struct TFileBytes {
    std::unique_ptr<std::uint8_t[]> Data;
    std::size_t Size = 0;
};

inline TFileBytes ReadWhole(const std::string& Path)
{
    const int Fd = open(Path.c_str(), O_RDONLY);
    struct stat Info {};
    if (Fd < 0 || fstat(Fd, &Info) != 0)
        throw std::runtime_error("cannot open " + Path);
    TFileBytes Bytes{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[std::size_t(Info.st_size)]),
                     std::size_t(Info.st_size)};
    std::size_t Done = 0;
    while (Done < Bytes.Size) {
        const ssize_t Got = read(Fd, Bytes.Data.get() + Done, Bytes.Size - Done);
        if (Got <= 0)
            throw std::runtime_error("cannot read " + Path);
        Done += std::size_t(Got);
    }
    close(Fd);
    return Bytes;
}

inline std::int64_t FileBytes() { return std::int64_t(std::filesystem::file_size(BenchFile())); }

// The baseline of every loader: the file's bytes read into memory, and
// every pixel of a fresh bitmap of the picture's size written.
inline void BM_Baseline_ReadFileAndFillFreshBitmap(benchmark::State& State)
{
    const std::string& Path = BenchFile();
    for (auto _ : State) {
        const TFileBytes Bytes = ReadWhole(Path);
        velk::TBitmap32 Bitmap;
        Bitmap.SetSize(PictureWidth, PictureHeight);
        std::fill_n(Bitmap.Bits(), Bitmap.PixelCount(), velk::TColor32(Bytes.Data[54]) | 0xFF000000u);
        benchmark::DoNotOptimize(Bitmap.Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * FileBytes());
}

} // namespace velk::bench
