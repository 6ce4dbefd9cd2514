#include "platform/ParallelRows.h"

#include "tests/support/NoisePicture.h"
#include "tests/support/Sanitizers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velk;

namespace {
constexpr std::size_t LargeRow = std::size_t(64) << 20; // sure to be split
}

TEST(ParallelRows, SmallPassesStayOnOneChunk)
{
    EXPECT_EQ(PlanRows(0, 4096).Chunks, 0);
    EXPECT_EQ(PlanRows(100, 16).Chunks, 1);
}

TEST(ParallelRows, LargePassesSplitIntoAtMostOneChunkPerRowAndCore)
{
    const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
    const TRowPlan Plan = PlanRows(5, LargeRow);
    EXPECT_GE(Plan.Chunks, 1);
    EXPECT_LE(Plan.Chunks, 5);
    EXPECT_LE(unsigned(Plan.Chunks), Cores);
    if (Cores > 1) {
        EXPECT_GT(Plan.Chunks, 1);
    }
}

TEST(ParallelRows, ChunksCoverEveryRowExactlyOnceInOrder)
{
    for (int Rows : {1, 2, 7, 1000, 4001}) {
        const TRowPlan Plan = PlanRows(Rows, LargeRow / 1000);
        std::vector<std::atomic<int>> Visits(Rows);
        std::vector<std::pair<int, int>> Ranges(Plan.Chunks);
        RunRows(Plan, [&](int Chunk, int First, int End) {
            Ranges[Chunk] = {First, End};
            for (int Row = First; Row < End; ++Row)
                ++Visits[Row];
        });
        for (int Row = 0; Row < Rows; ++Row)
            ASSERT_EQ(Visits[Row], 1) << "row " << Row << " of " << Rows;
        for (int Chunk = 0; Chunk < Plan.Chunks; ++Chunk) {
            EXPECT_LT(Ranges[Chunk].first, Ranges[Chunk].second);
            EXPECT_EQ(Ranges[Chunk].first, Chunk == 0 ? 0 : Ranges[Chunk - 1].second);
        }
        EXPECT_EQ(Ranges.back().second, Rows);
    }
}

TEST(ParallelRows, AFailingChunkReachesTheCallerAfterAllChunksEnded)
{
    const TRowPlan Plan = PlanRows(64, LargeRow);
    std::atomic<int> Ended{0};
    EXPECT_THROW(RunRows(Plan,
                         [&](int Chunk, int, int) {
                             ++Ended;
                             if (Chunk == 0)
                                 throw std::runtime_error("chunk failed");
                         }),
                 std::runtime_error);
    EXPECT_EQ(Ended, Plan.Chunks);
    // The pool is usable again afterwards.
    std::atomic<int> Rows{0};
    ForEachRowChunk(64, LargeRow, [&](int First, int End) { Rows += End - First; });
    EXPECT_EQ(Rows, 64);
}

TEST(ParallelRows, NestedPassesRunInsideTheirChunk)
{
    std::atomic<int> InnerRows{0};
    ForEachRowChunk(8, LargeRow, [&](int First, int End) {
        for (int Row = First; Row < End; ++Row)
            ForEachRowChunk(10, LargeRow, [&](int F, int E) { InnerRows += E - F; });
    });
    EXPECT_EQ(InnerRows, 80);
}

TEST(ParallelRows, PassesFromSeveralThreadsAllComplete)
{
    std::atomic<long long> Rows{0};
    std::vector<std::thread> Callers;
    for (int T = 0; T < 4; ++T)
        Callers.emplace_back([&] {
            for (int Pass = 0; Pass < 50; ++Pass)
                ForEachRowChunk(100, LargeRow, [&](int First, int End) { Rows += End - First; });
        });
    for (auto& Caller : Callers)
        Caller.join();
    EXPECT_EQ(Rows, 4 * 50 * 100);
}

// ------------------------------------------------------------ the pool on oneTBB

#include "imaging/GR32_VelkHistogramLib.h"
#include "platform/Bitmap32.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

extern char** environ;

namespace {

#ifdef VELK_SANITIZER_RESERVES_ADDRESS_SPACE
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif

using velk_testing::FillNoise;

using TByteTallies = std::array<std::array<std::uint64_t, 256>, 4>;

TByteTallies TallyPlainly(const TBitmap32& B)
{
    TByteTallies T{};
    for (std::size_t I = 0; I < B.PixelCount(); ++I)
        for (int Byte = 0; Byte < 4; ++Byte)
            ++T[Byte][(B.Bits()[I] >> (8 * Byte)) & 0xFF];
    return T;
}

// Tallies every chunk's rows into the chunk's own table, then adds them.
TByteTallies TallyByChunks(const TBitmap32& B, const TRowPlan& Plan)
{
    std::vector<TByteTallies> Partial(std::size_t(Plan.Chunks), TByteTallies{});
    RunRows(Plan, [&](int Chunk, int First, int End) {
        for (int Y = First; Y < End; ++Y)
            for (int X = 0; X < B.Width(); ++X)
                for (int Byte = 0; Byte < 4; ++Byte)
                    ++Partial[std::size_t(Chunk)][Byte][(B.ScanLine(Y)[X] >> (8 * Byte)) & 0xFF];
    });
    TByteTallies Sum{};
    for (const auto& P : Partial)
        for (int Byte = 0; Byte < 4; ++Byte)
            for (int V = 0; V < 256; ++V)
                Sum[Byte][V] += P[Byte][V];
    return Sum;
}

// -------- the child process of the address-space test
//
// Run as this test program with VELK_ADDRESS_LIMITED_COPY set (and its
// address space limited from the start, as by ulimit -v), the program does
// only this, before any test: it copies a 1500 x 1000 picture through the pool
// a few times and exits 0 (right pixels), 1 (wrong pixels), 2
// (std::bad_alloc) or 3 (any other exception). Ending in a signal is the
// fault.
constexpr int ChildRightPixels = 0;

int RunAddressLimitedCopy()
{
    try {
        TBitmap32 Source(1500, 1000);
        FillNoise(Source, 7);
        for (int Copy = 0; Copy < 3; ++Copy) {
            TBitmap32 Target;
            Target.Assign(Source);
            for (std::size_t I = 0; I < Source.PixelCount(); ++I)
                if (Target.Bits()[I] != Source.Bits()[I])
                    return 1;
        }
        return ChildRightPixels;
    } catch (const std::bad_alloc&) {
        return 2;
    } catch (...) {
        return 3;
    }
}

// Run with VELK_REPORT_WORKER_THREADS set, the program exits with the number
// of threads a pass may use.
const bool ChildDone = [] {
    if (std::getenv("VELK_ADDRESS_LIMITED_COPY"))
        std::_Exit(RunAddressLimitedCopy());
    if (std::getenv("VELK_REPORT_WORKER_THREADS"))
        std::_Exit(std::min(WorkerThreads(), 250));
    return true;
}();

struct TChildEnd {
    bool Exited = false;
    int Code = -1;
    int Signal = 0;
};

// Runs this program again as a child with Flag in its environment, after
// Prepare (a system call or two: it runs between fork and exec) has set up the
// child's process, as ulimit or taskset would.
template <typename TPrepare>
TChildEnd RunChild(const char* Flag, TPrepare Prepare)
{
    std::string FlagText = std::string(Flag) + "=1";
    std::vector<char*> Env;
    for (char** E = environ; *E; ++E)
        Env.push_back(*E);
    Env.push_back(FlagText.data());
    Env.push_back(nullptr);
    char Program[] = "/proc/self/exe";
    char* Argv[] = {Program, nullptr};
    TChildEnd End;
    const pid_t Child = fork();
    if (Child < 0)
        return End;
    if (Child == 0) {
        if (Prepare())
            execve(Program, Argv, Env.data());
        _exit(127);
    }
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child)
        return End;
    End.Exited = WIFEXITED(Status);
    End.Code = End.Exited ? WEXITSTATUS(Status) : -1;
    End.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
    return End;
}

} // namespace

TEST(ParallelRows, TheCutDependsOnTheSizeOfThePassOnly)
{
    struct TSize {
        int Rows;
        std::size_t BytesPerRow;
    };
    const TSize Sizes[] = {{1000, 4000}, {4000, 24000}, {3, 1 << 20}, {100000, 40}, {700, 800}};
    for (const TSize& S : Sizes)
        for (TPassWeight Weight : {TPassWeight::MemoryBound, TPassWeight::ComputeBound}) {
            const TRowPlan Free = PlanRows(S.Rows, S.BytesPerRow, Weight);
            for (int Threads : {1, 2, 5}) {
                TWorkerLimit Limit(Threads);
                const TRowPlan Capped = PlanRows(S.Rows, S.BytesPerRow, Weight);
                EXPECT_EQ(Capped.Rows, Free.Rows);
                EXPECT_EQ(Capped.Chunks, Free.Chunks) << S.Rows << " rows, " << Threads << " threads";
            }
        }
}

TEST(ParallelRows, ALargePassIsCutIntoSeveralChunksPerThread)
{
    // 6000 x 4000 pixels of 4 bytes, and 1000 x 1000.
    EXPECT_GE(PlanRows(4000, 24000).Chunks, 60);
    EXPECT_GE(PlanRows(1000, 4000).Chunks, 8);
}

TEST(ParallelRows, AComputeBoundPassIsCutFinerButStaysWholeWhenSmall)
{
    for (int Rows : {1000, 4000}) {
        const std::size_t Row = std::size_t(Rows) * 6;
        EXPECT_GE(PlanRows(Rows, Row, TPassWeight::ComputeBound).Chunks, 4 * PlanRows(Rows, Row).Chunks);
    }
    EXPECT_GE(PlanRows(1000, 4000, TPassWeight::ComputeBound).Chunks, 100);
    // A pass too small for the pool stays on the calling thread either way,
    // and no chunk is ever less than a row.
    EXPECT_EQ(PlanRows(100, 16, TPassWeight::ComputeBound).Chunks, 1);
    EXPECT_EQ(PlanRows(3, LargeRow, TPassWeight::ComputeBound).Chunks, 3);
}

TEST(ParallelRows, PerChunkTalliesAreExactWhateverTheSplitAndTheThreads)
{
    TBitmap32 Picture(300, 257);
    FillNoise(Picture, 3);
    const TByteTallies Plain = TallyPlainly(Picture);
    const int H = Picture.Height();
    const TRowPlan Plans[] = {{H, 1}, {H, 2}, {H, 7}, {H, 64}, {H, H}, PlanRows(H, LargeRow)};
    for (int Threads : {1, 3, 0}) {
        std::unique_ptr<TWorkerLimit> Limit;
        if (Threads > 0)
            Limit = std::make_unique<TWorkerLimit>(Threads);
        for (const TRowPlan& Plan : Plans)
            EXPECT_EQ(TallyByChunks(Picture, Plan), Plain) << Plan.Chunks << " chunks, " << Threads << " threads";
    }
}

TEST(ParallelRows, HistogramCountsAreExactOnAnyNumberOfThreads)
{
    TBitmap32 Picture(2048, 700); // large enough to be split
    FillNoise(Picture, 11);
    // Channel 0 counts the largest of red, green and blue; 1..3 are red,
    // green and blue.
    TByteTallies Plain{};
    for (std::size_t I = 0; I < Picture.PixelCount(); ++I) {
        const TColor32 P = Picture.Bits()[I];
        const int Red = RedComponent(P), Green = GreenComponent(P), Blue = BlueComponent(P);
        ++Plain[0][std::max({Red, Green, Blue})];
        ++Plain[1][Red];
        ++Plain[2][Green];
        ++Plain[3][Blue];
    }
    for (int Threads : {1, 2, 0}) {
        std::unique_ptr<TWorkerLimit> Limit;
        if (Threads > 0)
            Limit = std::make_unique<TWorkerLimit>(Threads);
        TVelkHistogram32 Histogram;
        Histogram.Calculate(Picture);
        for (int Channel = 0; Channel < 4; ++Channel)
            for (int Level = 0; Level < 256; ++Level)
                ASSERT_EQ(Histogram.GetCount(Channel, Level), double(Plain[Channel][Level]))
                    << "channel " << Channel << ", level " << Level << ", " << Threads << " threads";
    }
}

TEST(ParallelRows, WorkerLimitsNestAndLift)
{
    const int All = WorkerThreads();
    EXPECT_GE(All, 1);
    {
        TWorkerLimit Three(3);
        EXPECT_EQ(WorkerThreads(), std::min(All, 3));
        {
            TWorkerLimit One(1);
            EXPECT_EQ(WorkerThreads(), 1);
        }
        EXPECT_EQ(WorkerThreads(), std::min(All, 3));
    }
    EXPECT_EQ(WorkerThreads(), All);
    SetWorkerLimit(2);
    EXPECT_EQ(WorkerThreads(), std::min(All, 2));
    SetWorkerLimit(0);
    EXPECT_EQ(WorkerThreads(), All);
}

TEST(ParallelRows, AWorkerLimitOfOneRunsEveryChunkOnTheCallingThread)
{
    TWorkerLimit One(1);
    const std::thread::id Caller = std::this_thread::get_id();
    std::atomic<int> Elsewhere{0};
    const TRowPlan Plan = PlanRows(64, LargeRow);
    ASSERT_GT(Plan.Chunks, 1);
    RunRows(Plan, [&](int, int, int) {
        if (std::this_thread::get_id() != Caller)
            ++Elsewhere;
    });
    EXPECT_EQ(Elsewhere, 0);
}

TEST(ParallelRows, ChunksOfALargePassReachOtherThreads)
{
    if (WorkerThreads() < 2)
        GTEST_SKIP() << "one CPU: every pass runs on the calling thread";
    // Every chunk waits until two threads have taken chunks; the deadline only
    // keeps a broken pool from hanging the test.
    std::mutex Mutex;
    std::set<std::thread::id> Threads;
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ForEachRowChunk(64, LargeRow, [&](int, int) {
        {
            std::lock_guard<std::mutex> Lock(Mutex);
            Threads.insert(std::this_thread::get_id());
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> Lock(Mutex);
                if (Threads.size() >= 2)
                    return;
            }
            if (std::chrono::steady_clock::now() > GiveUp)
                return;
            std::this_thread::yield();
        }
    });
    EXPECT_GE(Threads.size(), 2u);
}

namespace {
struct TChunkError {
    int Chunk;
};
} // namespace

// Chunks 3 and 9 of 16 fail, with different kinds of exception: on every
// path, every chunk runs and the caller gets chunk 3's exception.
TEST(ParallelRows, ExceptionsReachTheCallerTheSameWayOnEveryPath)
{
    struct TPath {
        const char* Name;
        std::function<void(const std::function<void()>&)> Run;
    };
    const TPath Paths[] = {
        {"pool", [](const std::function<void()>& Pass) { Pass(); }},
        {"one thread",
         [](const std::function<void()>& Pass) {
             TWorkerLimit One(1);
             Pass();
         }},
        {"two threads",
         [](const std::function<void()>& Pass) {
             TWorkerLimit Two(2);
             Pass();
         }},
        {"nested in a chunk",
         [](const std::function<void()>& Pass) {
             std::exception_ptr Caught;
             RunRows(TRowPlan{2, 2}, [&](int Chunk, int, int) {
                 if (Chunk == 1) {
                     try {
                         Pass();
                     } catch (...) {
                         Caught = std::current_exception();
                     }
                 }
             });
             if (Caught)
                 std::rethrow_exception(Caught);
         }},
    };
    for (const TPath& Path : Paths) {
        std::atomic<int> Ran{0};
        int Thrown = -1;
        try {
            Path.Run([&] {
                RunRows(TRowPlan{64, 16}, [&](int Chunk, int, int) {
                    ++Ran;
                    if (Chunk == 9)
                        throw std::runtime_error("chunk 9");
                    if (Chunk == 3)
                        throw TChunkError{3};
                });
            });
        } catch (const TChunkError& E) {
            Thrown = E.Chunk;
        } catch (...) {
            Thrown = -2;
        }
        EXPECT_EQ(Thrown, 3) << Path.Name;
        EXPECT_EQ(Ran, 16) << Path.Name;
    }
    // A pass of one chunk throws its exception as it is.
    EXPECT_THROW(ForEachRowChunk(3, 16, [](int, int) { throw TChunkError{0}; }), TChunkError);
}

TEST(ParallelRows, WakingTheWorkersChangesNoResult)
{
    // From every state: before any pass, repeatedly, inside a chunk, under a
    // limit of one thread, and from several threads at once.
    WakeWorkers();
    TBitmap32 Source(1500, 1000), Copy(1500, 1000);
    FillNoise(Source, 5);
    auto CopyAndCheck = [&] {
        std::fill(Copy.Bits(), Copy.Bits() + Copy.PixelCount(), 0u);
        std::vector<std::atomic<int>> Visits(std::size_t(Source.Height()));
        ForEachRowChunk(Source.Height(), std::size_t(Source.Width()) * 4, [&](int First, int End) {
            WakeWorkers();
            for (int Y = First; Y < End; ++Y) {
                ++Visits[std::size_t(Y)];
                std::copy(Source.ScanLine(Y), Source.ScanLine(Y) + Source.Width(), Copy.ScanLine(Y));
            }
        });
        for (const auto& V : Visits)
            ASSERT_EQ(V, 1);
        ASSERT_TRUE(std::equal(Source.Bits(), Source.Bits() + Source.PixelCount(), Copy.Bits()));
    };
    CopyAndCheck();
    for (int I = 0; I < 100; ++I)
        WakeWorkers();
    CopyAndCheck();
    {
        TWorkerLimit One(1);
        WakeWorkers();
        CopyAndCheck();
    }
    std::vector<std::thread> Wakers;
    for (int T = 0; T < 3; ++T)
        Wakers.emplace_back([] {
            for (int I = 0; I < 50; ++I)
                WakeWorkers();
        });
    CopyAndCheck();
    for (auto& W : Wakers)
        W.join();
    WakeWorkers();
    CopyAndCheck();
}

double ProcessCpuSeconds()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    const auto Seconds = [](const timeval& T) { return double(T.tv_sec) + 1e-6 * double(T.tv_usec); };
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

// A press on the graph woke the workers, and every one of them spun until a
// pass came or 150 ms were over: two CPU-seconds a press on 15 cores. Held
// workers now wait without using the processor. (Not a timing: the CPU the
// process used while it only waited, against a bound a tenth of what one
// spinning worker alone would use.)
TEST(ParallelRows, RegressionWokenWorkersSpunThroughTheWholeSpell)
{
    if (WorkerThreads() < 3)
        GTEST_SKIP() << "needs at least two workers";
    TBitmap32 Source(1500, 1000);
    FillNoise(Source, 3);
    ForEachRowChunk(Source.Height(), std::size_t(Source.Width()) * 4, [](int, int) {}); // the pool started
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double Before = ProcessCpuSeconds();
    WakeWorkers();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double Used = ProcessCpuSeconds() - Before;
    EXPECT_LT(Used, 0.010) << "CPU seconds used by workers held for 100 ms";
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the spell ends before the next test
}

// Under an address-space limit of 60-100 MiB, copying a 1500 x 1000 picture
// ended the program ("terminate called without an active exception") because
// a worker thread could not be started. Now the pool takes fewer threads, or
// none, and the copy is exact.
TEST(ParallelRows, RegressionAWorkerThatCannotStartDoesNotEndTheProgram)
{
    if (UnderSanitizer)
        GTEST_SKIP() << "the sanitizers reserve more address space than any such limit";
    for (long LimitMiB : {60L, 80L, 100L, 200L, 400L}) {
        const rlimit Limit{rlim_t(LimitMiB) << 20, rlim_t(LimitMiB) << 20};
        const TChildEnd End =
            RunChild("VELK_ADDRESS_LIMITED_COPY", [&] { return setrlimit(RLIMIT_AS, &Limit) == 0; });
        EXPECT_TRUE(End.Exited) << LimitMiB << " MiB: ended by signal " << End.Signal;
        EXPECT_EQ(End.Code, ChildRightPixels) << LimitMiB << " MiB";
    }
}

// The pool sizes itself from the CPUs the process may run on (taskset), not
// from the machine's: on one CPU of fifteen, the old pool started 14 workers.
TEST(ParallelRows, ThePoolTakesItsSizeFromTheCpuAffinityMask)
{
    cpu_set_t Mine;
    CPU_ZERO(&Mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof Mine, &Mine), 0);
    std::vector<int> Cpus;
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
        if (CPU_ISSET(Cpu, &Mine))
            Cpus.push_back(Cpu);
    for (std::size_t Count : {std::size_t(1), std::size_t(2)}) {
        if (Cpus.size() < Count)
            continue;
        cpu_set_t Few;
        CPU_ZERO(&Few);
        for (std::size_t I = 0; I < Count; ++I)
            CPU_SET(Cpus[I], &Few);
        const TChildEnd End = RunChild("VELK_REPORT_WORKER_THREADS",
                                       [&] { return sched_setaffinity(0, sizeof Few, &Few) == 0; });
        EXPECT_TRUE(End.Exited) << "signal " << End.Signal;
        EXPECT_EQ(End.Code, int(Count)) << Count << " CPUs";
    }
}

TEST(ParallelRows, SmallAndNestedPassesRunOnTheThreadThatStartedThem)
{
    const std::thread::id Caller = std::this_thread::get_id();
    std::atomic<int> Elsewhere{0};
    ForEachRowChunk(100, 16, [&](int, int) {
        if (std::this_thread::get_id() != Caller)
            ++Elsewhere;
    });
    EXPECT_EQ(Elsewhere, 0) << "small pass";
    ForEachRowChunk(16, LargeRow, [&](int, int) {
        const std::thread::id Outer = std::this_thread::get_id();
        // Both a planned nested pass and a plan of many chunks made by hand.
        ForEachRowChunk(64, LargeRow, [&](int, int) {
            if (std::this_thread::get_id() != Outer)
                ++Elsewhere;
        });
        RunRows(TRowPlan{64, 16}, [&](int, int, int) {
            if (std::this_thread::get_id() != Outer)
                ++Elsewhere;
        });
    });
    EXPECT_EQ(Elsewhere, 0) << "nested passes";
}
