/*
 * Lets the user add timed capture tasks to a list and delete them again. Adding reads the
 * controls, has PlanMission check them and work out the times, and then fills in a task from
 * MakeTask and gives it to the shared task list. The list on screen is only a copy of that task
 * list, so every handler that may change the tasks ends by rebuilding it. Each row carries its
 * task's index, which deletion relies on.
 */
#include "panels/videocap/DlgMissionSetup.h"

#include "framework/Prompt.h"
#include "panels/videocap/ReportCtrl.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <ctime>

namespace {

QLineEdit* NumberEdit(QWidget* parent, int value) {
  auto* edit = new QLineEdit(QString::number(value), parent);
  edit->setMaximumWidth(60);
  return edit;
}

}  // namespace

// The constructor already reads the tasks through FillTaskList, so the pointer must refer to a
// live list.
CDlgMissionSetup::CDlgMissionSetup(CAutoCommandVector* tasks, QObject* target, QWidget* parent)
    : QDialog(parent), m_pTasks(tasks), m_pTarget(target),
      m_clock([] { return static_cast<int64_t>(std::time(nullptr)); }) {
  setWindowTitle(QStringLiteral("自动任务处理"));
  setObjectName(QStringLiteral("DlgMissionSetup"));

  // The start time: the current local hour and minute.
  const time_t now = static_cast<time_t>(m_clock());
  std::tm local{};
  localtime_r(&now, &local);

  m_pKind = new QComboBox(this);
  m_pKind->addItems({QStringLiteral("定时采集图片"), QStringLiteral("定时采集视频"), QStringLiteral("定时打标记")});
  m_pKind->setCurrentIndex(0);
  m_pFromNow = new QRadioButton(QStringLiteral("从现在开始"), this);
  m_pFromTime = new QRadioButton(QStringLiteral("从"), this);
  m_pFromNow->setChecked(true);
  m_pStartHour = NumberEdit(this, local.tm_hour);
  m_pStartMinute = NumberEdit(this, local.tm_min);
  m_pIntervalHours = NumberEdit(this, 0);
  m_pIntervalMinutes = NumberEdit(this, 5);
  m_pClipLength = NumberEdit(this, 2);
  m_pClipLabel = new QLabel(QStringLiteral("视频长度"), this);
  m_pClipUnit = new QLabel(QStringLiteral("分钟"), this);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QStringLiteral("任务类型"), this), 0, 0);
  form->addWidget(m_pKind, 0, 1, 1, 4);
  form->addWidget(m_pFromNow, 1, 0, 1, 2);
  form->addWidget(m_pFromTime, 2, 0);
  form->addWidget(m_pStartHour, 2, 1);
  form->addWidget(new QLabel(QStringLiteral("点"), this), 2, 2);
  form->addWidget(m_pStartMinute, 2, 3);
  form->addWidget(new QLabel(QStringLiteral("分开始"), this), 2, 4);
  form->addWidget(new QLabel(QStringLiteral("每隔"), this), 3, 0);
  form->addWidget(m_pIntervalHours, 3, 1);
  form->addWidget(new QLabel(QStringLiteral("小时"), this), 3, 2);
  form->addWidget(m_pIntervalMinutes, 3, 3);
  form->addWidget(new QLabel(QStringLiteral("分钟"), this), 3, 4);
  form->addWidget(m_pClipLabel, 4, 0);
  form->addWidget(m_pClipLength, 4, 1);
  form->addWidget(m_pClipUnit, 4, 2);

  m_pList = new CReportCtrl(this);
  m_pList->SetColumnHeader(QStringLiteral("编号,50; 任务描述,400"));
  m_pList->SetGridLines(true);
  m_pList->SetCheckboxes(false);
  m_pList->setMinimumSize(470, 160);

  auto* add = new QPushButton(QStringLiteral("增加"), this);
  // Enter in one of the number fields presses this button.
  add->setDefault(true);
  m_pDelete = new QPushButton(QStringLiteral("删除任务"), this);
  auto* deleteAll = new QPushButton(QStringLiteral("删除所有任务"), this);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add, m_pDelete, deleteAll, close}) buttons->addWidget(b);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_pList, 1);
  layout->addLayout(buttons);

  connect(add, &QPushButton::clicked, this, [this] { OnAddTask(); });
  connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDeleteTask(); });
  connect(deleteAll, &QPushButton::clicked, this, [this] { OnDeleteAllTasks(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_pKind, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeTaskKind(); });
  connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnTaskListChanged(); });

  // The kind was preselected before its signal was connected, so its handler has to be called by
  // hand to hide the clip length fields at first.
  FillTaskList();
  OnSelchangeTaskKind();
  OnTaskListChanged();
}

// Asks for the explicit hidden state, so the answer is right even while the dialog itself is not
// on screen; isVisible would be false then.
bool CDlgMissionSetup::IsClipLengthShown() const { return !m_pClipLength->isHidden(); }

// Reads the fields in order and stops at the first bad one, which gets a message, the focus and a
// full selection for retyping. The fields after it keep their defaults, and bRead false tells
// PlanMission to make nothing.
MissionInput CDlgMissionSetup::ReadControls() {
  MissionInput in;
  in.kind = m_pKind->currentIndex();
  in.fromNow = m_pFromNow->isChecked();
  struct Field {
    QLineEdit* edit;
    int* value;
    int low, high;
  };
  // The limits are inclusive. The clip length is checked for every kind, also while its field is
  // hidden.
  const Field fields[] = {{m_pStartHour, &in.startHour, 0, 60},
                          {m_pStartMinute, &in.startMinute, 0, 60},
                          {m_pIntervalHours, &in.intervalHours, 0, 60},
                          {m_pIntervalMinutes, &in.intervalMinutes, 0, 60},
                          {m_pClipLength, &in.clipMinutes, 0, 200}};
  for (const Field& f : fields) {
    bool ok = false;
    const int value = f.edit->text().trimmed().toInt(&ok);
    if (!ok || value < f.low || value > f.high) {
      pel::MessageBox(QStringLiteral("Please enter an integer between %1 and %2.").arg(f.low).arg(f.high).toStdString(),
                      pel::MB_OK | pel::MB_ICONWARNING);
      f.edit->setFocus();
      f.edit->selectAll();
      in.bRead = false;
      return in;
    }
    *f.value = value;
  }
  return in;
}

void CDlgMissionSetup::OnAddTask() {
  const MissionInput in = ReadControls();
  // An interval of 1 hour 5 minutes becomes (1 * 60 + 5) * 60 = 3900 seconds, and a clip of 2
  // minutes 120 seconds.
  const MissionPlan plan = PlanMission(in, m_clock());
  if (!plan.message.isEmpty()) {
    pel::MessageBox(plan.message.toStdString());
    return;
  }
  if (plan.kind < 0) return;  // a field could not be read: its message was shown
  if (std::unique_ptr<CAutoCommand> task = MakeTask(plan.kind)) {
    task->SetTarget(m_pTarget.data());
    // Also sets the next due time, so the task first fires on a tick later than the start, not one
    // interval after it.
    task->SetStartTime(plan.start);
    task->SetInterval(plan.interval);
    // Only the video task works with a duration: it decides when the running clip ends.
    if (plan.kind == static_cast<int>(TaskKind::Video)) task->SetDuration(plan.duration);
    // Ownership passes to the task list; the local pointer is empty afterwards.
    m_pTasks->Add(std::move(task));
  }
  FillTaskList();
}

void CDlgMissionSetup::OnDeleteTask() {
  // The row keeps its task's index: after a sort, its place on screen is another task's.
  const int row = m_pList->GetNextSelectedItem(-1);
  if (row >= 0) m_pTasks->RemoveAt(static_cast<int>(m_pList->GetItemData(row)));
  // The tasks behind the removed one move down by one, so the stored indices must be renewed:
  // after removing 1 of 0, 1, 2, the row that held 2 has to hold 1.
  FillTaskList();
}

void CDlgMissionSetup::OnDeleteAllTasks() {
  m_pTasks->RemoveAll();
  FillTaskList();
}

void CDlgMissionSetup::OnSelchangeTaskKind() {
  const bool video = m_pKind->currentIndex() == static_cast<int>(TaskKind::Video);
  // Hidden fields keep their text, so a clip length typed earlier is back when video is chosen
  // again.
  for (QWidget* w : std::initializer_list<QWidget*>{m_pClipLabel, m_pClipLength, m_pClipUnit}) w->setVisible(video);
}

// Runs on selection changes and after each refill, so the delete button follows the selection and
// the list takes the focus in both cases.
void CDlgMissionSetup::OnTaskListChanged() {
  m_pDelete->setEnabled(m_pList->GetSelectedCount() > 0);
  m_pList->setFocus();
}

// Rebuilds all rows from the tasks. The number shown counts from 1, while the item data holds the
// index from 0 that RemoveAt expects.
void CDlgMissionSetup::FillTaskList() {
  m_pList->DeleteAllItems();
  for (int i = 0; i < m_pTasks->GetCount(); ++i) {
    const int row = m_pList->InsertItem(i, {QString::asprintf("%d", i + 1), m_pTasks->GetAt(i)->GetDescription()});
    // Uses the row returned by the insertion rather than i, so the index is stored with the row
    // just made.
    m_pList->SetItemData(row, static_cast<quint32>(i));
  }
  // Deleting the rows leaves nothing selected, so the delete button has to be brought up to date.
  OnTaskListChanged();
}
