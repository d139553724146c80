#pragma once
// CDlgMissionSetup ("自动任务处理"): creates, lists and deletes the timed
// capture tasks of one video-capture window. Modal; the tasks keep running
// after it closes.
#include "panels/videocap/AutoCommand.h"

#include <QDialog>

#include <functional>

class CReportCtrl;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDlgMissionSetup : public QDialog {
public:
  // tasks: the window's task list (not owned); target: the window that receives the tasks' events.
  CDlgMissionSetup(CAutoCommandVector* tasks, QObject* target, QWidget* parent = nullptr);

  // The clock (seconds since 1970); tests replace it.
  void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

  // Button handlers, public so tests drive them as clicks do.
  void OnAddTask();
  void OnDeleteTask();
  void OnDeleteAllTasks();
  void OnSelchangeTaskKind();
  void OnTaskListChanged();
  void FillTaskList();

  // The controls, by their roles (tests fill them as a user would).
  QComboBox* KindList() const { return m_pKind; }
  QLineEdit* StartHour() const { return m_pStartHour; }
  QLineEdit* StartMinute() const { return m_pStartMinute; }
  QLineEdit* IntervalHours() const { return m_pIntervalHours; }
  QLineEdit* IntervalMinutes() const { return m_pIntervalMinutes; }
  QLineEdit* ClipLength() const { return m_pClipLength; }
  QRadioButton* FromNow() const { return m_pFromNow; }
  QRadioButton* FromTime() const { return m_pFromTime; }
  CReportCtrl* TaskList() const { return m_pList; }
  QPushButton* DeleteButton() const { return m_pDelete; }
  bool IsClipLengthShown() const;

private:
  // Reads the controls into an input record; a field that is not a whole number in its range
  // shows the range message and marks the record unread.
  MissionInput ReadControls();

  CAutoCommandVector* m_pTasks;
  QPointer<QObject> m_pTarget;
  std::function<int64_t()> m_clock;
  QComboBox* m_pKind = nullptr;
  QLineEdit* m_pStartHour = nullptr;
  QLineEdit* m_pStartMinute = nullptr;
  QLineEdit* m_pIntervalHours = nullptr;
  QLineEdit* m_pIntervalMinutes = nullptr;
  QLineEdit* m_pClipLength = nullptr;
  QLabel* m_pClipLabel = nullptr;
  QLabel* m_pClipUnit = nullptr;
  QRadioButton* m_pFromNow = nullptr;
  QRadioButton* m_pFromTime = nullptr;
  CReportCtrl* m_pList = nullptr;
  QPushButton* m_pDelete = nullptr;
};
