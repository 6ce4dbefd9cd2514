#include "platform/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace velk {

namespace {

// A chunk should carry enough work to be worth handing to another thread:
// below this many bytes per chunk the hand-over costs more than it saves.
constexpr std::size_t BytesPerChunk = std::size_t(256) << 10;

using TRowBody = std::function<void(int, int, int)>;

int FirstRowOf(const TRowPlan& Plan, int Chunk)
{
    return int((long long)Plan.Rows * Chunk / Plan.Chunks);
}

void RunChunk(const TRowPlan& Plan, const TRowBody& Body, int Chunk)
{
    Body(Chunk, FirstRowOf(Plan, Chunk), FirstRowOf(Plan, Chunk + 1));
}

// True on the pool's threads, and on the calling thread while it works on a pass.
thread_local bool OnWorkerThread = false;

// Worker threads that live as long as the program and take one pass at a
// time. The calling thread works on the pass too, and returns only when no
// worker is still inside it, so a pass's body and plan outlive every use.
class TWorkerPool {
public:
    static TWorkerPool& Instance()
    {
        static TWorkerPool Pool;
        return Pool;
    }

    int Size() const { return int(Workers.size()) + 1; }

    // False when another pass holds the pool; the caller then runs serially.
    bool TryRun(const TRowPlan& Plan, const TRowBody& Body)
    {
        std::unique_lock<std::mutex> Job(JobMutex, std::try_to_lock);
        if (!Job.owns_lock())
            return false;
        {
            std::lock_guard<std::mutex> Lock(Mutex);
            CurrentPlan = Plan;
            CurrentBody = &Body;
            NextChunk = 0;
            ChunksDone = 0;
            Failure = nullptr;
            JobOpen = true;
            ++Generation;
        }
        WorkReady.notify_all();
        // While the caller works on chunks it counts as a worker, so that a
        // pass nested in a chunk runs serially instead of waiting for the pool.
        OnWorkerThread = true;
        TakeChunks(Plan, Body);
        OnWorkerThread = false;
        std::exception_ptr Failed;
        {
            std::unique_lock<std::mutex> Lock(Mutex);
            WorkDone.wait(Lock, [&] { return ChunksDone == Plan.Chunks && ActiveWorkers == 0; });
            JobOpen = false;
            CurrentBody = nullptr;
            Failed = Failure;
        }
        if (Failed)
            std::rethrow_exception(Failed);
        return true;
    }

private:
    TWorkerPool()
    {
        const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned I = 1; I < Cores; ++I)
            Workers.emplace_back([this] { WorkerLoop(); });
    }

    ~TWorkerPool()
    {
        {
            std::lock_guard<std::mutex> Lock(Mutex);
            Stop = true;
        }
        WorkReady.notify_all();
        for (auto& Worker : Workers)
            Worker.join();
    }

    void WorkerLoop()
    {
        OnWorkerThread = true;
        unsigned long long Seen = 0;
        std::unique_lock<std::mutex> Lock(Mutex);
        for (;;) {
            WorkReady.wait(Lock, [&] { return Stop || (JobOpen && Generation != Seen); });
            if (Stop)
                return;
            Seen = Generation;
            ++ActiveWorkers;
            const TRowPlan Plan = CurrentPlan;
            const TRowBody& Body = *CurrentBody;
            Lock.unlock();
            TakeChunks(Plan, Body);
            Lock.lock();
            if (--ActiveWorkers == 0)
                WorkDone.notify_all();
        }
    }

    void TakeChunks(const TRowPlan& Plan, const TRowBody& Body)
    {
        for (;;) {
            const int Chunk = NextChunk.fetch_add(1);
            if (Chunk >= Plan.Chunks)
                return;
            try {
                RunChunk(Plan, Body, Chunk);
            } catch (...) {
                std::lock_guard<std::mutex> Lock(Mutex);
                if (!Failure)
                    Failure = std::current_exception();
            }
            if (ChunksDone.fetch_add(1) + 1 == Plan.Chunks) {
                std::lock_guard<std::mutex> Lock(Mutex);
                WorkDone.notify_all();
            }
        }
    }

    std::mutex JobMutex; // one pass at a time
    std::mutex Mutex;    // guards everything below but the two counters
    std::condition_variable WorkReady;
    std::condition_variable WorkDone;
    TRowPlan CurrentPlan;
    const TRowBody* CurrentBody = nullptr;
    std::atomic<int> NextChunk{0};
    std::atomic<int> ChunksDone{0};
    int ActiveWorkers = 0;
    bool JobOpen = false;
    bool Stop = false;
    unsigned long long Generation = 0;
    std::exception_ptr Failure;
    std::vector<std::thread> Workers;
};

} // namespace

TRowPlan PlanRows(int Rows, std::size_t BytesPerRow)
{
    if (Rows <= 0)
        return {0, 0};
    const std::size_t Total = std::size_t(Rows) * BytesPerRow;
    std::size_t Chunks = Total / BytesPerChunk;
    // A nested pass, started from inside a chunk, stays on its thread.
    if (Chunks <= 1 || OnWorkerThread)
        return {Rows, 1};
    Chunks = std::min<std::size_t>(Chunks, std::size_t(TWorkerPool::Instance().Size()));
    Chunks = std::min<std::size_t>(Chunks, std::size_t(Rows));
    return {Rows, int(Chunks)};
}

void RunRows(const TRowPlan& Plan, const TRowBody& Body)
{
    if (Plan.Chunks <= 0)
        return;
    if (Plan.Chunks > 1 && !OnWorkerThread && TWorkerPool::Instance().TryRun(Plan, Body))
        return;
    for (int Chunk = 0; Chunk < Plan.Chunks; ++Chunk)
        RunChunk(Plan, Body, Chunk);
}

void ForEachRowChunk(int Rows, std::size_t BytesPerRow, const std::function<void(int, int)>& Body)
{
    RunRows(PlanRows(Rows, BytesPerRow), [&](int, int First, int End) { Body(First, End); });
}

} // namespace velk
