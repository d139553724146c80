// The application's services over the two stores: opening them at start-up and
// the calls that other windows use to store hairstyle and customer pictures.
#include "app/PelmontApp.h"

#include "app/AppConfig.h"
#include "imagekit/CxImage.h"
#include "panels/hairlib/HairLibWnd.h"
#include "app/HairLibraryPage.h"
#include "app/LibraryImport.h"
#include "store/CustomerStore.h"
#include "store/LibraryCollection.h"
#include "store/LibraryStore.h"
#include "store/PictureCodec.h"
#include "framework/Prompt.h"
#include "store/StoreError.h"

#include <memory>
#include <vector>

namespace {

// The stores reach JPEG through this seam; here it is the image kit's codec.
class KitPictureCodec : public pel::IPictureCodec {
public:
  int GetType(const CxImage& image) const override { return image.GetType(); }
  bool EncodeJpeg(const CxImage& image, std::vector<std::uint8_t>& out) override {
    CxImage copy;
    if (!copy.Copy(image)) return false;
    copy.SetJpegQuality(static_cast<BYTE>(theApp.m_nJpegQuality));
    return copy.Encode(out, CXIMAGE_TYPE_JPG);
  }
  bool DecodeJpeg(const std::uint8_t* data, std::size_t size, CxImage& image) override {
    return image.Decode(data, size, CXIMAGE_TYPE_JPG) && image.IsValid();
  }
};

KitPictureCodec g_kitCodec;

bool Encode(const CxImage& image, int type, std::vector<BYTE>& out) {
  return image.IsValid() && image.Encode(out, type) && !out.empty();
}

// Runs one store operation; a database failure is shown and counts as "not stored".
template <class Fn>
bool Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const pel::StoreError& e) {
    pel::MessageBox(e.what());
    return false;
  }
}

}  // namespace

void CPelmontApp::OpenStores(pel::DbKind kind) {
  pel::setPictureCodec(&g_kitCodec);
  // The stores report their own failures and stay in place, empty, when their file cannot be opened.
  const std::string dir = g_appConfig.GetHairLibDir().toStdString();
  if (kind == pel::DbKind::HairLibrary) {
    auto db = std::make_unique<CLibraryDb>();
    db->Attach(dir + "/internal");
    m_pHairLibrary = static_cast<CLibraryDb*>(CLibraryCollection::Add(std::move(db)));
  } else {
    auto db = std::make_unique<CCustomerStoreDB>();
    db->Attach(dir + "/Customer");
    m_pCustomerLibrary = static_cast<CCustomerStoreDB*>(CCustomerLibCollection::Add(std::move(db)));
  }
}

namespace {
// The main picture in its own type; a type the kit cannot write (or none) is stored as PNG.
bool EncodeMain(const CxImage& image, std::vector<BYTE>& out) {
  int type = image.GetType();
  if (type < CXIMAGE_TYPE_BMP || type > CXIMAGE_TYPE_PNM || type == CXIMAGE_TYPE_WMF) type = CXIMAGE_TYPE_PNG;
  return Encode(image, type, out) || (type != CXIMAGE_TYPE_PNG && Encode(image, CXIMAGE_TYPE_PNG, out));
}

// Stores the main and small pictures of a hairstyle in one store operation,
// so a hairstyle never lands without its thumbnail.
bool StoreMainAndSmall(CLibraryDb& db, CLibraryStoreNameSet& set, const std::vector<BYTE>& main,
                       const std::vector<BYTE>& small, const std::vector<BYTE>& side = {},
                       const std::vector<BYTE>& back = {}) {
  pel::HairstylePictures pictures;
  pictures.main = main.data();
  pictures.mainLength = static_cast<int>(main.size());
  pictures.small = small.data();
  pictures.smallLength = static_cast<int>(small.size());
  pictures.side = side.empty() ? nullptr : side.data();
  pictures.sideLength = static_cast<int>(side.size());
  pictures.back = back.empty() ? nullptr : back.data();
  pictures.backLength = static_cast<int>(back.size());
  return Guarded([&] { return db.StoreHairstyle(set, pictures); });
}
}  // namespace

bool CPelmontApp::StoreHairImageWithSideAndBack(CLibraryStoreNameSet* set, CxImage* image, CxImage* side,
                                                CxImage* back) {
  if (!set || !image || !m_pHairLibrary) return false;
  std::vector<BYTE> main, small, sideBytes, backBytes;
  if (!EncodeMain(*image, main) || !pel::EncodeHairThumbnail(*image, small)) return false;
  // A side or back picture that is there but cannot be encoded stores nothing.
  if (side && side->IsValid() && !Encode(*side, CXIMAGE_TYPE_JPG, sideBytes)) return false;
  if (back && back->IsValid() && !Encode(*back, CXIMAGE_TYPE_JPG, backBytes)) return false;
  return StoreMainAndSmall(*m_pHairLibrary, *set, main, small, sideBytes, backBytes);
}

bool CPelmontApp::StoreHairImage(CLibraryStoreNameSet* set, CxImage* image) {
  if (!set || !image || !m_pHairLibrary) return false;
  std::vector<BYTE> main, small;
  if (!EncodeMain(*image, main) || !pel::EncodeHairThumbnail(*image, small)) return false;
  return StoreMainAndSmall(*m_pHairLibrary, *set, main, small);
}

bool CPelmontApp::StoreHairImageWithThumb(CLibraryStoreNameSet* set, CxImage* image, CxImage* thumb) {
  if (!set || !image || !thumb || !m_pHairLibrary) return false;
  std::vector<BYTE> main, small;
  if (!EncodeMain(*image, main) || !Encode(*thumb, CXIMAGE_TYPE_JPG, small)) return false;
  return StoreMainAndSmall(*m_pHairLibrary, *set, main, small);
}

bool CPelmontApp::StoreHairSideImage(CLibraryStoreNameSet* set, CxImage* image) {
  return Guarded([&]() -> bool {
    std::vector<BYTE> bytes;
    if (!set || !image || !m_pHairLibrary || !Encode(*image, CXIMAGE_TYPE_JPG, bytes)) return false;
    return m_pHairLibrary->StoreLeft(*set, bytes.data(), static_cast<int>(bytes.size()));
  });
}

bool CPelmontApp::StoreHairBackImage(CLibraryStoreNameSet* set, CxImage* image) {
  return Guarded([&]() -> bool {
    std::vector<BYTE> bytes;
    if (!set || !image || !m_pHairLibrary || !Encode(*image, CXIMAGE_TYPE_JPG, bytes)) return false;
    return m_pHairLibrary->StoreBack(*set, bytes.data(), static_cast<int>(bytes.size()));
  });
}

bool CPelmontApp::DeleteHairRecord(const CLibraryStoreNameSet* set) {
  if (!set || !m_pHairLibrary) return false;
  const bool deleted = Guarded([&] {
    m_pHairLibrary->DeleteSymbol(*set);
    return true;
  });
  // The list shows the library as it now is (the hair-library page's RefreshHairList).
  if (CHairLibWnd* page = GetHairLibraryPage()) page->RefreshHairList();
  return deleted;
}

int CPelmontApp::AddCustomerImage(CCustomerStoreNameSet* set, CxImage* image) {
  return set && image && set->AddCustomerImage(*image) ? 1 : 0;
}

int CPelmontApp::AddHistoryImage(CCustomerStoreNameSet* set, CxImage* image) {
  return set && image && set->AddHistoryImage(*image) ? 1 : 0;
}

void CPelmontApp::StoreCustomer(CCustomerStoreNameSet* set) {
  if (!set || !m_pCustomerLibrary) return;
  Guarded([&] {
    m_pCustomerLibrary->Store(*set);
    return true;
  });
}
