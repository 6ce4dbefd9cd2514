// 24-bit BMP files of noise in the sizes the memory benchmarks use, written
// once per process under a name with the process id into the temporary
// folder, a row at a time (so that making one does not raise the peak memory
// a benchmark measures), and removed when the process ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace velk::bench {

class TSizedBmpFile {
public:
    TSizedBmpFile(int Width, int Height)
        : Path((std::filesystem::temp_directory_path() /
                ("velk-memory-bench-" + std::to_string(getpid()) + "-" + std::to_string(Width) + "x" +
                 std::to_string(Height) + ".bmp"))
                   .string())
    {
        const std::size_t Stride = (std::size_t(Width) * 3 + 3) / 4 * 4;
        std::vector<std::uint8_t> Header(54, 0);
        const auto Put32 = [&](std::size_t At, std::uint32_t V) {
            for (int I = 0; I < 4; ++I)
                Header[At + I] = std::uint8_t(V >> (8 * I));
        };
        Header[0] = 'B';
        Header[1] = 'M';
        Put32(2, std::uint32_t(54 + Stride * std::size_t(Height)));
        Put32(10, 54);
        Put32(14, 40);
        Put32(18, std::uint32_t(Width));
        Put32(22, std::uint32_t(Height));
        Put32(26, 1 | (24 << 16));
        Put32(34, std::uint32_t(Stride * std::size_t(Height)));
        std::FILE* Out = std::fopen(Path.c_str(), "wb");
        bool Written = Out && std::fwrite(Header.data(), 1, Header.size(), Out) == Header.size();
        std::vector<std::uint8_t> Row(Stride, 0);
        std::uint64_t State = 0x9E3779B97F4A7C15ull;
        for (int Y = 0; Written && Y < Height; ++Y) {
            for (std::size_t I = 0; I < std::size_t(Width) * 3; ++I) {
                State ^= State << 13;
                State ^= State >> 7;
                State ^= State << 17;
                Row[I] = std::uint8_t(State >> 24);
            }
            Written = std::fwrite(Row.data(), 1, Row.size(), Out) == Row.size();
        }
        if (Out && std::fclose(Out) != 0)
            Written = false;
        if (!Written) {
            std::remove(Path.c_str());
            throw std::runtime_error("cannot write " + Path);
        }
    }
    ~TSizedBmpFile() { std::remove(Path.c_str()); }
    TSizedBmpFile(const TSizedBmpFile&) = delete;
    TSizedBmpFile& operator=(const TSizedBmpFile&) = delete;

    const std::string Path;
};

// The file of a size, made at its first use.
inline const std::string& SizedBmpFile(int Width, int Height)
{
    static std::map<std::pair<int, int>, std::unique_ptr<TSizedBmpFile>> Files;
    auto& File = Files[{Width, Height}];
    if (!File)
        File = std::make_unique<TSizedBmpFile>(Width, Height);
    return File->Path;
}

} // namespace velk::bench
