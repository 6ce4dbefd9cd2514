// Whole-picture passes split over rows.
//
// A pass over a large picture runs its rows in contiguous chunks on a small
// pool of worker threads and returns only when every chunk is done; a small
// picture runs on the calling thread, where starting threads would cost more
// than it gains. The chunks cover rows 0 .. Rows-1 exactly once, in order of
// their index, and a pass gives the same result however it was split: each
// chunk writes only its own rows (or its own partial result, indexed by
// chunk, which the caller combines afterwards).
#pragma once

#include <cstddef>
#include <functional>

namespace velk {

struct TRowPlan {
    int Rows = 0;
    int Chunks = 0; // 0 when Rows is 0, else 1 .. the pool's size
};

// How a pass over Rows rows that touches BytesPerRow bytes a row is split.
TRowPlan PlanRows(int Rows, std::size_t BytesPerRow);

// Runs Body(Chunk, FirstRow, EndRow) for every chunk of Plan, EndRow
// exclusive. An exception thrown by a chunk reaches the caller once all
// chunks have ended.
void RunRows(const TRowPlan& Plan, const std::function<void(int Chunk, int FirstRow, int EndRow)>& Body);

// PlanRows and RunRows in one, for passes that need no per-chunk state.
void ForEachRowChunk(int Rows, std::size_t BytesPerRow,
                     const std::function<void(int FirstRow, int EndRow)>& Body);

} // namespace velk
