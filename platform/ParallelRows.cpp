#include "platform/ParallelRows.h"

#include "platform/PictureBudget.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velk {

namespace {

// Passes below this many bytes run on the calling thread: waking other
// threads would cost more than they could save.
constexpr std::size_t SerialBelowBytes = std::size_t(512) << 10;
// The cut: chunks of at least this many bytes, and at most MaxChunks of
// them. Several chunks a thread let the threads that start first, or run
// fastest, take the chunks of the ones that start late (a worker woken from
// sleep can start a millisecond after the others); a chunk that carries less
// than MinChunkBytes costs more in hand-over and per-chunk set-up (the
// histogram's tallies) than it saves.
constexpr std::size_t MinChunkBytes = std::size_t(256) << 10;
constexpr int MaxChunks = 64;
// The same for a compute-bound pass: a chunk of 32 KiB of pixels is about
// 8 microseconds of histogram work, several times its hand-over.
constexpr std::size_t MinComputeChunkBytes = std::size_t(32) << 10;
constexpr int MaxComputeChunks = 512;

// How long WakeWorkers keeps the workers awake when no pass comes: about a
// click, from the press to the release.
constexpr std::chrono::milliseconds AwakeSpell{150};

using TRowBody = std::function<void(int, int, int)>;
using TClock = std::chrono::steady_clock;

// True while the thread runs a chunk: a pass started there stays in the chunk.
thread_local bool InsideChunk = false;

int FirstRowOf(const TRowPlan& Plan, int Chunk)
{
    return int((long long)Plan.Rows * Chunk / Plan.Chunks);
}

// The exception of the lowest-numbered failing chunk of a pass.
class TFirstFailure {
public:
    void Record(int Chunk, std::exception_ptr Error)
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        if (Chunk < FailedChunk) {
            FailedChunk = Chunk;
            FirstError = std::move(Error);
        }
    }
    void RethrowIfAny()
    {
        if (FirstError)
            std::rethrow_exception(FirstError);
    }

private:
    std::mutex Mutex;
    int FailedChunk = INT_MAX;
    std::exception_ptr FirstError;
};

void RunChunk(const TRowPlan& Plan, const TRowBody& Body, int Chunk, TFirstFailure& Failure)
{
    const bool WasInside = InsideChunk;
    InsideChunk = true;
    try {
        Body(Chunk, FirstRowOf(Plan, Chunk), FirstRowOf(Plan, Chunk + 1));
    } catch (...) {
        Failure.Record(Chunk, std::current_exception());
    }
    InsideChunk = WasInside;
}

// ------------------------------------------------------------ thread caps

// A cap held by this unit for the whole process; replaced, never destroyed
// while a pass may read it. Guarded by CapsMutex.
std::mutex CapsMutex;
tbb::global_control* UserCap = nullptr;
tbb::global_control* AddressSpaceCap = nullptr;
std::size_t AddressSpaceCapThreads = 0;

// The new cap is in force before the old one goes, and a cap that cannot be
// made leaves the old one in force.
void ReplaceCap(tbb::global_control*& Cap, std::size_t Threads)
{
    tbb::global_control* Fresh =
        Threads > 0 ? new tbb::global_control(tbb::global_control::max_allowed_parallelism, Threads) : nullptr;
    delete Cap;
    Cap = Fresh;
}

// A worker that cannot be started ends the program inside oneTBB (its
// threads start one another, and a failure there cannot be caught). So under
// an address-space limit the pool may use only as many workers as half the
// room left holds, each costed as its stack plus the 64 MiB malloc arena its
// first allocation may reserve; the other half stays for pictures. Workers
// already started have taken their room, so the cap falls as memory fills
// (started workers beyond it sleep), and without room for one worker the
// passes run on the calling thread. Called before anything that may start
// workers; one system call when there is no limit.
void CapForAddressSpace()
{
    std::size_t Threads = 0; // no cap
    if (const std::optional<std::uint64_t> Room = AddressSpaceRoom()) {
        const std::size_t Stack =
            tbb::global_control::active_value(tbb::global_control::thread_stack_size);
        const std::size_t PerWorker = Stack + (std::size_t(65) << 20);
        Threads = std::size_t(1 + *Room / 2 / PerWorker);
    }
    std::lock_guard<std::mutex> Lock(CapsMutex);
    if (Threads != AddressSpaceCapThreads) {
        ReplaceCap(AddressSpaceCap, Threads);
        AddressSpaceCapThreads = Threads;
    }
}

// ------------------------------------------------------------ waking

// Bumped at the start of every pass on the pool: a worker kept awake by
// WakeWorkers then goes back to taking chunks.
std::atomic<unsigned> PassEpoch{0};
// The end of the waking spell, in TClock ticks since its epoch.
std::atomic<long long> AwakeUntil{0};
// Tasks that keep a worker awake, queued or running.
std::atomic<int> AwakeTasks{0};
// The pass epoch at the latest queuing of such tasks. A task reads it when it
// starts instead of capturing it: oneTBB hands a task's captures to the worker
// through synchronisation of its own, which ThreadSanitizer cannot see, while
// this release and acquire it can. A task that starts after a pass has begun
// reads an older epoch and returns at once; one that starts after a later
// queuing keeps its worker for that spell, which counted it already.
std::atomic<unsigned> AwakeEpoch{0};

// A kept worker does not spin: spinning all workers through a whole spell
// cost 2 CPU-seconds a press on 15 cores. It sleeps on the pass epoch itself
// instead (a futex: the kernel checks the epoch and puts the thread to sleep
// in one step, so no bump is missed), with its thread taken out of oneTBB's
// own sleep, and the start of a pass wakes every sleeper with one call, all
// at once. A condition variable would not do: its woken waiters queue for
// its mutex and wake one another one by one, as oneTBB wakes its sleeping
// workers. Sleeping costs no CPU.
static_assert(sizeof(std::atomic<unsigned>) == sizeof(int), "the epoch is a futex word");
int* EpochWord()
{
    return reinterpret_cast<int*>(&PassEpoch);
}
// Workers sleeping on the epoch, or about to; read by every pass, which makes
// the wake call only when there is one.
std::atomic<int> Sleeping{0};

long long Now()
{
    return TClock::now().time_since_epoch().count();
}

void StayAwake()
{
    const unsigned Epoch = AwakeEpoch.load(std::memory_order_acquire);
    // Sequentially consistent with the pass's bump of the epoch and its read
    // of Sleeping: one of the two sees the other.
    Sleeping.fetch_add(1, std::memory_order_seq_cst);
    // A later WakeWorkers lengthens the spell: the sleep starts over towards
    // its new end.
    for (;;) {
        if (PassEpoch.load(std::memory_order_seq_cst) != Epoch)
            break;
        const long long Left = AwakeUntil.load(std::memory_order_relaxed) - Now();
        if (Left <= 0)
            break;
        const auto Nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::duration(Left)).count();
        timespec Timeout{time_t(Nanoseconds / 1000000000), long(Nanoseconds % 1000000000)};
        // Returns at once when the epoch has moved on since the check above.
        syscall(SYS_futex, EpochWord(), FUTEX_WAIT_PRIVATE, int(Epoch), &Timeout, nullptr, 0);
    }
    Sleeping.fetch_sub(1, std::memory_order_relaxed);
    AwakeTasks.fetch_sub(1, std::memory_order_relaxed);
}

// Sends the sleeping workers back to the pool when a pass begins; the epoch
// is bumped before this call.
void WakeSleepingWorkers()
{
    if (Sleeping.load(std::memory_order_seq_cst) > 0)
        syscall(SYS_futex, EpochWord(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Queues one task per worker that is not already kept awake. The tasks run
// on the workers; the calling thread only hands them over.
void KeepWorkersAwake()
{
    const int Wanted = WorkerThreads() - 1;
    AwakeEpoch.store(PassEpoch.load(std::memory_order_relaxed), std::memory_order_release);
    for (int Have = AwakeTasks.load(std::memory_order_relaxed); Have < Wanted; ++Have) {
        AwakeTasks.fetch_add(1, std::memory_order_relaxed);
        try {
            tbb::this_task_arena::enqueue([] { StayAwake(); });
        } catch (...) {
            AwakeTasks.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
    }
}

// ------------------------------------------------------------ running

void RunOnCallingThread(const TRowPlan& Plan, const TRowBody& Body, TFirstFailure& Failure)
{
    for (int Chunk = 0; Chunk < Plan.Chunks; ++Chunk)
        RunChunk(Plan, Body, Chunk, Failure);
}

void RunOnPool(const TRowPlan& Plan, const TRowBody& Body, TFirstFailure& Failure)
{
    // Edges the sanitizers can see (oneTBB's own hand-over is not
    // instrumented): whatever the caller wrote before the pass happens before
    // every chunk, and every chunk happens before the caller goes on.
    std::atomic<int> Started{0};
    std::atomic<int> Ended{0};
    std::vector<unsigned char> Ran; // by chunk: 1 once it has run
    try {
        Ran.assign(std::size_t(Plan.Chunks), 0);
        Started.store(1, std::memory_order_release);
        PassEpoch.fetch_add(1, std::memory_order_seq_cst);
        WakeSleepingWorkers();
        tbb::parallel_for(
            tbb::blocked_range<int>(0, Plan.Chunks, 1),
            [&](const tbb::blocked_range<int>& Range) {
                (void)Started.load(std::memory_order_acquire);
                for (int Chunk = Range.begin(); Chunk != Range.end(); ++Chunk) {
                    RunChunk(Plan, Body, Chunk, Failure);
                    Ran[std::size_t(Chunk)] = 1;
                }
                Ended.fetch_add(1, std::memory_order_release);
            },
            tbb::simple_partitioner());
    } catch (...) {
        // Only the pool itself throws here (chunks keep their exceptions):
        // it could not run the pass, so the rest runs on this thread. TBB
        // rethrows only once no task of the pass is running.
        (void)Ended.load(std::memory_order_acquire);
        for (int Chunk = 0; Chunk < Plan.Chunks; ++Chunk)
            if (Ran.empty() || !Ran[std::size_t(Chunk)])
                RunChunk(Plan, Body, Chunk, Failure);
    }
    (void)Ended.load(std::memory_order_acquire);
    if (Now() < AwakeUntil.load(std::memory_order_relaxed))
        KeepWorkersAwake();
}

} // namespace

TRowPlan PlanRows(int Rows, std::size_t BytesPerRow, TPassWeight Weight)
{
    if (Rows <= 0)
        return {0, 0};
    const std::size_t Total = std::size_t(Rows) * BytesPerRow;
    if (Total < SerialBelowBytes || InsideChunk)
        return {Rows, 1};
    const bool Compute = Weight == TPassWeight::ComputeBound;
    const std::size_t MinBytes = Compute ? MinComputeChunkBytes : MinChunkBytes;
    const std::size_t Most = std::size_t(Compute ? MaxComputeChunks : MaxChunks);
    const std::size_t Chunks = std::min({Total / MinBytes, Most, std::size_t(Rows)});
    return {Rows, int(std::max<std::size_t>(Chunks, 1))};
}

void RunRows(const TRowPlan& Plan, const TRowBody& Body)
{
    if (Plan.Chunks <= 0)
        return;
    TFirstFailure Failure;
    if (Plan.Chunks == 1 || InsideChunk) {
        RunOnCallingThread(Plan, Body, Failure);
    } else {
        try {
            CapForAddressSpace();
        } catch (...) {
            // Without the cap, starting workers could end the program.
            RunOnCallingThread(Plan, Body, Failure);
            Failure.RethrowIfAny();
            return;
        }
        if (WorkerThreads() <= 1)
            RunOnCallingThread(Plan, Body, Failure);
        else
            RunOnPool(Plan, Body, Failure);
    }
    Failure.RethrowIfAny();
}

void ForEachRowChunk(int Rows, std::size_t BytesPerRow, const std::function<void(int, int)>& Body)
{
    RunRows(PlanRows(Rows, BytesPerRow), [&](int, int First, int End) { Body(First, End); });
}

int WorkerThreads()
{
    const std::size_t Allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    const int InArena = tbb::this_task_arena::max_concurrency();
    return std::max(1, std::min(int(std::min<std::size_t>(Allowed, INT_MAX)), InArena));
}

void SetWorkerLimit(int Threads)
{
    std::lock_guard<std::mutex> Lock(CapsMutex);
    ReplaceCap(UserCap, Threads > 0 ? std::size_t(Threads) : 0);
}

struct TWorkerLimit::TControl {
    explicit TControl(int Threads)
        : Cap(tbb::global_control::max_allowed_parallelism, std::size_t(std::max(1, Threads)))
    {
    }
    tbb::global_control Cap;
};

TWorkerLimit::TWorkerLimit(int Threads) : Control(std::make_unique<TControl>(Threads)) {}

TWorkerLimit::~TWorkerLimit() = default;

void WakeWorkers() noexcept
{
    // A chunk's thread is at work already, and the pass it belongs to keeps
    // the others busy.
    if (InsideChunk)
        return;
    try {
        CapForAddressSpace();
        if (WorkerThreads() <= 1)
            return;
        const long long Until =
            Now() + std::chrono::duration_cast<TClock::duration>(AwakeSpell).count();
        long long Was = AwakeUntil.load(std::memory_order_relaxed);
        while (Was < Until && !AwakeUntil.compare_exchange_weak(Was, Until, std::memory_order_relaxed)) {
        }
        KeepWorkersAwake();
    } catch (...) {
        // Only advice: a pool that cannot be woken starts when the pass comes.
    }
}

} // namespace velk
