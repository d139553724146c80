// Timed capture tasks: the repeating and clip rules, their descriptions, the
// checks of the task dialog's Add, and events posted to (and dropped for) the window.
#include "panels/videocap/AutoCommand.h"
#include "panels/videocap/DlgMissionSetup.h"
#include "panels/videocap/ReportCtrl.h"
#include "framework/ScriptedPrompts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <ctime>

namespace {

// The tests read local times in UTC.
[[maybe_unused]] const bool g_utc = [] {
  // This runs during static initialisation, before any test body, so the clock texts such as
  // 22点13分 and the sums built on kMidnight come out the same on a machine set to another time
  // zone.
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the changed TZ for the local-time conversions that follow.
  tzset();
  return true;
}();

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kNow = 1700000000;
// The time of day of kNow is 79200 + 780 + 20 = 80000 seconds, which leaves 1699920000, a whole
// multiple of 86400.
constexpr int64_t kMidnight = kNow - (22 * 3600 + 13 * 60 + 20);

// Plays the window that tasks post to: it notes the type of each user event in order of arrival.
// Qt's own events lie below QEvent::User and stay out of the list, so tests can compare it
// exactly.
class EventLog : public QObject {
public:
  std::vector<int> types;
  bool event(QEvent* e) override {
    if (e->type() >= QEvent::User) types.push_back(static_cast<int>(e->type()));
    return QObject::event(e);
  }
};

// Dispatches what is queued for this log at once, without an event loop, then hands out the list
// and empties it. Each call therefore reports what arrived since the last one, and an empty answer
// means that no task event was posted in between.
std::vector<int> Deliver(EventLog& log) {
  QCoreApplication::sendPostedEvents(&log);
  auto out = log.types;
  log.types.clear();
  return out;
}

TEST(AutoCommand, RepeatingRuleFiresStrictlyAfterNextAndCountsFromTheTick) {
  // The unary plus turns each lambda into a plain function pointer. Two lambdas have two different
  // types, and the braced list needs a single one.
  for (auto make : {+[]() -> std::unique_ptr<CAutoCommand> { return std::make_unique<CCapPicTimerCommand>(); },
                    +[]() -> std::unique_ptr<CAutoCommand> { return std::make_unique<CAddLabelCommand>(); }}) {
    EventLog log;
    auto task = make();
    const int type = dynamic_cast<CAddLabelCommand*>(task.get()) ? WM_TASK_ADD_LABEL : WM_TASK_CAPTURE_PICTURE;
    task->SetTarget(&log);
    task->SetStartTime(1000);
    task->SetInterval(60);
    EXPECT_EQ(task->GetNext(), 1000);
    task->OnTime(1000);  // equal: not yet
    EXPECT_TRUE(Deliver(log).empty());
    task->OnTime(1003);  // first tick after
    EXPECT_EQ(Deliver(log), std::vector<int>{type});
    // 1003 + 60, not 1000 + 60: a late tick shifts the whole later schedule instead of being
    // caught up.
    EXPECT_EQ(task->GetNext(), 1063);  // from the tick that fired
    task->OnTime(1063);
    EXPECT_TRUE(Deliver(log).empty());
    task->OnTime(5000);  // a start long past fires once, at the next tick
    EXPECT_EQ(Deliver(log), std::vector<int>{type});
    // The intervals missed between 1063 and 5000 are not made up; the count restarts at 5000 + 60.
    EXPECT_EQ(task->GetNext(), 5060);
  }
}

// No interval is set here, so the test also relies on a new task starting with 0. Firing at 11
// sets the next time to 11 + 0, and 12 is already past it, so the five ticks 11 to 15 give five
// events.
TEST(AutoCommand, IntervalZeroFiresOnEveryTick) {
  EventLog log;
  CCapPicTimerCommand task;
  task.SetTarget(&log);
  task.SetStartTime(10);
  for (int64_t t = 11; t <= 15; ++t) task.OnTime(t);
  EXPECT_EQ(Deliver(log).size(), 5u);
}

TEST(AutoCommand, ClipRuleStartsAndEndsClips) {
  EventLog log;
  CCapVideoTimerCommand task;
  task.SetTarget(&log);
  task.SetStartTime(100);
  task.SetInterval(600);
  task.SetDuration(120);
  struct Tick {
    int64_t now;
    std::vector<int> posted;
    bool recording;
  };
  // The rows drive one task in turn, so their order matters. Both limits are strict: the start at
  // 101 ends after 221, so 221 posts nothing and 222 ends the clip. The start at 702 ends after
  // 822, hence the end at 823.
  const Tick ticks[] = {
      {100, {}, false},
      {101, {WM_TASK_START_CLIP}, true},  // next := 701; the clip ends after 101 + 120
      {221, {}, true},
      {222, {WM_TASK_END_CLIP}, false},
      {701, {}, false},
      {702, {WM_TASK_START_CLIP}, true},
      {823, {WM_TASK_END_CLIP}, false},
  };
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.now);
    task.OnTime(t.now);
    EXPECT_EQ(Deliver(log), t.posted);
    EXPECT_EQ(task.IsRecording(), t.recording);
  }
}

// Execute posts without looking at the time, so the test can place one event before the window's
// destruction and one after it.
TEST(AutoCommand, EventsArePostedNotSentAndDroppedForAGoneWindow) {
  auto log = std::make_unique<EventLog>();
  CCapPicTimerCommand task;
  task.SetTarget(log.get());
  task.Execute();
  EXPECT_TRUE(log->types.empty());  // posted: nothing delivered yet
  EXPECT_EQ(Deliver(*log), std::vector<int>{WM_TASK_CAPTURE_PICTURE});
  task.Execute();
  // Qt discards events still queued for an object when that object is destroyed. The next Execute
  // needs the task itself to notice that its target is gone.
  log.reset();     // the window goes with an event still queued
  task.Execute();  // and the task fires again afterwards
  // Called without a receiver, this dispatches the events queued for any object of this thread, so
  // one left over for the destroyed window would surface here.
  QCoreApplication::sendPostedEvents();
  CCapPicTimerCommand noTarget;
  noTarget.Execute();  // nothing to post to
}

TEST(AutoCommand, DescriptionsDropWholeDays) {
  struct Case {
    std::unique_ptr<CAutoCommand> task;
    int64_t interval;
    const char* expected;
  };
  // A plain array, because unique_ptr cannot be copied out of the initializer list a vector would
  // take. 90000 seconds are 25 hours, and without the whole day 1 hour is left; 3723 is 3600 + 2 *
  // 60 + 3.
  Case cases[] = {
      {std::make_unique<CCapPicTimerCommand>(), 90000, "从22点13分开始每隔1小时0分钟0秒采集一张图片"},
      {std::make_unique<CCapVideoTimerCommand>(), 3723, "从22点13分开始每隔1小时2分钟3秒采集一段视频"},
      {std::make_unique<CAddLabelCommand>(), 300, "从22点13分开始每隔0小时5分钟0秒打一标记"},
  };
  for (Case& c : cases) {
    c.task->SetStartTime(kNow);
    c.task->SetInterval(c.interval);
    EXPECT_EQ(c.task->GetDescription().toStdString(), c.expected);
  }
  EXPECT_TRUE(CAutoCommand().GetDescription().isEmpty());
}

TEST(AutoCommand, ListOwnsItsTasksAndIgnoresBadIndices) {
  CAutoCommandVector list;
  for (int kind = 0; kind < 3; ++kind) list.Add(MakeTask(kind));
  EXPECT_EQ(MakeTask(3), nullptr);
  // A null task is ignored, so the result of MakeTask for an unknown kind can be passed on without
  // a check.
  list.Add(nullptr);
  EXPECT_EQ(list.GetCount(), 3);
  // -1 and 3 are the nearest indices outside 0..2.
  list.RemoveAt(-1);
  list.RemoveAt(3);
  EXPECT_EQ(list.GetCount(), 3);
  list.RemoveAt(0);
  // Removing the first task moves the clip task, kind 1, down to index 0.
  EXPECT_NE(dynamic_cast<CCapVideoTimerCommand*>(list.GetAt(0)), nullptr);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(MissionPlan, ChecksInOrderAndComputesTimes) {
  struct Case {
    const char* name;
    MissionInput in;
    const char* message;
    int64_t start, interval, duration;
  };
  const auto input = [](int kind, int h, int m, int ih, int im, int clip, bool now) {
    MissionInput in;
    in.kind = kind, in.startHour = h, in.startMinute = m, in.intervalHours = ih, in.intervalMinutes = im;
    in.clipMinutes = clip, in.fromNow = now;
    return in;
  };
  // The first row also has a bad start hour, yet gets the message about the kind, so the kind is
  // checked first. The start fields are checked even when the task starts from now. A clip must be
  // strictly shorter than its interval: 3h20 is 200 minutes and refuses a clip of 200, 3h21
  // accepts it. A start by the clock keeps the seconds of the current time, hence the + 20.
  const Case cases[] = {
      {"no kind", input(-1, 99, 0, 0, 5, 2, true), "请选择自动的任务", 0, 0, 0},
      {"start hour", input(0, 61, 0, 0, 5, 2, true), "请正确设置开始时间", 0, 0, 0},
      {"start minute", input(0, 1, -1, 0, 5, 2, true), "请正确设置开始时间", 0, 0, 0},
      {"interval", input(0, 1, 1, 0, 61, 2, true), "请正确设置时间间隔", 0, 0, 0},
      {"clip zero", input(1, 1, 1, 0, 5, 0, true), "请正确设置视频采集长度", 0, 0, 0},
      {"clip 200 vs 3h20", input(1, 1, 1, 3, 20, 200, true), "视频采集长度大于视频采集间隔", 0, 0, 0},
      {"clip 200 vs 3h21", input(1, 1, 1, 3, 21, 200, true), "", kNow, 201 * 60, 200 * 60},
      {"video interval 0", input(1, 1, 1, 0, 0, 2, true), "视频采集长度大于视频采集间隔", 0, 0, 0},
      {"picture interval 0", input(0, 1, 1, 0, 0, 2, true), "", kNow, 0, 120},
      {"from 23:05", input(2, 23, 5, 1, 0, 2, false), "", kMidnight + 23 * 3600 + 5 * 60 + 20, 3600, 120},
      {"hour 25 rolls to tomorrow", input(0, 25, 30, 0, 5, 2, false), "",
       kMidnight + 86400 + 3600 + 30 * 60 + 20, 300, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MissionPlan plan = PlanMission(c.in, kNow);
    EXPECT_EQ(plan.message.toStdString(), c.message);
    // An empty message marks an accepted plan. For a refused one the kind of -1 is what counts,
    // and the zeros in its row are not compared.
    if (*c.message == 0) {
      EXPECT_EQ(plan.kind, c.in.kind);
      EXPECT_EQ(plan.start, c.start);
      EXPECT_EQ(plan.interval, c.interval);
      EXPECT_EQ(plan.duration, c.duration);
    } else {
      EXPECT_EQ(plan.kind, -1);
    }
  }
  // Input that could not be read gives no plan, whatever its other fields hold.
  MissionInput unread;
  unread.bRead = false;
  EXPECT_EQ(PlanMission(unread, kNow).kind, -1);
}

// Routes the dialog's message boxes into a recorder, so a test can read their texts. TearDown
// takes the pointer back before the recorder, a member of the fixture, is destroyed.
class DialogTest : public ::testing::Test {
protected:
  void SetUp() override { pel::setPrompts(&prompts); }
  void TearDown() override { pel::setPrompts(nullptr); }
  pel::ScriptedPrompts prompts;
};

TEST_F(DialogTest, AddMakesTasksAndAFailedReadStopsIt) {
  EventLog window;
  CAutoCommandVector tasks;
  CDlgMissionSetup dialog(&tasks, &window);
  dialog.SetClock([] { return kNow; });
  EXPECT_FALSE(dialog.IsClipLengthShown());
  EXPECT_FALSE(dialog.DeleteButton()->isEnabled());
  EXPECT_EQ(dialog.IntervalMinutes()->text(), QStringLiteral("5"));
  EXPECT_EQ(dialog.ClipLength()->text(), QStringLiteral("2"));

  dialog.KindList()->setCurrentIndex(1);
  EXPECT_TRUE(dialog.IsClipLengthShown());
  dialog.IntervalHours()->setText(QStringLiteral("5"));
  dialog.ClipLength()->setText(QStringLiteral("250"));  // outside 0..200: the read fails
  dialog.OnAddTask();
  // Nothing is added, and the single prompt shows that a failed read ends the add before the
  // plan's own checks can speak.
  EXPECT_EQ(tasks.GetCount(), 0);
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].text, "Please enter an integer between 0 and 200.");

  dialog.ClipLength()->setText(QStringLiteral("20"));
  dialog.OnAddTask();
  ASSERT_EQ(tasks.GetCount(), 1);
  // The hours typed before the failed add are still in the dialog, and the minutes are the initial
  // 5: 305 minutes, or 18300 seconds.
  EXPECT_EQ(tasks.GetAt(0)->GetInterval(), (5 * 60 + 5) * 60);
  EXPECT_EQ(tasks.GetAt(0)->GetDuration(), 20 * 60);
  ASSERT_EQ(dialog.TaskList()->GetItemCount(), 1);
  EXPECT_EQ(dialog.TaskList()->GetItemText(0, 0), QStringLiteral("1"));
  EXPECT_EQ(dialog.TaskList()->GetItemText(0, 1), tasks.GetAt(0)->GetDescription());

  dialog.KindList()->setCurrentIndex(2);
  dialog.OnAddTask();
  EXPECT_EQ(tasks.GetCount(), 2);
  // One second past the fixed clock is enough to fire, as the task starts from now. The event
  // reaches the window given to the constructor, so the dialog sets the target of the tasks it
  // makes.
  tasks.GetAt(1)->OnTime(kNow + 1);
  EXPECT_EQ(Deliver(window), std::vector<int>{WM_TASK_ADD_LABEL});

  dialog.TaskList()->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(dialog.DeleteButton()->isEnabled());
  dialog.OnDeleteTask();
  ASSERT_EQ(tasks.GetCount(), 1);
  // The selected row was the clip task; the label task is the one that stays.
  EXPECT_NE(dynamic_cast<CAddLabelCommand*>(tasks.GetAt(0)), nullptr);
  dialog.OnDeleteAllTasks();
  EXPECT_EQ(tasks.GetCount(), 0);
  EXPECT_EQ(dialog.TaskList()->GetItemCount(), 0);
}

// A clip of 200 lies within 0..200, so the read succeeds and the refusal comes from the plan: 3h20
// is also 200 minutes. No task is made, so the dialog can do without a window.
TEST_F(DialogTest, RefusalsShowTheirMessageAndAddNothing) {
  CAutoCommandVector tasks;
  CDlgMissionSetup dialog(&tasks, nullptr);
  dialog.SetClock([] { return kNow; });
  dialog.KindList()->setCurrentIndex(1);
  dialog.IntervalHours()->setText(QStringLiteral("3"));
  dialog.IntervalMinutes()->setText(QStringLiteral("20"));
  dialog.ClipLength()->setText(QStringLiteral("200"));
  dialog.OnAddTask();
  EXPECT_EQ(tasks.GetCount(), 0);
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].text, "视频采集长度大于视频采集间隔");
}

}  // namespace

// Rows sorted by a header click still delete the task they show.
TEST_F(DialogTest, DeleteAfterSortingRemovesTheTaskTheRowShows) {
  CAutoCommandVector tasks;
  CDlgMissionSetup dialog(&tasks, nullptr);
  dialog.SetClock([] { return kNow; });
  for (const char* minutes : {"1", "2", "3"}) {  // picture tasks every 1, 2 and 3 minutes
    dialog.IntervalMinutes()->setText(QString::fromLatin1(minutes));
    dialog.OnAddTask();
  }
  ASSERT_EQ(tasks.GetCount(), 3);
  CReportCtrl& list = *dialog.TaskList();
  // The first click sorts ascending, the second reverses it, so that row numbers and task indices
  // no longer agree.
  list.OnColumnClick(0);
  list.OnColumnClick(0);  // "编号" descending: rows 3, 2, 1
  ASSERT_EQ(list.GetItemText(0, 0), QStringLiteral("3"));
  ASSERT_EQ(list.GetItemText(1, 0), QStringLiteral("2"));

  struct Step {
    int row;                       // the row selected on screen
    std::vector<int64_t> remaining;  // the intervals of the tasks left
  };
  // Row 0 shows the 3-minute task; then, refilled in list order, row 1 shows the 2-minute one.
  for (const Step& s : {Step{0, {60, 120}}, Step{1, {60}}}) {
    SCOPED_TRACE(s.row);
    // Read before the delete, since the list is refilled by it. The three intervals give three
    // different descriptions, so the text identifies the task.
    const QString shown = list.GetItemText(s.row, 1);
    list.clearSelection();
    list.topLevelItem(s.row)->setSelected(true);
    dialog.OnDeleteTask();
    std::vector<int64_t> intervals;
    for (int i = 0; i < tasks.GetCount(); ++i) {
      intervals.push_back(tasks.GetAt(i)->GetInterval());
      EXPECT_NE(tasks.GetAt(i)->GetDescription(), shown);
    }
    // Were the row number taken as the task index, the first step would remove the 1-minute task
    // and leave 120 and 180 instead of 60 and 120.
    EXPECT_EQ(intervals, s.remaining);
  }
}
