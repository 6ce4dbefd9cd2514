#include "platform/ParallelRows.h"

#include <gtest/gtest.h>

#include <atomic>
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
