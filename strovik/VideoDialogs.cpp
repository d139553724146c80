/*
 * Builds the component's Qt windows in code and links them to the capture engine, the player or
 * the device. The choice dialogs copy their selection into members, or read it from the list on
 * request, so a caller runs the dialog first and then asks for the result. The video window and
 * the settings dialog hold plain pointers that their owner fills in after construction, and check
 * them at each use. The device page differs: its sliders write to the running device at once, so
 * its cancel has to undo what was already done.
 */
#include "strovik/VideoDialogs.h"

#include "strovik/CCaptureGraph.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace strovik {

// ---- device choice ----

CDeviceSelectDlg::CDeviceSelectDlg(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("选择视频输入"));
  // Gives a minimum of 374 by 188 pixels.
  setMinimumSize(DluToPixels(187), DluToPixels(94));
  list_ = new QListWidget(this);
  list_->setObjectName("214");
  // Inserted at the end one by one, so the system's order stays.
  for (const auto& n : names) list_->addItem(QString::fromStdString(n));
  // An empty list keeps no current row, which accept() then reports as -1.
  if (list_->count() > 0) list_->setCurrentRow(0);
  auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
  cancel->setObjectName("2");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The connection names QDialog::accept, but the call is virtual and lands in this class's
  // accept(), so a double click records the row just as the OK button does.
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
}

// The row is taken before the dialog closes. Cancel does not come through here and leaves chosen_
// at 0, the same value as the first device, so a caller has to check the dialog's result before
// using the index.
void CDeviceSelectDlg::accept() {
  chosen_ = list_->currentRow();
  QDialog::accept();
}

// ---- video window ----

CVideoWindowDlg::CVideoWindowDlg() : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  resize(DluToPixels(187), DluToPixels(158));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
}

// winId() creates the native window when there is none yet, so the handle can be taken before the
// window is shown.
HWND CVideoWindowDlg::Handle() { return static_cast<HWND>(winId()); }

// The two pointers are tested separately, and a resize that arrives before either is set changes
// only the window itself.
void CVideoWindowDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = event->size().width(), h = event->size().height();
  if (engine) engine->SetFormatAndWindow(Handle(), w, h);
  if (player) RefitPlayer(player, w, h);
}

// ---- settings ----

CVideoSettingsDlg::CVideoSettingsDlg() {
  setWindowTitle(QString::fromUtf8("视频设置"));
  resize(DluToPixels(156), DluToPixels(73));
  auto* grid = new QGridLayout(this);
  // Builds one row: the label in column 0 and the buttons from column 1. The group pointer is
  // passed by reference because the member is assigned here.
  auto addGroup = [&](QButtonGroup*& group, int row, const char* label, std::initializer_list<std::pair<int, const char*>> items,
                      bool visible) {
    group = new QButtonGroup(this);
    auto* l = new QLabel(QString::fromUtf8(label), this);
    l->setVisible(visible);
    grid->addWidget(l, row, 0);
    int col = 1;
    for (const auto& [id, text] : items) {
      auto* b = new QRadioButton(QString::fromUtf8(text), this);
      b->setObjectName(QString::number(id));
      b->setVisible(visible);
      // The group id is the position from 0, not the control number: "1280X1024" gets object name
      // 206, grid column 3 and id 2, which is the value sizeChoice uses for it.
      group->addButton(b, col - 1);
      grid->addWidget(b, row, col++);
    }
  };
  addGroup(size_, 0, "影像大小:", {{202, "352X288"}, {205, "640X480"}, {206, "1280X1024"}}, true);
  addGroup(quality_, 1, "影像质量:", {{210, "一般"}, {211, "较好"}, {212, "最好"}}, false);
  addGroup(sound_, 2, "声音:", {{213, "录制"}, {214, "不录制"}}, false);
  // The members already hold their defaults here, so 2, 1 and 0 check "1280X1024", "较好" and "录制".
  // A default must be an id that exists in its group, since button() returns null for others.
  size_->button(sizeChoice)->setChecked(true);
  quality_->button(qualityChoice)->setChecked(true);
  sound_->button(soundChoice)->setChecked(true);
  auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
  ok->setObjectName("1");
  auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
  cancel->setObjectName("2");
  auto* props = new QPushButton(QString::fromUtf8("采集设置"), this);
  props->setObjectName("216");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // engine is read at the click, not captured now, because it is still null while the constructor
  // runs.
  connect(props, &QPushButton::clicked, this, [this] {
    if (engine) engine->ShowFilterProperties();
  });
  grid->addWidget(ok, 3, 1);
  grid->addWidget(cancel, 3, 2);
  grid->addWidget(props, 3, 3);
}

// The hidden groups are read too. Each group is exclusive and starts with a checked button, so
// checkedId() gives a valid choice instead of -1.
void CVideoSettingsDlg::accept() {
  sizeChoice = size_->checkedId();
  qualityChoice = quality_->checkedId();
  soundChoice = sound_->checkedId();
  QDialog::accept();
}

// ---- property pages ----

CDevicePropertiesDlg::CDevicePropertiesDlg(const media::VideoDevice& device, bool running, GstColorBalance* balance,
                                           QWidget* parent)
    : QDialog(parent), balance_(balance ? GST_COLOR_BALANCE(gst_object_ref(balance)) : nullptr) {
  move(30, 30);
  auto* form = new QFormLayout(this);
  for (const auto& [name, value] : device.Properties())
    form->addRow(QString::fromStdString(name), new QLabel(QString::fromStdString(value), this));
  if (balance_) {
    // The channel list belongs to the element and is not freed here.
    for (const GList* l = gst_color_balance_list_channels(balance_); l; l = l->next) {
      auto* channel = GST_COLOR_BALANCE_CHANNEL(l->data);
      // A channel whose range is empty, such as 0 to 0, would give a slider that cannot move.
      if (channel->min_value >= channel->max_value) continue;
      const int value = gst_color_balance_get_value(balance_, channel);
      // Saves the value for reject(). The reference also keeps the channel alive for the slider's
      // handler below.
      initial_.emplace_back(GST_COLOR_BALANCE_CHANNEL(g_object_ref(channel)), value);
      auto* slider = new QSlider(Qt::Horizontal, this);
      const QString label = QString::fromUtf8(channel->label);
      slider->setObjectName(label.toLower());
      // The range must come before the value: a new slider spans 0 to 99 and would cut a value of
      // 128 to 99. The handler is connected after both, so building the page sends nothing to the
      // device.
      slider->setRange(channel->min_value, channel->max_value);
      slider->setValue(value);
      slider->setMinimumWidth(DluToPixels(120));
      connect(slider, &QSlider::valueChanged, this,
              [this, channel](int v) { gst_color_balance_set_value(balance_, channel, v); });
      form->addRow(label, slider);
    }
  }
  // Covers a missing balance element as well as one without adjustable channels; running only
  // selects the text.
  if (initial_.empty())
    form->addRow(new QLabel(QString::fromUtf8(running ? "此设备没有可调节的画面参数" : "视频没有运行，无法调节画面参数"),
                            this));
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(box);
}

CDevicePropertiesDlg::~CDevicePropertiesDlg() {
  for (auto& [channel, value] : initial_) g_object_unref(channel);
  if (balance_) gst_object_unref(balance_);
}

// Escape and closing the window also end here, so they restore the values like the Cancel button.
// Without a balance element initial_ is empty and the loop does nothing.
void CDevicePropertiesDlg::reject() {
  for (const auto& [channel, value] : initial_) gst_color_balance_set_value(balance_, channel, value);
  QDialog::reject();
}

CFormatPropertiesDlg::CFormatPropertiesDlg(const media::VideoDevice& device, int width, int height, QWidget* parent)
    : QDialog(parent), sizes_(device.Sizes()) {
  move(30, 30);
  // Guarantees at least one size, which the Chosen methods rely on when they index sizes_.
  if (sizes_.empty()) sizes_ = {{352, 288}, {640, 480}, {1280, 1024}};
  list_ = new QListWidget(this);
  for (const auto& [w, h] : sizes_) {
    list_->addItem(QString("%1 x %2").arg(w).arg(h));
    if (w == width && h == height) list_->setCurrentRow(list_->count() - 1);
  }
  // No size matched the current one, for example 800 by 600 against the three usual sizes, so the
  // first is selected.
  if (list_->currentRow() < 0) list_->setCurrentRow(0);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(box);
}

// List rows and sizes_ share one order, so the row is the index. The max turns "no row" (-1) into
// the first entry.
int CFormatPropertiesDlg::ChosenWidth() const { return sizes_[static_cast<std::size_t>(std::max(0, list_->currentRow()))].first; }
int CFormatPropertiesDlg::ChosenHeight() const {
  return sizes_[static_cast<std::size_t>(std::max(0, list_->currentRow()))].second;
}

}  // namespace strovik
