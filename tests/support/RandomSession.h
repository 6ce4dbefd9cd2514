// The random draws of the long editing sessions (against the editing unit
// and against the dialog): a seeded engine, so that a seed names a session,
// and the positions a session's pointer goes to.
#pragma once

#include <random>

namespace velk_testing {

class TSessionRandom {
public:
    explicit TSessionRandom(unsigned Seed) : Engine(Seed) {}

    // The engine's next number, for choices of a session's own.
    std::mt19937::result_type operator()() { return Engine(); }
    // True Percent times in a hundred.
    bool Chance(int Percent) { return int(Engine() % 100) < Percent; }
    // A coordinate on the 256-pixel graph.
    int Inside() { return int(Engine() % 256); }
    // Mostly on the graph, else anywhere within 1300 pixels of its corner,
    // far outside it.
    int Anywhere() { return Chance(70) ? Inside() : int(Engine() % 2601) - 1300; }

private:
    std::mt19937 Engine;
};

} // namespace velk_testing
