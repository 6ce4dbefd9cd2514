#include "platform/ParallelRows.h"

namespace velk {

TRowPlan PlanRows(int Rows, std::size_t)
{
    return {Rows, Rows > 0 ? 1 : 0};
}

void RunRows(const TRowPlan& Plan, const std::function<void(int, int, int)>& Body)
{
    for (int Chunk = 0; Chunk < Plan.Chunks; ++Chunk) {
        const int First = int((long long)Plan.Rows * Chunk / Plan.Chunks);
        const int End = int((long long)Plan.Rows * (Chunk + 1) / Plan.Chunks);
        Body(Chunk, First, End);
    }
}

void ForEachRowChunk(int Rows, std::size_t BytesPerRow, const std::function<void(int, int)>& Body)
{
    RunRows(PlanRows(Rows, BytesPerRow), [&](int, int First, int End) { Body(First, End); });
}

} // namespace velk
