// Timing a pass the way a user meets it: after the workers have gone idle
// and with the picture out of the caches, as after a pointer release that
// follows a drag or a showing that follows a load.
//
// - Every timed call is preceded, outside the timed region, by a pass over a
//   scratch buffer larger than the last-level cache (so that the pass and its
//   baseline both read memory, not cache) and then at least IdlePause of
//   sleep (so that the pool's workers are asleep when the call starts).
// - Benchmarks that use TimeIdle register with UseManualTime().
// - The sizes: 1000 x 1000 and 6000 x 4000 always; 20000 x 10000 (800 MB a
//   picture) only when VELK_BENCH_HUGE=1, since it takes long and several
//   copies of it need gigabytes.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace velk::bench {

constexpr std::chrono::milliseconds IdlePause{60};

// Writes 96 MiB, three times the last-level cache of the machines we measure on.
inline void EvictCaches()
{
    constexpr std::size_t Bytes = std::size_t(96) << 20;
    static const std::unique_ptr<std::uint8_t[]> Scratch(new std::uint8_t[Bytes]);
    static std::uint8_t Fill = 0;
    std::memset(Scratch.get(), ++Fill, Bytes);
    benchmark::DoNotOptimize(Scratch.get());
    benchmark::ClobberMemory();
}

// The state every timed call starts from: the caches evicted and the
// workers asleep.
inline void GoIdle()
{
    EvictCaches();
    std::this_thread::sleep_for(IdlePause);
}

// Goes idle, then times Call; the time is the iteration's.
template <typename TCall>
void TimeIdle(benchmark::State& State, TCall&& Call)
{
    GoIdle();
    const auto Start = std::chrono::steady_clock::now();
    Call();
    benchmark::ClobberMemory();
    const auto End = std::chrono::steady_clock::now();
    State.SetIterationTime(std::chrono::duration<double>(End - Start).count());
}

inline bool HugeSizesWanted()
{
    const char* Flag = std::getenv("VELK_BENCH_HUGE");
    return Flag && std::strcmp(Flag, "1") == 0;
}

// The sizes, with a fixed number of timed calls each (every one pays the pause).
inline void IdleSizes(benchmark::internal::Benchmark* B)
{
    B->Args({1000, 1000})->Args({6000, 4000});
    if (HugeSizesWanted())
        B->Args({20000, 10000});
    B->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace velk::bench
