// The plain baseline of the benchmarks whose subject runs on one thread: a
// memcpy of Width x Height pixels, from memory of one byte value into a
// bitmap already touched, counted in bytes copied.
#pragma once

#include "platform/Bitmap32.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

namespace velk::bench {

inline void MemcpyPixels(benchmark::State& State, int Width, int Height)
{
    const std::size_t Bytes = std::size_t(Width) * std::size_t(Height) * sizeof(TColor32);
    TBitmap32 Source(Width, Height), Target(Width, Height);
    std::memset(Source.Bits(), 0x5A, Bytes);
    std::memset(Target.Bits(), 0, Bytes);
    for (auto _ : State) {
        std::memcpy(Target.Bits(), Source.Bits(), Bytes);
        benchmark::DoNotOptimize(Target.Bits());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * std::int64_t(Bytes));
}

} // namespace velk::bench
