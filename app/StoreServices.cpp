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
#include "workspace/HandOverHost.h"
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
// The main picture in the type its record names (pel::HairRecordImageType).
bool EncodeMain(const CxImage& image, std::vector<BYTE>& out) { return pel::EncodeHairRecordPicture(image, out) != 0; }

}  // namespace

bool CPelmontApp::StoreNewHairstyle(CLibraryStoreNameSet* set, CxImage* image, CxImage* thumb, CxImage* side,
                                    CxImage* back, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!set || !image || !m_pHairLibrary) return fail("The hair library is not open.");
  std::vector<BYTE> main, small, sideBytes, backBytes;
  if (!EncodeMain(*image, main)) return fail("The picture cannot be encoded.");
  const bool madeSmall = thumb && thumb->IsValid() ? Encode(*thumb, CXIMAGE_TYPE_JPG, small)
                                                   : pel::EncodeHairThumbnail(*image, small);
  if (!madeSmall) return fail("The thumbnail cannot be made.");
  // A side or back picture that is there but cannot be encoded stores nothing.
  if (side && side->IsValid() && !Encode(*side, CXIMAGE_TYPE_JPG, sideBytes))
    return fail("The side picture cannot be encoded.");
  if (back && back->IsValid() && !Encode(*back, CXIMAGE_TYPE_JPG, backBytes))
    return fail("The back picture cannot be encoded.");
  pel::HairstylePictures pictures;
  pictures.main = main.data();
  pictures.mainLength = static_cast<int>(main.size());
  pictures.small = small.data();
  pictures.smallLength = static_cast<int>(small.size());
  pictures.side = sideBytes.empty() ? nullptr : sideBytes.data();
  pictures.sideLength = static_cast<int>(sideBytes.size());
  pictures.back = backBytes.empty() ? nullptr : backBytes.data();
  pictures.backLength = static_cast<int>(backBytes.size());
  if (!error) return Guarded([&] { return m_pHairLibrary->StoreHairstyle(*set, pictures); });
  try {
    return m_pHairLibrary->StoreHairstyle(*set, pictures) || fail("The hairstyle has no picture or no record.");
  } catch (const pel::StoreError& e) {
    return fail(e.what());
  }
}

bool CPelmontApp::StoreHairImage(CLibraryStoreNameSet* set, CxImage* image) {
  return StoreNewHairstyle(set, image, nullptr, nullptr, nullptr);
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
