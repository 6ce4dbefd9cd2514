// A gate a worker waits at until the test opens it, so that a load or a
// save is still running for as long as the test needs it to.
#pragma once

#include <condition_variable>
#include <mutex>

namespace velk_testing {

class TGate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        Opened = true;
        Changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> Lock(Mutex);
        Changed.wait(Lock, [this] { return Opened; });
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Opened = false;
};

} // namespace velk_testing
