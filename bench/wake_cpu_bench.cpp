// The CPU that waking the pool costs, beside the passes it prepares for.
//
// Every figure is CPU seconds of the whole process (getrusage(RUSAGE_SELF):
// every thread, user and system), reported as the iteration's time, so the
// ratios to the baselines are ratios of CPU. Each run starts idle (caches
// evicted, the workers asleep) and ends only once any waking spell is over,
// so what the workers burn after the pass is counted too.
// - A press: WakeWorkers, the 100 ms a click holds the button, then the
//   release's pass (ApplyLut of the picture into the preview). Baseline: the
//   same pass without the wake. Target: at most 20 ms more.
// - A held arrow key at 30 steps a second for one second: each step a wake
//   and its pass. Baseline: the 30 passes alone. Target: at most 1.2 x.
// - Idle: one second with nothing to do, after a press. Target: no CPU.
#include "bench/bench_curves.h"
#include "bench/idle_timing.h"
#include "bench/memory_baselines.h"
#include "imaging/GR32_VelkLutLib.h"
#include "platform/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using velk::TBitmap32;

double CpuSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const auto Seconds = [](const timeval& T) { return double(T.tv_sec) + 1e-6 * double(T.tv_usec); };
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

// Longer than any waking spell: by then every kept worker has let go.
constexpr std::chrono::milliseconds SettleTime{300};
constexpr std::chrono::milliseconds ButtonHeld{100};
constexpr int KeySteps = 30;
constexpr std::chrono::microseconds KeyRepeat{1000000 / KeySteps};

// Runs Body from idle and reports the CPU it took, its aftermath included.
template <typename TBody>
void TimeCpu(benchmark::State& State, TBody&& Body)
{
    velk::bench::GoIdle();
    const double Start = CpuSeconds();
    const Clock::time_point Began = Clock::now();
    Body(Began);
    std::this_thread::sleep_until(Clock::now() + SettleTime);
    State.SetIterationTime(CpuSeconds() - Start);
}

struct TPass {
    explicit TPass(const benchmark::State& State) : Source(velk::bench::PictureOf(State)), Lut(velk::bench::EditedLut())
    {
        velk::bench::PrepareTarget(Source, Target);
    }
    void operator()() { velk::ApplyLut(Lut, Source, Target); }
    const TBitmap32& Source;
    velk::TVelkLut Lut;
    TBitmap32 Target;
};

void Press(benchmark::State& State, bool Wake)
{
    TPass Pass(State);
    for (auto _ : State)
        TimeCpu(State, [&](Clock::time_point Began) {
            if (Wake)
                velk::WakeWorkers();
            std::this_thread::sleep_until(Began + ButtonHeld);
            Pass();
        });
    velk::bench::CountBytes(State, Pass.Source);
}

void HeldKey(benchmark::State& State, bool Wake)
{
    TPass Pass(State);
    for (auto _ : State)
        TimeCpu(State, [&](Clock::time_point Began) {
            for (int Step = 0; Step < KeySteps; ++Step) {
                std::this_thread::sleep_until(Began + Step * KeyRepeat);
                if (Wake)
                    velk::WakeWorkers();
                Pass();
            }
        });
}

void BM_Baseline_ReleasePassAlone(benchmark::State& State) { Press(State, false); }
void BM_PressThenReleasePass(benchmark::State& State) { Press(State, true); }
void BM_Baseline_KeyPassesAlone(benchmark::State& State) { HeldKey(State, false); }
void BM_HeldKeyWithPasses(benchmark::State& State) { HeldKey(State, true); }

// One second of nothing after a press and its pass, once the spell is over.
void BM_IdleAfterAPress(benchmark::State& State)
{
    TPass Pass(State);
    for (auto _ : State) {
        velk::WakeWorkers();
        Pass();
        std::this_thread::sleep_for(SettleTime);
        const double Start = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        State.SetIterationTime(CpuSeconds() - Start);
    }
}

void CpuSizes(benchmark::internal::Benchmark* B)
{
    B->Args({1000, 1000})->Args({6000, 4000})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Baseline_ReleasePassAlone)->Apply(CpuSizes);
BENCHMARK(BM_PressThenReleasePass)->Apply(CpuSizes);
BENCHMARK(BM_Baseline_KeyPassesAlone)->Apply(CpuSizes);
BENCHMARK(BM_HeldKeyWithPasses)->Apply(CpuSizes);
BENCHMARK(BM_IdleAfterAPress)->Args({6000, 4000})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
