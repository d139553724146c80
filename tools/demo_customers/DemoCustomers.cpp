/*
 * Fills a customer file with test data in one of two ways. FillDemoCustomers walks a fixed table
 * of invented people, stores each through CCustomerStoreDB and adds JPEG portraits and design
 * results drawn on the spot. FillGeneratedCustomers inserts any number of plain numbered rows by
 * SQL in one transaction, without pictures. Both first go through OpenOrCreate, which checks the
 * file name and creates a missing file. Failures inside the store arrive as StoreError and leave
 * as a return value plus an optional error text.
 */
#include "tools/demo_customers/DemoCustomers.h"

#include "store/CustomerStore.h"
#include "store/DbFiles.h"
#include "store/Sqlite.h"
#include "store/StoreError.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace pel::demo {

namespace {

// Invented customers: names, short names and accounts made up for the demonstration.
struct DemoCustomer {
  const char* name;
  const char* shortCut;
  const char* qq;
  int gender;  // 0 man, 1 woman
  int month, day;  // birthday (0: none)
  const char* tel;
  const char* mobile;
  QRgb hair;
  QRgb background;
  // Also the number of variants drawn: 2 gives variants 0 and 1, stored in the Customer list.
  int pictures;  // portraits
  // Counted the same way, but stored in the History list.
  int history;   // design results
};

// Some rows are there for their gaps and edges: Dario has no account and no birthday, Elena's
// birthday is 29 February, and Jonas has no pictures at all.
constexpr DemoCustomer kCustomers[] = {
    {"Ada Demo", "AD", "ada.demo", 1, 3, 14, "555-0101", "555-0191", 0xff3b2418, 0xffd9e4f2, 2, 2},
    {"Bruno Sample", "BS", "bruno.sample", 0, 7, 2, "555-0102", "555-0192", 0xff1d1d1d, 0xffe8e0d0, 1, 1},
    {"Chloe Example", "CE", "chloe.ex", 1, 11, 30, "555-0103", "", 0xffa0522d, 0xfff2dede, 2, 3},
    {"Dario Ferrante", "DF", "", 0, 0, 0, "555-0104", "555-0194", 0xff4a3426, 0xffdfeedd, 1, 0},
    {"Elena Fiction", "EF", "elena.f", 1, 2, 29, "", "555-0195", 0xffc8a060, 0xffe0e8f8, 1, 2},
    {"Farid Invented", "FI", "farid.i", 0, 5, 18, "555-0106", "", 0xff2b2b2b, 0xfff0f0d8, 1, 1},
    {"Greta Mock", "GM", "greta.mock", 1, 9, 9, "555-0107", "555-0197", 0xff8b4513, 0xffe8d8f0, 2, 1},
    {"Hiro Dummy", "HD", "hiro.d", 0, 12, 1, "", "", 0xff101010, 0xffd8f0f0, 1, 0},
    {"Ines Trial", "IT", "ines.trial", 1, 4, 6, "555-0109", "555-0199", 0xff6b3e26, 0xfff8e8d8, 1, 2},
    {"Jonas Test", "JT", "jonas.t", 0, 0, 0, "555-0110", "", 0xff5a4030, 0xffe0f0e0, 0, 0},
    {"Kira Mockup", "KM", "kira.m", 1, 8, 21, "", "555-0201", 0xffb03030, 0xffeae0f4, 1, 1},
    {"Leo Specimen", "LS", "leo.s", 0, 10, 3, "555-0112", "555-0202", 0xff3a2a1a, 0xfff4f0e0, 1, 1},
};

// A stylised portrait (head, neck, hair in the customer's colour) or, for a
// design result, the same with a longer, tinted hairstyle and a "result" band.
QImage DrawPortrait(const DemoCustomer& c, int variant, bool result) {
  QImage image(240, 300, QImage::Format_RGB32);
  // A factor of 100 leaves a colour unchanged, so variant 0 shows the table's background and
  // variant 1, at 108, a slightly darker one. The skin below works alike.
  image.fill(QColor::fromRgb(c.background).darker(100 + variant * 8));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor skin = QColor(234, 192, 160).darker(100 + variant * 5);
  QColor hair = QColor::fromRgb(c.hair);
  if (result) hair = hair.lighter(130 + variant * 15);
  // shoulders and neck
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 90, 140).lighter(100 + variant * 10));
  // The ellipse reaches down to 360 in a picture 300 high; the edge cuts it off, leaving just the
  // shoulders.
  p.drawEllipse(QRectF(30, 240, 180, 120));
  p.setBrush(skin);
  p.drawRect(QRectF(100, 190, 40, 60));
  // hair behind the head
  p.setBrush(hair);
  // The hair starts at 60 and is length + 40 high: for a woman it ends at 220 in a portrait and at
  // 250 in a design. It must be painted before the face, which covers its middle.
  const double length = c.gender == 1 ? (result ? 150 : 120) : (result ? 70 : 60);
  p.drawRoundedRect(QRectF(62, 60, 116, length + 40), 50, 40);
  // face
  p.setBrush(skin);
  p.drawEllipse(QRectF(78, 80, 84, 112));
  // fringe
  QPainterPath fringe;
  fringe.moveTo(74, 120);
  fringe.cubicTo(80, 50, 160, 50, 166, 120);
  fringe.cubicTo(150, 90, 100, 84, 74, 120);
  p.setBrush(hair);
  p.drawPath(fringe);
  // eyes and mouth
  p.setBrush(QColor(40, 40, 40));
  p.drawEllipse(QRectF(100, 128, 9, 6));
  p.drawEllipse(QRectF(131, 128, 9, 6));
  p.setPen(QPen(QColor(170, 80, 80), 3));
  // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 200 to 340 degrees
  // is the lower part of the ellipse, a smile.
  p.drawArc(QRectF(106, 150, 28, 16), 200 * 16, 140 * 16);
  if (result) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(QRectF(0, 270, 240, 30));
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRectF(0, 270, 240, 30), Qt::AlignCenter, QStringLiteral("Design %1").arg(variant + 1));
  }
  return image;
}

// Encodes in memory at quality 88. An empty vector means that Qt could not write the picture.
std::vector<std::uint8_t> Jpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 88)) return {};
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Leaves db attached to the file, creating the file if needed. The suffix test is case-sensitive
// and also refuses a bare ".mdb". error may be null.
bool OpenOrCreate(const std::string& file, CCustomerStoreDB& db, std::string* error) {
  const std::string suffix = ".mdb";
  if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
    if (error) *error = "the customer file must end in .mdb: " + file;
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !CreateEmptyCustomerDb(file, error)) return false;
  // Attach takes the path without its suffix: data/demo.mdb is passed as data/demo.
  if (!db.Attach(file.substr(0, file.size() - suffix.size()))) {
    if (error) *error = "cannot open " + file;
    return false;
  }
  return true;
}

}  // namespace

int DemoCustomerCount() { return static_cast<int>(std::size(kCustomers)); }

// Returns the number of customers stored, 0 when the file already holds any, so a second run adds
// nothing, or -1 on failure with the reason in error.
int FillDemoCustomers(const std::string& customerFile, std::string* error) {
  CCustomerStoreDB db;
  if (!OpenOrCreate(customerFile, db, error)) return -1;
  if (!db.GetSnapshot()->empty()) return 0;
  int stored = 0;
  try {
    for (const DemoCustomer& c : kCustomers) {
      // A new set for each customer, so nothing carries over from the one before, such as a
      // birthday into a row that has none.
      CCustomerStoreNameSet set(&db);
      CustomerInfor& info = set.GetCustomerInfor();
      info.Name = c.name;
      info.ShortCut = c.shortCut;
      info.QQ = c.qq;
      info.Gender = c.gender;
      info.Tel = c.tel;
      info.MobileTel = c.mobile;
      if (c.month > 0) {
        info.Birthday.month = c.month;
        info.Birthday.day = c.day;
        info.Birthday.valid = true;
      }
      info.CreateTime = StoreDateTime::FromText("2026-01-05 10:00:00");
      // Comes before the pictures, which are filed under the customer's NameID.
      db.Store(set);
      // A negative result is turned into a StoreError, so that the one handler below deals with
      // every failure.
      for (int i = 0; i < c.pictures; ++i)
        if (db.AddPictureToList(set.GetNameID(), PictureList::Customer, Jpeg(DrawPortrait(c, i, false))) < 0)
          throw StoreError("cannot store a picture of " + std::string(c.name));
      for (int i = 0; i < c.history; ++i)
        if (db.AddPictureToList(set.GetNameID(), PictureList::History, Jpeg(DrawPortrait(c, i, true))) < 0)
          throw StoreError("cannot store a design of " + std::string(c.name));
      ++stored;
    }
  } catch (const StoreError& e) {
    if (error) *error = e.what();
    return -1;
  }
  return stored;
}

// Does not look whether the file already has customers: each successful call adds count more.
bool FillGeneratedCustomers(const std::string& customerFile, int count, std::string* error) {
  {
    // The block ends the probe's life before the second connection to the same file is opened.
    CCustomerStoreDB probe;  // creates the file when missing and checks it opens
    if (!OpenOrCreate(customerFile, probe, error)) return false;
  }
  try {
    db::Connection c(customerFile, db::OpenMode::ReadWrite);
    // One transaction around all rows spares SQLite a commit per insert, which would make large
    // counts very slow.
    db::Transaction t(c);
    for (int i = 1; i <= count; ++i) {
      char name[32], shortCut[16], qq[24];
      // Customer 1 becomes "Customer 00001" with short name AB, customer 27 gets BB.
      std::snprintf(name, sizeof name, "Customer %05d", i);
      // Short names repeat every 676 customers, as initials do.
      std::snprintf(shortCut, sizeof shortCut, "%c%c", 'A' + (i / 26) % 26, 'A' + i % 26);
      // Steps of 7 give each customer of a run a different number, from 100007 on.
      std::snprintf(qq, sizeof qq, "%d", 100000 + i * 7);
      // SymbolID starts as 0, because the row's NameID is known only once it is inserted. Odd
      // numbers become women, even ones men.
      c.query("INSERT INTO [CustomerInfor]([SymbolID], [Name], [ShortCut], [Gender], [FaceType], [QQ], "
              "[Tel], [MobileTel], [PIC], [HistoryPIC]) VALUES(0,?,?,?,0,?,'','','','')")
          .bind(1, std::string_view(name))
          .bind(2, std::string_view(shortCut))
          .bind(3, i % 2)
          .bind(4, std::string_view(qq))
          .run();
    }
    // Covers the whole table, so rows that were there before the call get their SymbolID set as
    // well.
    c.exec("UPDATE [CustomerInfor] SET [SymbolID]=[NameID]");
    t.commit();
  } catch (const StoreError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

}  // namespace pel::demo
