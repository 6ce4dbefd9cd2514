// The picture file the BMP benchmarks read: 6000 x 4000 pixels of 24-bit
// noise, written once into the temporary folder and removed when the process
// ends; reading a whole file into fresh memory, as the loader does; and the
// loaders' baseline.
#pragma once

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

inline void Put32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        Out[At + I] = std::uint8_t(V >> (8 * I));
}

class TBenchFile {
public:
    TBenchFile()
        : Path((std::filesystem::temp_directory_path() /
                ("velk-bmp-bench-" + std::to_string(getpid()) + ".bmp"))
                   .string())
    {
        // Written a row at a time, so that making the file does not raise
        // the process's peak memory (the memory benchmark measures it).
        const std::size_t Stride = (std::size_t(PictureWidth) * 3 + 3) / 4 * 4;
        std::vector<std::uint8_t> Header(54, 0);
        Header[0] = 'B';
        Header[1] = 'M';
        Put32(Header, 2, std::uint32_t(54 + Stride * PictureHeight));
        Put32(Header, 10, 54);
        Put32(Header, 14, 40);
        Put32(Header, 18, PictureWidth);
        Put32(Header, 22, PictureHeight);
        Put32(Header, 26, 1 | (24 << 16));
        std::FILE* Out = std::fopen(Path.c_str(), "wb");
        bool Written = Out && std::fwrite(Header.data(), 1, Header.size(), Out) == Header.size();
        std::vector<std::uint8_t> Row(Stride, 0);
        std::uint64_t State = 0x9E3779B97F4A7C15ull;
        for (int Y = 0; Written && Y < PictureHeight; ++Y) {
            for (std::size_t I = 0; I < Stride; ++I) {
                State ^= State << 13;
                State ^= State >> 7;
                State ^= State << 17;
                Row[I] = std::uint8_t(State >> 24);
            }
            Written = std::fwrite(Row.data(), 1, Row.size(), Out) == Row.size();
        }
        if (!Out || std::fclose(Out) != 0 || !Written)
            throw std::runtime_error("cannot write " + Path);
    }
    ~TBenchFile() { std::remove(Path.c_str()); }

    const std::string Path;
};

inline const std::string& BenchFile()
{
    static const TBenchFile File;
    return File.Path;
}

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
