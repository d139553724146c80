/*
 * Runs a picture operation on its own thread while two UI-thread timers follow it. The monitor
 * timer polls the picture's progress and escape flag and hands over to the single-shot finish
 * timer, which rearms itself until the worker has ended, then joins it and reports done. The
 * picture pointer must stay valid until then or until Stop returns.
 */
#include "workspace/document/ImageCommandRunner.h"

#include "imagekit/CxImage.h"

CImageCommandRunner::CImageCommandRunner(std::mutex& lock, QObject* parent) : QObject(parent), m_lock(lock) {
  m_monitor.setInterval(kProgressPeriodMs);
  m_finish.setInterval(kDonePauseMs);
  m_finish.setSingleShot(true);
  connect(&m_monitor, &QTimer::timeout, this, &CImageCommandRunner::OnMonitorTick);
  connect(&m_finish, &QTimer::timeout, this, &CImageCommandRunner::OnFinishTimer);
}

CImageCommandRunner::~CImageCommandRunner() { Stop(); }

bool CImageCommandRunner::Start(CxImage* photo, Operation op) {
  if (m_bBusy || !photo || !op) return false;
  m_pPhoto = photo;
  // Cleared here, before the worker exists: a Stop from now on is never lost.
  photo->SetEscape(0);
  photo->SetProgress(0);
  m_nLastProgress = 0;
  m_workerEnded.store(false);
  m_bBusy = true;
  m_worker = std::thread([this, photo, op = std::move(op)] {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      // A stop that came while the worker waited for the lock skips the operation entirely.
      if (!photo->GetEscape()) op(*photo);
      photo->SetProgress(100);
    }
    m_workerEnded.store(true);
  });
  m_monitor.start();
  return true;
}

void CImageCommandRunner::OnMonitorTick() {
  if (!m_pPhoto) return;
  if (m_pPhoto->GetEscape()) {
    EndMonitor();
    return;
  }
  emit processProgress(static_cast<int>(m_nLastProgress));
  m_nLastProgress = m_pPhoto->GetProgress();
  if (m_nLastProgress >= 100) EndMonitor();
}

void CImageCommandRunner::EndMonitor() {
  m_monitor.stop();
  emit processProgress(100);
  m_finish.start();
}

void CImageCommandRunner::OnFinishTimer() {
  // The kit may report 100 before the operation has returned: done waits for the worker.
  if (!m_workerEnded.load()) {
    m_finish.start();
    return;
  }
  JoinWorker();
  // Busy ends before the signal, so a slot called directly by it can already start the next
  // command.
  m_bBusy = false;
  m_pPhoto = nullptr;
  emit processDone();
}

void CImageCommandRunner::JoinWorker() {
  if (m_worker.joinable()) m_worker.join();
}

void CImageCommandRunner::Stop() {
  m_monitor.stop();
  m_finish.stop();
  // The flag must be raised before the join, or the wait would last for the full operation; it is
  // lowered only once the worker is gone.
  if (m_pPhoto) m_pPhoto->SetEscape(1);
  JoinWorker();
  if (m_pPhoto) m_pPhoto->SetEscape(0);
  m_pPhoto = nullptr;
  m_bBusy = false;
}
