// Work started on Qt's global thread pool, handed over so that
// ThreadSanitizer sees the hand-over.
//
// Rules:
// - Qt is not built with ThreadSanitizer and its locks are atomic operations
//   it cannot see, so a functor given to QThreadPool (or posted back with
//   QMetaObject::invokeMethod) reaches the other thread through
//   synchronisation that is invisible: every capture looks like a race.
// - StartOnPool queues Work under a std::mutex of its own and gives the pool
//   a functor that captures nothing, which takes the oldest queued Work under
//   that lock: whatever the caller wrote before the call happens before Work.
// - Results go back the same way: the worker writes them under a lock of the
//   caller's, and only wakes the user-interface thread through Qt, by a
//   method name (QMetaObject::invokeMethod(Object, "name", Qt::QueuedConnection)),
//   so that nothing crosses inside the posted call.
#pragma once

#include <functional>

namespace velk {

// Runs Work once on QThreadPool::globalInstance(); Work's exceptions are its own.
void StartOnPool(std::function<void()> Work);

} // namespace velk
