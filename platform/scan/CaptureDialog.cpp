/*
 * Lets the user pick a scan source, set its options and run a scan with progress shown. The dialog
 * builds one combo box per option of the CTwain object; Scan collects the enabled ones and hands
 * them to StartTransfer, whose callbacks update the bar, the state text and the buttons. The
 * callbacks use the dialog itself, so closing first stops a running transfer and waits for its
 * end.
 */
#include "scan/CaptureDialog.h"

#include "framework/Prompt.h"
#include "framework/Wait.h"
#include "scan/Twain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace pel::scan {

bool ChooseSource(const std::vector<DeviceInfo>& devices, std::string& chosen) {
  ChoiceRequest req;
  req.title = "Select Source";
  req.label = "Sources:";
  req.acceptText = "Select";
  for (const DeviceInfo& d : devices) req.items.emplace_back(d.name, d.vendor + " " + d.model + " (" + d.name + ")");
  // The caller's current choice goes in with the request; chosen is overwritten only when the user
  // accepts.
  req.chosen = chosen;
  if (!prompts().choiceDialog(req)) return false;
  chosen = req.chosen;
  return true;
}

namespace {

// The values a range option offers in the list: its ends and round steps between.
std::vector<std::string> RangeChoices(const OptionInfo& o) {
  std::vector<std::string> out;
  const double steps[] = {75, 100, 150, 200, 300, 600, 1200, 2400};
  auto text = [](double v) { return QString::number(v).toStdString(); };
  out.push_back(text(o.min));
  for (double s : steps)
    if (s > o.min && s < o.max) out.push_back(text(s));
  if (o.max > o.min) out.push_back(text(o.max));
  return out;
}

}  // namespace

CCaptureDialog::CCaptureDialog(CTwain& twain, QWidget* parent) : QDialog(parent), m_twain(twain) {
  setWindowTitle(QStringLiteral("Capture"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  layout->addWidget(new QLabel(QString::fromStdString(twain.GetSourceName()), this));
  for (const OptionInfo& o : twain.GetOptions()) {
    auto* combo = new QComboBox(this);
    const std::vector<std::string> choices =
        !o.choices.empty() ? o.choices
        : o.kind == OptionInfo::Bool ? std::vector<std::string>{"yes", "no"}
        : (o.kind == OptionInfo::Integer || o.kind == OptionInfo::Fixed) && o.max > o.min ? RangeChoices(o)
                                                                                         : std::vector<std::string>{};
    for (const std::string& c : choices) combo->addItem(QString::fromStdString(c));
    // The list may lack the device's current value, say 240 in a range. It is added because
    // setCurrentText selects only an existing entry in a combo box that cannot be edited.
    if (combo->findText(QString::fromStdString(o.value)) < 0 && !o.value.empty())
      combo->addItem(QString::fromStdString(o.value));
    combo->setCurrentText(QString::fromStdString(o.value));
    // With fewer than two entries there is nothing to choose. The box stays disabled, and Values()
    // leaves the option out.
    combo->setEnabled(combo->count() > 1);
    form->addRow(QString::fromStdString(o.title) + QLatin1Char(':'), combo);
    m_controls.emplace_back(o.name, combo);
  }
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  layout->addWidget(m_progress);
  m_state = new QLabel(this);
  layout->addWidget(m_state);
  auto* buttons = new QDialogButtonBox(this);
  // The action role does not close the dialog, so Scan and Cancel leave it open.
  m_scan = buttons->addButton(QStringLiteral("Scan"), QDialogButtonBox::ActionRole);
  m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::ActionRole);
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(m_scan, &QPushButton::clicked, this, [this] { Scan(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { m_twain.DisableSource(); });
  // reject is virtual, so this reaches the override below, which handles a running scan.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  m_scan->setDefault(true);
  SetScanning(false);
}

OptionValues CCaptureDialog::Values() const {
  OptionValues values;
  for (const auto& [name, combo] : m_controls)
    if (combo->isEnabled()) values.emplace_back(name, combo->currentText().toStdString());
  return values;
}

void CCaptureDialog::SetScanning(bool scanning) {
  m_scan->setEnabled(!scanning);
  m_cancel->setEnabled(scanning);
  // Repeats the constructor's rule, so the end of a scan does not enable a box with a single
  // entry.
  for (const auto& c : m_controls) c.second->setEnabled(!scanning && c.second->count() > 1);
}

void CCaptureDialog::Scan() {
  if (m_twain.IsTransferring()) return;
  m_pages = 0;
  m_progress->setValue(0);
  m_state->setText(QStringLiteral("Scanning..."));
  // Must be read before SetScanning(true): that call disables every box, and Values() would then
  // return an empty list.
  const OptionValues values = Values();
  // Set before the transfer starts, so that the callback reporting the end has the last word on
  // the buttons.
  SetScanning(true);
  m_twain.StartTransfer(
      values,
      [this](bool ok) {
        SetScanning(false);
        m_state->setText(ok ? QStringLiteral("Done.") : QStringLiteral("Stopped."));
      },
      [this](int page, int percent) {
        m_progress->setValue(percent);
        m_state->setText(QStringLiteral("Scanning page %1...").arg(page));
      });
}

void CCaptureDialog::reject() {
  if (m_twain.IsTransferring()) {
    // Close stops the scan first and waits for it to end.
    m_twain.DisableSource();
    // Leaving earlier could let the dialog go while the callbacks given to StartTransfer still
    // hold its pointer.
    pel::WaitUntil([this] { return !m_twain.IsTransferring(); }, pel::kWaitForever);
  }
  QDialog::reject();
}

}  // namespace pel::scan
