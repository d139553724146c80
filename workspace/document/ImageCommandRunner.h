#pragma once
// CImageCommandRunner: runs one long image command of a design document on a
// worker thread and reports its progress to the UI thread.
//
// Protocol (one runner per document, created and used on the UI thread):
// - Start: the caller has taken the undo snapshot (UI thread). The runner
//   clears the picture's escape flag and progress, marks itself busy and
//   starts the worker, which holds the document's lock for the whole operation
//   and sets the progress to 100 at its end.
// - Every 333 ms the runner emits processProgress with the progress value read
//   before that period; once the value reached 100 (or a stop was asked) it
//   emits processProgress(100) and, 111 ms later and not before the worker has
//   ended, processDone.
// - SYNC: busy (IsBusy) holds from Start until processDone, so a second
//   command can never start while the first one's progress still runs. The
//   document stays busy beyond that, until its queued finishing has run.
// - Stop sets the escape flag (never cleared by the worker, so a stop that
//   comes early is not lost), waits for the worker and ends the monitor; no
//   signal is emitted after Stop returns.
// Both signals are emitted on the UI thread; the worker thread never touches
// Qt objects.
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class CxImage;

class CImageCommandRunner : public QObject {
  Q_OBJECT
public:
  // Runs on the worker thread with the lock held; changes the picture in place.
  using Operation = std::function<void(CxImage& photo)>;

  static constexpr int kProgressPeriodMs = 333;
  static constexpr int kDonePauseMs = 111;

  // lock: the document's picture lock (not owned; outlives the runner).
  explicit CImageCommandRunner(std::mutex& lock, QObject* parent = nullptr);
  ~CImageCommandRunner() override;

  // False when a command still runs or photo is null.
  bool Start(CxImage* photo, Operation op);
  // From Start until processDone (or Stop).
  bool IsBusy() const { return m_bBusy; }
  // Asks the running command to end, waits for it and ends the monitor.
  void Stop();

signals:
  void processProgress(int percent);
  void processDone();

private:
  void OnMonitorTick();
  void EndMonitor();
  void OnFinishTimer();
  void JoinWorker();

  std::mutex& m_lock;
  CxImage* m_pPhoto = nullptr;  // valid while busy; the document keeps it in place until done
  std::thread m_worker;
  std::atomic<bool> m_workerEnded{false};
  bool m_bBusy = false;
  long m_nLastProgress = 0;  // the value read before the current period
  QTimer m_monitor;
  QTimer m_finish;
};
