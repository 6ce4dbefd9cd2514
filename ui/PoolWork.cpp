#include "ui/PoolWork.h"

#include <QThreadPool>

#include <deque>
#include <mutex>
#include <utility>

namespace velk {

namespace {

struct TQueue {
    std::mutex Lock;
    std::deque<std::function<void()>> Waiting;
};

// Never destroyed: pooled threads may still take work while statics go away.
TQueue& Queue()
{
    static TQueue* const Instance = new TQueue;
    return *Instance;
}

} // namespace

void StartOnPool(std::function<void()> Work)
{
    TQueue& Q = Queue();
    {
        const std::lock_guard<std::mutex> Guard(Q.Lock);
        Q.Waiting.push_back(std::move(Work));
    }
    // One pooled run for each queued Work; which run takes which does not matter.
    QThreadPool::globalInstance()->start([] {
        TQueue& Q = Queue();
        std::function<void()> Next;
        {
            const std::lock_guard<std::mutex> Guard(Q.Lock);
            Next = std::move(Q.Waiting.front());
            Q.Waiting.pop_front();
        }
        Next();
    });
}

} // namespace velk
