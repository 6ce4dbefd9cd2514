#include "platform/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
// time. A pass is published under a ticket: odd while it is open, even once
// it is closed. A worker joins a pass by counting itself active and then
// checking that the ticket it saw is still current; the caller closes the
// pass and returns only when no worker is active, so a pass's body and plan
// outlive every use. Workers spin for a short while after a pass, so that the
// next pass of a burst starts at once, and then sleep.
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
        CurrentPlan = Plan;
        CurrentBody = &Body;
        NextChunk.store(0);
        ChunksDone.store(0);
        Failure = nullptr;
        const unsigned long long Open = Ticket.load() + 1;
        Ticket.store(Open);
        if (Sleepers.load() > 0) {
            { std::lock_guard<std::mutex> Lock(SleepMutex); }
            WorkReady.notify_all();
        }
        // While the caller works on chunks it counts as a worker, so that a
        // pass nested in a chunk runs serially instead of waiting for the pool.
        OnWorkerThread = true;
        TakeChunks(Plan, Body);
        OnWorkerThread = false;
        while (ChunksDone.load() < Plan.Chunks)
            std::this_thread::yield();
        Ticket.store(Open + 1);
        while (ActiveWorkers.load() > 0)
            std::this_thread::yield();
        CurrentBody = nullptr;
        if (Failure)
            std::rethrow_exception(Failure);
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
            std::lock_guard<std::mutex> Lock(SleepMutex);
            Stop.store(true);
        }
        WorkReady.notify_all();
        for (auto& Worker : Workers)
            Worker.join();
    }

    static bool IsOpen(unsigned long long T) { return (T & 1) != 0; }

    void WorkerLoop()
    {
        OnWorkerThread = true;
        unsigned long long Seen = 0;
        for (;;) {
            unsigned long long T = WaitForPass(Seen);
            if (Stop.load())
                return;
            Seen = T;
            if (!IsOpen(T))
                continue;
            ActiveWorkers.fetch_add(1);
            if (Ticket.load() == T)
                TakeChunks(CurrentPlan, *CurrentBody);
            ActiveWorkers.fetch_sub(1);
        }
    }

    // The ticket of an open pass other than Seen, after spinning a little
    // and then sleeping. After a sleep the pass may already have closed, so
    // the caller checks the ticket again.
    unsigned long long WaitForPass(unsigned long long Seen)
    {
        auto Ready = [&](unsigned long long T) { return IsOpen(T) && T != Seen; };
        const auto SpinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        for (int Spin = 0;; ++Spin) {
            const unsigned long long T = Ticket.load();
            if (Ready(T) || Stop.load())
                return T;
            if ((Spin & 255) == 255 && std::chrono::steady_clock::now() > SpinUntil)
                break;
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> Lock(SleepMutex);
        Sleepers.fetch_add(1);
        WorkReady.wait(Lock, [&] { return Ready(Ticket.load()) || Stop.load(); });
        Sleepers.fetch_sub(1);
        return Ticket.load();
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
                std::lock_guard<std::mutex> Lock(FailureMutex);
                if (!Failure)
                    Failure = std::current_exception();
            }
            ChunksDone.fetch_add(1);
        }
    }

    std::mutex JobMutex; // one pass at a time
    // The pass: written by the caller before it opens the ticket.
    TRowPlan CurrentPlan;
    const TRowBody* CurrentBody = nullptr;
    std::atomic<unsigned long long> Ticket{0};
    std::atomic<int> NextChunk{0};
    std::atomic<int> ChunksDone{0};
    std::atomic<int> ActiveWorkers{0};
    std::mutex FailureMutex;
    std::exception_ptr Failure;
    // Sleeping workers.
    std::mutex SleepMutex;
    std::condition_variable WorkReady;
    std::atomic<int> Sleepers{0};
    std::atomic<bool> Stop{false};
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
