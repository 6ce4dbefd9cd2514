// The main window's loads and saves, run on the thread pool while the window
// keeps working.
//
// Rules:
// - One job at a time. Run waits for its work in a nested event loop, so
//   the caller still gets the result where it called; Busy is true meanwhile.
// - After the progress delay the progress panel shows the job's caption; it
//   hides again when the wait ends, however it ends.
// - Cancel ends the wait at once. The work sees it through ThisWorkCancelled
//   and stops at its next piece, freeing what it held; its late result and
//   exception are dropped. A later job's work starts only once a cancelled
//   one's has ended, so that one load runs at a time.
// - The worker hands its end over under a std::mutex of the job and wakes the
//   loop by the name of its slot (ui/PoolWork.h says why).
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QWidget;

namespace velk {

class TBackgroundJobs {
public:
    // ProgressPanel shows, with ProgressCaption set to the job's caption,
    // once a job has run for ProgressDelayMs.
    TBackgroundJobs(QWidget* ProgressPanel, QLabel* ProgressCaption, int ProgressDelayMs);
    ~TBackgroundJobs();
    TBackgroundJobs(const TBackgroundJobs&) = delete;
    TBackgroundJobs& operator=(const TBackgroundJobs&) = delete;

    // Runs Work on the thread pool and waits; false when cancelled, else true
    // with Work's exception (if any) in Failure.
    bool Run(const QString& Caption, std::function<void()> Work, std::exception_ptr& Failure);
    // Gives up the wait of the job that runs; nothing when none runs.
    void Cancel();
    bool Busy() const { return bool(CurrentJob); }
    // The caption of the job that runs.
    const QString& Caption() const { return CurrentCaption; }

    // On a worker thread: the cancel of the job whose work runs there, for a
    // reader's or writer's Cancelled. Empty on any other thread.
    static std::function<bool()> ThisWorkCancelled();

private:
    struct TJob;
    QWidget* ProgressPanel;
    QLabel* ProgressCaption;
    int ProgressDelayMs;
    std::shared_ptr<TJob> CurrentJob;
    // The last cancelled job, while its work may still be stopping.
    std::shared_ptr<TJob> StoppingJob;
    QString CurrentCaption;
};

} // namespace velk
