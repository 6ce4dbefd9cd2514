#include "ui/BackgroundJobs.h"

#include "ui/PoolWork.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace velk {

namespace {

// The cancel of the job whose work runs on this thread.
thread_local std::function<bool()> WorkCancelled;

} // namespace

// Qt's own hand-over, which ThreadSanitizer cannot see, carries nothing: the
// worker's end goes over under Lock.
struct TBackgroundJobs::TJob {
    // Set before the start, run by the worker, cleared once it has ended.
    std::function<void()> Work;
    std::mutex Lock;
    // Under Lock: written by the worker when Work has ended.
    bool Ended = false;
    std::exception_ptr Failure;
    // Under Lock: the loop that waits, while it waits.
    QEventLoop* Loop = nullptr;
    // User-interface thread only: the wait was given up.
    bool Cancelled = false;
    // Set with Cancelled; the work asks it between the pieces of its read or
    // write, and stops.
    std::atomic<bool> CancelAsked{false};
    // Signalled under Lock once Ended is set.
    std::condition_variable EndSignal;
    // A cancelled job whose work may still be stopping: this one's work
    // starts only once it has ended.
    std::shared_ptr<TJob> Before;
};

TBackgroundJobs::TBackgroundJobs(QWidget* Panel, QLabel* Caption, int DelayMs)
    : ProgressPanel(Panel), ProgressCaption(Caption), ProgressDelayMs(DelayMs)
{
}

TBackgroundJobs::~TBackgroundJobs() = default;

std::function<bool()> TBackgroundJobs::ThisWorkCancelled() { return WorkCancelled; }

bool TBackgroundJobs::Run(const QString& Caption, std::function<void()> Work, std::exception_ptr& Failure)
{
    auto Job = std::make_shared<TJob>();
    Job->Work = std::move(Work);
    Job->Before = std::move(StoppingJob);
    QEventLoop Loop;
    {
        const std::lock_guard<std::mutex> Guard(Job->Lock);
        Job->Loop = &Loop;
    }
    CurrentJob = Job;
    CurrentCaption = Caption;
    QTimer ShowProgress;
    ShowProgress.setSingleShot(true);
    QObject::connect(&ShowProgress, &QTimer::timeout, ProgressPanel, [this, Caption] {
        ProgressCaption->setText(Caption);
        ProgressPanel->show();
    });
    ShowProgress.start(ProgressDelayMs);
    StartOnPool([Job] {
        if (const std::shared_ptr<TJob> Before = std::move(Job->Before)) {
            std::unique_lock<std::mutex> Waiting(Before->Lock);
            Before->EndSignal.wait(Waiting, [&] { return Before->Ended; });
        }
        std::exception_ptr Failed;
        WorkCancelled = [Job = Job.get()] { return Job->CancelAsked.load(); };
        try {
            Job->Work();
        } catch (...) {
            Failed = std::current_exception();
        }
        WorkCancelled = nullptr;
        // What the work holds (a cancelled load's picture) goes now, not
        // with the job.
        Job->Work = nullptr;
        // The loop is not destroyed while Lock is held and it is set; a quit
        // still queued when it goes is dropped with it.
        const std::lock_guard<std::mutex> Guard(Job->Lock);
        Job->Failure = std::move(Failed);
        Job->Ended = true;
        Job->EndSignal.notify_all();
        if (Job->Loop)
            QMetaObject::invokeMethod(Job->Loop, "quit", Qt::QueuedConnection);
    });
    Loop.exec();
    bool Ended = false;
    {
        const std::lock_guard<std::mutex> Guard(Job->Lock);
        Job->Loop = nullptr;
        // An end that came only after a cancel does not count: the cancel
        // has been acted on.
        Ended = Job->Ended && !Job->Cancelled;
        // Taken, not copied: the exception's count of owners lives in the
        // C++ library, which ThreadSanitizer cannot see, so the thread that
        // reads the exception also lets go of it last.
        Failure = std::move(Job->Failure);
    }
    CurrentJob.reset();
    ShowProgress.stop();
    ProgressPanel->hide();
    if (!Ended) {
        Failure = nullptr;
        // Its work stops at its next piece; the next job waits for that.
        StoppingJob = Job;
        return false;
    }
    Job->Work = nullptr;
    return true;
}

void TBackgroundJobs::Cancel()
{
    if (!CurrentJob)
        return;
    const std::lock_guard<std::mutex> Guard(CurrentJob->Lock);
    if (!CurrentJob->Loop)
        return;
    CurrentJob->Cancelled = true;
    CurrentJob->CancelAsked = true;
    CurrentJob->Loop->quit();
}

} // namespace velk
