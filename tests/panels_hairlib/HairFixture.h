#pragma once
// Test helpers: the one QApplication, waiting with events running, a temporary
// folder, a hair library made by code, and a recording fake of the host.
#include "panels/hairlib/HairLibHost.h"

#include "imagekit/CxImage.h"
#include "imagekit/CxImageQt.h"
#include "store/DbFiles.h"
#include "store/LibraryCollection.h"
#include "store/LibraryStore.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Built on the first call and kept until the process ends: the object is never deleted, so no
// widget or static can outlive it.
inline QApplication& testApp() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // be static and not locals.
    static int argc = 1;
    static char name[] = "test_panels_hairlib";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The condition is tested before any event is handled, so one that already holds returns at once.
// It is tested again after the deadline, so a result that came with the last batch of events still
// counts.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return pred();
}

class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmont-hairlib-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so m_path may only be taken
    // from the buffer afterwards.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
  }
  ~TempDir() {
    // With an error_code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string path(const std::string& name = {}) const { return name.empty() ? m_path : m_path + "/" + name; }

private:
  std::string m_path;
};

enum class PicKind { PngOnWhite, JpegOnWhite, Grey8Png, PngWithAlpha };

// imageType is stored as given and is not derived from kind; a test that changes the format of the
// picture sets both if they are to agree.
struct HairRecipe {
  std::string name;
  int gender = 1, type = 2, length = 2, direction = 1;
  std::string faces;
  PicKind kind = PicKind::PngOnWhite;
  int imageType = 4;
  bool small = true;
  bool sideBack = true;
  std::string placement = "40,20,240,260";
  std::vector<BYTE> smallBytes;  // the small column when given (else a JPEG of the picture)
  std::string processFile;
  bool damagedMain = false, damagedSmall = false;  // picture bytes flipped, as in a damaged backup
};

// Every byte flipped: the picture no longer decodes.
inline std::vector<BYTE> Damaged(std::vector<BYTE> bytes) {
  // XOR with a constant keeps the length and breaks the file signature: the 0xFF that opens a JPEG
  // becomes 0xA5.
  for (BYTE& b : bytes) b ^= 0x5A;
  return bytes;
}

// A 60 x 80 picture: white around a dark rectangle.
inline QImage HairPicture(QColor colour = QColor(90, 50, 20)) {
  QImage img(60, 80, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  // Covers x 15 to 44 and y 10 to 69, so the border and all four corners stay white.
  p.fillRect(15, 10, 30, 60, colour);
  return img;
}

// PNG goes through Qt, so the format of the QImage (grey, with alpha) carries over into the file;
// other types go through CxImage. A failed conversion gives an empty vector, not an error.
inline std::vector<BYTE> Encode(const QImage& image, int type) {
  if (type == CXIMAGE_TYPE_PNG) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<BYTE>(data.begin(), data.end());
  }
  CxImage x;
  std::vector<BYTE> out;
  if (FromQImage(x, image)) x.Encode(out, type);
  return out;
}

inline std::vector<BYTE> MainBytes(PicKind kind) {
  switch (kind) {
    case PicKind::PngOnWhite: return Encode(HairPicture(), CXIMAGE_TYPE_PNG);
    case PicKind::JpegOnWhite: return Encode(HairPicture(), CXIMAGE_TYPE_JPG);
    case PicKind::Grey8Png: return Encode(HairPicture().convertToFormat(QImage::Format_Grayscale8), CXIMAGE_TYPE_PNG);
    case PicKind::PngWithAlpha: {
      QImage a = HairPicture().convertToFormat(QImage::Format_ARGB32);
      // The conversion leaves every pixel at alpha 255; this one corner pixel makes the picture
      // really use its alpha channel.
      a.setPixelColor(0, 0, QColor(255, 255, 255, 200));
      return Encode(a, CXIMAGE_TYPE_PNG);
    }
  }
  return {};
}

// An open hair library in a temporary folder, listed in CLibraryCollection.
class FixtureLibrary {
public:
  explicit FixtureLibrary(const std::vector<HairRecipe>& recipes) {
    const std::string file = m_dir.path("internal.mdb");
    if (!pel::CreateEmptyLibraryDb(file)) throw std::runtime_error("cannot create the library");
    auto db = std::make_unique<CLibraryDb>();
    db->Attach(m_dir.path("internal"));
    // Taken before the move below empties db. It stays valid only while the collection holds the
    // store.
    m_db = db.get();
    CLibraryCollection::Clear();
    CLibraryCollection::Add(std::move(db));
    for (const HairRecipe& s : recipes) Add(s);
    // Add does not reread by itself, so a test that adds a hairstyle later calls this through Db()
    // when it needs it.
    m_db->ReRead();
  }
  // Runs before the members are destroyed, so the collection lets go of the store before m_dir
  // removes its folder.
  ~FixtureLibrary() { CLibraryCollection::Clear(); }

  void Add(const HairRecipe& s) {
    CLibraryStoreNameSet set(m_db);
    set.Blank();
    CLibraryStoreSymbol& r = set.GetRecord(0);
    r.Description = s.name;
    r.Info.OtherText1 = s.name;
    r.Info.HairGender = s.gender;
    r.Info.HairType = s.type;
    r.Info.HairLength = s.length;
    r.Info.Direction = s.direction;
    r.Info.OtherText3 = s.faces;
    r.Info.OtherText2 = s.placement;
    r.Info.ImageType = s.imageType;
    r.Info.ProcessFile = s.processFile;
    auto main = MainBytes(s.kind);
    auto small = s.smallBytes.empty() ? Encode(HairPicture().scaledToWidth(30), CXIMAGE_TYPE_JPG) : s.smallBytes;
    // Damage comes before the pointers are taken below, because the assignment may replace the
    // buffer.
    if (s.damagedMain) main = Damaged(main);
    if (s.damagedSmall) small = Damaged(small);
    const auto side = Encode(HairPicture(QColor(10, 10, 200)), CXIMAGE_TYPE_JPG);
    pel::HairstylePictures pics;
    pics.main = main.data();
    pics.mainLength = static_cast<int>(main.size());
    if (s.small) {
      pics.small = small.data();
      pics.smallLength = static_cast<int>(small.size());
    }
    if (s.sideBack) {
      // Side and back share one picture, blue where the main one is brown, so a test can tell them
      // from it.
      pics.side = pics.back = side.data();
      pics.sideLength = pics.backLength = static_cast<int>(side.size());
    }
    if (!m_db->StoreHairstyle(set, pics, false)) throw std::runtime_error("cannot store " + s.name);
  }

  CLibraryDb* Db() const { return m_db; }
  const TempDir& Dir() const { return m_dir; }

private:
  TempDir m_dir;
  CLibraryDb* m_db = nullptr;
};

inline std::string NameOf(const pel::LibrarySetPtr& set) { return set->GetRecord(0).Info.OtherText1; }

struct FakeHost : IHairLibraryHost {
  struct Applied {
    CxImage hair;
    // Tells the two calls apart: true from ApplyHairStyle, false from SetActiveHairImage, where
    // placement is left zeroed.
    bool withPlacement = false;
    tagHAIR_IMAGE_INFOR placement;
  };
  std::vector<Applied> applied;
  std::vector<CxImage> sides, backs;
  std::vector<std::string> processFiles;
  std::vector<std::string> processRefusals;
  std::vector<COLORREF> colours;
  std::vector<int> deletedIds;
  std::vector<QString> opened;
  bool autoHair = false;
  bool refuse = false;  // the design window takes no hairstyle (a command runs on its photo)
  std::function<bool(const pel::LibrarySetPtr&)> onDelete;

  bool ApplyHairStyle(const CxImage& hair, tagHAIR_IMAGE_INFOR placement) override {
    if (refuse) return false;
    applied.push_back({hair, true, placement});
    return true;
  }
  bool SetActiveHairImage(const CxImage& hair) override {
    if (refuse) return false;
    applied.push_back({hair, false, {}});
    return true;
  }
  void SetSideImage(const CxImage& image) override { sides.push_back(image); }
  void SetBackImage(const CxImage& image) override { backs.push_back(image); }
  void SetProcessFile(const std::string& path, const std::string& refused) override {
    // Both vectors grow together, so the same index gives the path and the refusal text of one
    // call.
    processFiles.push_back(path);
    processRefusals.push_back(refused);
  }
  void SetActiveHairColor(COLORREF colour) override { colours.push_back(colour); }
  bool IsAutoHair() const override { return autoHair; }
  bool DeleteHairRecord(const pel::LibrarySetPtr& set) override {
    // The id is recorded even when onDelete then refuses. Without onDelete the call reports
    // success and removes nothing.
    deletedIds.push_back(set->GetSymbolID());
    return onDelete ? onDelete(set) : true;
  }
  void OpenImageFile(const QString& path) override { opened.push_back(path); }
  std::string programFolder = "/prog";
  std::string ProgramFolder() const override { return programFolder; }
};
