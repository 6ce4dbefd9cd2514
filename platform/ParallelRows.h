// Whole-picture passes split over rows.
//
// A pass over a large picture is cut into many contiguous chunks of rows,
// several for every thread, and oneTBB's work-stealing pool runs them, the
// calling thread included: a thread that starts late or runs slowly simply
// takes fewer chunks. RunRows returns only when every chunk has ended.
//
// Rules every pass can rely on:
// - The chunks cover rows 0 .. Rows-1 exactly once, in order of their index,
//   and the cut depends only on the pass's rows, bytes and weight, never on the
//   number of threads, the machine or the run. A chunk writes only its own
//   rows, or its own partial result indexed by chunk, which the caller
//   combines afterwards; so a pass gives the same result however many threads
//   ran it.
// - A small pass runs on the calling thread, where handing chunks over would
//   cost more than it gains. A pass started from inside a chunk runs inside
//   that chunk, on its thread.
// - Every chunk runs even when another one fails; then the exception of the
//   lowest-numbered failing chunk reaches the caller. This holds on every
//   path: on one thread or many, nested or not.
// - Threads: as many as the process's CPU affinity mask allows, capped by
//   SetWorkerLimit and by any live TWorkerLimit, and, under an address-space
//   limit (ulimit -v), by what the limit leaves room for. When the pool cannot
//   run a pass (it cannot start its threads or allocate its tasks), the chunks
//   not yet run are run on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace velk {

struct TRowPlan {
    int Rows = 0;
    int Chunks = 0; // 0 when Rows is 0, else 1 .. Rows
};

// What limits a pass: the speed at which memory moves (copies, ApplyLut), or
// the work done on every pixel (the histogram's four counter updates, about
// twenty times slower a byte). A compute-bound pass is cut finer: its chunks
// take long enough for the hand-over to pay at a fraction of the size, and
// the threads that start late or run slowly then hold up the end of the pass
// by a smaller piece.
enum class TPassWeight : std::uint8_t { MemoryBound, ComputeBound };

// How a pass over Rows rows that touches BytesPerRow bytes a row is split.
TRowPlan PlanRows(int Rows, std::size_t BytesPerRow, TPassWeight Weight = TPassWeight::MemoryBound);

// Runs Body(Chunk, FirstRow, EndRow) for every chunk of Plan, EndRow
// exclusive. An exception thrown by a chunk reaches the caller once all
// chunks have ended (see the rules above).
void RunRows(const TRowPlan& Plan, const std::function<void(int Chunk, int FirstRow, int EndRow)>& Body);

// PlanRows and RunRows in one, for passes that need no per-chunk state.
void ForEachRowChunk(int Rows, std::size_t BytesPerRow,
                     const std::function<void(int FirstRow, int EndRow)>& Body);

// The number of threads a pass started now may use, the calling thread
// included: at least 1.
int WorkerThreads();

// Caps the threads of every pass, the calling thread included, for the rest
// of the process (the batch command's --jobs). 0 or less lifts the cap.
void SetWorkerLimit(int Threads);

// Caps the threads of every pass while it lives (tests, one batch job).
// When several limits are live, the smallest holds.
class TWorkerLimit {
public:
    explicit TWorkerLimit(int Threads);
    ~TWorkerLimit();
    TWorkerLimit(const TWorkerLimit&) = delete;
    TWorkerLimit& operator=(const TWorkerLimit&) = delete;

private:
    struct TControl;
    std::unique_ptr<TControl> Control;
};

// Tells the pool that a pass is about to come (a pointer press whose release
// maps the picture): the workers are taken now and held for a short while,
// until a pass arrives, and the pass then sets them all going at once instead
// of waking one after another. Held workers wait without spinning: a press
// costs well under a millisecond of CPU, and once the spell is over the idle
// pool uses none. Returns at once; the calling thread does not wait or spin.
// It has no effect on any result and may be called at any time, from any
// thread, as often as wanted; calling it again extends the spell.
void WakeWorkers() noexcept;

} // namespace velk
