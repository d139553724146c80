#include "panels/videocap/AutoCommand.h"

#include <QCoreApplication>
#include <QEvent>

#include <ctime>

void CAutoCommand::Post(int type) const {
  // A target that is gone (QPointer cleared) drops the event; Qt also discards
  // events still queued for an object when it is destroyed.
  if (QObject* target = m_pTarget.data())
    QCoreApplication::postEvent(target, new QEvent(static_cast<QEvent::Type>(type)));
}

void CAutoCommand::Execute() { Post(EventType()); }

void CAutoCommand::OnTimeRepeating(int64_t now) {
  if (now > m_next) {
    Execute();
    m_next = now + m_interval;  // counts from the tick that fired, not from the planned time
  }
}

QString CAutoCommand::Describe(const char* format) const {
  int hour = -1, minute = -1;
  const time_t t = static_cast<time_t>(m_start);
  std::tm local{};
  if (localtime_r(&t, &local)) {
    hour = local.tm_hour;
    minute = local.tm_min;
  }
  // Whole days of an interval do not appear in the text.
  const int64_t i = m_interval;
  const int64_t hours = i / 3600 - (i / 86400) * 24;
  const int64_t minutes = i / 60 - (i / 3600) * 60;
  const int64_t seconds = i - (i / 60) * 60;
  return QString::asprintf(format, hour, minute, static_cast<int>(hours), static_cast<int>(minutes),
                           static_cast<int>(seconds));
}

QString CCapPicTimerCommand::GetDescription() const {
  return Describe("从%d点%d分开始每隔%d小时%d分钟%d秒采集一张图片");
}

QString CCapVideoTimerCommand::GetDescription() const {
  return Describe("从%d点%d分开始每隔%d小时%d分钟%d秒采集一段视频");
}

QString CAddLabelCommand::GetDescription() const {
  return Describe("从%d点%d分开始每隔%d小时%d分钟%d秒打一标记");
}

void CCapVideoTimerCommand::OnTime(int64_t now) {
  // The running clip began at next - interval; it ends duration later.
  const int64_t end = m_next - m_interval + m_duration;
  if (m_bRecording && now > end) {
    Post(WM_TASK_END_CLIP);
    m_bRecording = false;
    return;
  }
  if (now > m_next && !m_bRecording) {
    Post(WM_TASK_START_CLIP);
    m_bRecording = true;
    m_next = now + m_interval;
  }
}

void CAutoCommandVector::OnTime(int64_t now) {
  for (const auto& task : m_tasks) task->OnTime(now);
}

void CAutoCommandVector::Add(std::unique_ptr<CAutoCommand> task) {
  if (task) m_tasks.push_back(std::move(task));
}

void CAutoCommandVector::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  m_tasks.erase(m_tasks.begin() + index);
}

MissionPlan PlanMission(const MissionInput& in, int64_t now) {
  MissionPlan plan;
  // A field that could not be read stops Add: going on with a stale value could
  // make a task nobody asked for.
  if (!in.bRead) return plan;
  if (in.kind < 0) return plan.message = QStringLiteral("请选择自动的任务"), plan;
  const auto inRange = [](int v) { return v >= 0 && v <= 60; };
  if (!inRange(in.startHour) || !inRange(in.startMinute))
    return plan.message = QStringLiteral("请正确设置开始时间"), plan;
  if (!inRange(in.intervalHours) || !inRange(in.intervalMinutes))
    return plan.message = QStringLiteral("请正确设置时间间隔"), plan;
  if (in.kind == static_cast<int>(TaskKind::Video)) {
    if (in.clipMinutes <= 0) return plan.message = QStringLiteral("请正确设置视频采集长度"), plan;
    if (in.clipMinutes >= in.intervalHours * 60 + in.intervalMinutes)
      return plan.message = QStringLiteral("视频采集长度大于视频采集间隔"), plan;
  }
  plan.interval = (static_cast<int64_t>(in.intervalHours) * 60 + in.intervalMinutes) * 60;
  plan.duration = static_cast<int64_t>(in.clipMinutes) * 60;
  if (in.fromNow) {
    plan.start = now;
  } else {
    const time_t t = static_cast<time_t>(now);
    std::tm local{};
    if (!localtime_r(&t, &local)) return plan.message = QStringLiteral("请正确设置开始时间"), plan;
    local.tm_hour = in.startHour;
    local.tm_min = in.startMinute;
    local.tm_isdst = -1;  // left to the run time
    const time_t start = mktime(&local);
    // A time the run time cannot turn into a calendar time makes no task.
    if (start == static_cast<time_t>(-1)) return plan.message = QStringLiteral("请正确设置开始时间"), plan;
    plan.start = static_cast<int64_t>(start);
  }
  plan.kind = in.kind;
  return plan;
}

std::unique_ptr<CAutoCommand> MakeTask(int kind) {
  switch (kind) {
    case static_cast<int>(TaskKind::Picture): return std::make_unique<CCapPicTimerCommand>();
    case static_cast<int>(TaskKind::Video): return std::make_unique<CCapVideoTimerCommand>();
    case static_cast<int>(TaskKind::Label): return std::make_unique<CAddLabelCommand>();
    default: return nullptr;
  }
}
