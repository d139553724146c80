#pragma once
// Timed capture tasks of a video-capture window: take a picture, record a clip
// of a given length, or put a label into the video, first at a start time and
// then again after every interval. The window's one-second timer hands the
// current time to every task; a task that is due posts a private event to the
// window, which does the capture work.
//
// Times are signed 64-bit seconds since 1970-01-01 UTC; intervals and
// durations are 64-bit second counts.
#include <QPointer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Task events, posted (never sent) to the task's target; a target that is gone drops them.
enum : int {
  WM_TASK_BASE = 0x1400,       // the base kind's event; no task of that kind is made
  WM_TASK_CAPTURE_PICTURE = 0x1401,
  WM_TASK_START_CLIP = 0x1402,
  WM_TASK_END_CLIP = 0x1403,
  WM_TASK_ADD_LABEL = 0x1404,
};

class CAutoCommand {
public:
  CAutoCommand() = default;
  virtual ~CAutoCommand() = default;
  // Posts this kind's event to the target (nothing when there is none).
  virtual void Execute();
  virtual void OnTime(int64_t now) { (void)now; }
  virtual void SetTarget(QObject* target) { m_pTarget = target; }
  // start := next := time.
  virtual void SetStartTime(int64_t time) { m_start = m_next = time; }
  // One line for the task list.
  virtual QString GetDescription() const { return {}; }
  virtual void SetInterval(int64_t seconds) { m_interval = seconds; }
  virtual void SetDuration(int64_t seconds) { m_duration = seconds; }

  int64_t GetNext() const { return m_next; }
  int64_t GetStart() const { return m_start; }
  int64_t GetInterval() const { return m_interval; }
  int64_t GetDuration() const { return m_duration; }

protected:
  virtual int EventType() const { return WM_TASK_BASE; }
  void Post(int type) const;
  // Repeating rule: when now is strictly later than next, Execute and next := now + interval.
  void OnTimeRepeating(int64_t now);
  // The description of format (start hour, start minute, interval hours, minutes, seconds).
  QString Describe(const char* format) const;

  QPointer<QObject> m_pTarget;
  int64_t m_next = 0;
  int64_t m_start = 0;
  int64_t m_interval = 0;
  int64_t m_duration = 0;
};

class CCapPicCommand : public CAutoCommand {};

// Takes one picture when due.
class CCapPicTimerCommand : public CCapPicCommand {
public:
  void OnTime(int64_t now) override { OnTimeRepeating(now); }
  QString GetDescription() const override;

protected:
  int EventType() const override { return WM_TASK_CAPTURE_PICTURE; }
};

// Records a clip of the duration when due.
class CCapVideoTimerCommand : public CAutoCommand {
public:
  void OnTime(int64_t now) override;
  QString GetDescription() const override;
  bool IsRecording() const { return m_bRecording; }

protected:
  int EventType() const override { return WM_TASK_START_CLIP; }

private:
  bool m_bRecording = false;
};

// Puts the label into the video when due.
class CAddLabelCommand : public CAutoCommand {
public:
  void OnTime(int64_t now) override { OnTimeRepeating(now); }
  QString GetDescription() const override;

protected:
  int EventType() const override { return WM_TASK_ADD_LABEL; }
};

// The task list of one video window. OWNS its tasks: a task removed, or left in
// the list when it is cleared or destroyed, is destroyed with it.
class CAutoCommandVector {
public:
  virtual ~CAutoCommandVector() = default;
  // OnTime of every task, in list order.
  virtual void OnTime(int64_t now);
  virtual void Add(std::unique_ptr<CAutoCommand> task);
  virtual void RemoveAll() { m_tasks.clear(); }
  // Ignored when index is negative or not below the count.
  virtual void RemoveAt(int index);

  int GetCount() const { return static_cast<int>(m_tasks.size()); }
  CAutoCommand* GetAt(int index) const { return m_tasks.at(index).get(); }

private:
  std::vector<std::unique_ptr<CAutoCommand>> m_tasks;
};

// The kinds of the task dialog's list, in its order.
enum class TaskKind { Picture = 0, Video = 1, Label = 2 };

// What the task dialog's Add reads from its controls.
struct MissionInput {
  bool bRead = true;     // false when a field could not be read as a number in its range
  int kind = 0;          // the selected kind's index, -1 when none
  int startHour = 0;
  int startMinute = 0;
  int intervalHours = 0;
  int intervalMinutes = 5;
  int clipMinutes = 2;
  bool fromNow = true;   // radio "从现在开始"; false: "从" the hour and minute above
};

// The outcome of Add's checks: a message to show, or a task to make.
struct MissionPlan {
  QString message;       // empty when the task can be made
  int kind = -1;         // -1: nothing to make
  int64_t start = 0;
  int64_t interval = 0;
  int64_t duration = 0;
};

// Checks input in the dialog's order and computes the task's times. now is the
// current time; a start "from" the entered time takes today's local date with
// that hour and minute and the current second (hours past the day roll over).
MissionPlan PlanMission(const MissionInput& input, int64_t now);
// Makes the task of a kind index (0 picture, 1 video, 2 label), or null for another index.
std::unique_ptr<CAutoCommand> MakeTask(int kind);
