#include "panels/hairlib/HairLibScriptActions.h"

#include "framework/Script.h"
#include "framework/Trace.h"
#include "panels/hairlib/HairLibWnd.h"
#include "panels/hairlib/HairThumbView.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>

namespace pel {

void RegisterHairLibScriptActions() {
  // "hairfilter <gender|length|type|face|side> <item>": picks the item (its
  // text as the form shows it) in that list of the hair library's filter
  // form and shows the hairstyles that match, as picking it by hand does.
  AddScriptAction(QStringLiteral("hairfilter"), [](const QString& args, QString& error) {
    const QString field = args.section(QLatin1Char(' '), 0, 0);
    const QString item = args.section(QLatin1Char(' '), 1).trimmed();
    for (QWidget* w : QApplication::allWidgets()) {
      auto* form = dynamic_cast<CHairLibFormView*>(w);
      if (!form) continue;
      QComboBox* box = field == QLatin1String("gender")   ? form->Gender()
                       : field == QLatin1String("length") ? form->Length()
                       : field == QLatin1String("type")   ? form->Type()
                       : field == QLatin1String("face")   ? form->Face()
                       : field == QLatin1String("side")   ? form->Side()
                                                          : nullptr;
      if (!box) {
        error = QStringLiteral("hairfilter needs gender, length, type, face or side");
        return false;
      }
      int index = -1;
      for (int i = 0; i < box->count() && index < 0; ++i)
        if (box->itemText(i).trimmed() == item) index = i;
      if (index < 0) {
        error = QStringLiteral("no item \"%1\" in the %2 list").arg(item, field);
        return false;
      }
      box->setCurrentIndex(index);
      form->OnRefresh();
      return true;
    }
    error = QStringLiteral("no hair library form");
    return false;
  });

  // "hairlist": when the thumbnails have loaded (at most 60 s), traces
  // "hairlist\t<count>" and "hair\t<position>\t<record id>\t<description>"
  // for every hairstyle the list shows, in list order.
  AddScriptAction(QStringLiteral("hairlist"), [](const QString&, QString& error) {
    for (QWidget* w : QApplication::allWidgets()) {
      auto* list = dynamic_cast<CHairThumbViewerView*>(w);
      if (!list) continue;
      if (!list->WaitLoaded(60000)) {
        error = QStringLiteral("the hair library list did not finish loading");
        return false;
      }
      QCoreApplication::processEvents();
      const auto& shown = list->Shown();
      pel::trace("hairlist", std::to_string(shown.size()));
      for (size_t i = 0; i < shown.size(); ++i) {
        const bool has = shown[i] && shown[i]->GetNumRecords() > 0;
        const int id = has ? shown[i]->GetRecord(0).NameID : -1;
        const std::string description = has ? shown[i]->GetRecord(0).Description : std::string();
        pel::trace("hair", std::to_string(i) + "\t" + std::to_string(id) + "\t" + description);
      }
      return true;
    }
    error = QStringLiteral("no hair library list");
    return false;
  });

  AddScriptAction(QStringLiteral("tryon"), [](const QString& args, QString& error) {
    bool ok = false;
    const int index = args.trimmed().toInt(&ok);
    if (!ok || index < 0) {
      error = QStringLiteral("tryon needs a hairstyle's position in the list");
      return false;
    }
    for (QWidget* w : QApplication::allWidgets()) {
      auto* list = dynamic_cast<CHairThumbViewerView*>(w);
      if (!list) continue;
      if (index >= static_cast<int>(list->Shown().size())) {
        error = QStringLiteral("no hairstyle at %1").arg(index);
        return false;
      }
      list->OnDblclk(index);
      QCoreApplication::processEvents();
      return true;
    }
    error = QStringLiteral("no hair library list");
    return false;
  });
}

}  // namespace pel
