/*
 * Gives a test a customer database on disk, with a codec, scripted prompts and a page host that
 * the test controls. SetUp installs the codec and the prompts globally, then creates and attaches
 * the database and links it to the host; AddPeople fills it and Customer reads entries back. What
 * a page sends to the host is recorded there, and customers are passed on to the same database.
 * TearDown undoes the global state before the members are destroyed.
 */
#pragma once
// Fixtures for the customer panels: a customer database in a scratch folder,
// listed in the customer collection, with the image kit's JPEG codec; customers
// and pictures made by code; a recording page host.
#include "panels/customer/CustomerHost.h"

#include "framework/ScriptedPrompts.h"
#include "imagekit/CxImage.h"
#include "store/CustomerStore.h"
#include "store/DbFiles.h"
#include "store/LibraryCollection.h"
#include "store/PictureCodec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace custtest {

class KitCodec : public pel::IPictureCodec {
public:
  int GetType(const CxImage& image) const override { return image.GetType(); }
  bool EncodeJpeg(const CxImage& image, std::vector<std::uint8_t>& out) override {
    return image.Encode(out, CXIMAGE_TYPE_JPG);
  }
  // Success of the decoder alone is not enough: the image must also be valid afterwards.
  bool DecodeJpeg(const std::uint8_t* data, std::size_t size, CxImage& image) override {
    return image.Decode(data, size, CXIMAGE_TYPE_JPG) && image.IsValid();
  }
};

// w x h, 24 bits, one colour.
inline CxImage Solid(DWORD w, DWORD h, BYTE r, BYTE g, BYTE b, int type = CXIMAGE_TYPE_UNKNOWN) {
  CxImage image;
  image.Create(w, h, 24, type);
  // RGBQUAD lists blue first, hence the reversed order of the colours.
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) image.SetPixelColor(x, y, RGBQUAD{b, g, r, 0});
  return image;
}

struct Person {
  const char* name;
  const char* shortCut;
  const char* qq;
  int pictures = 0;
  int history = 0;
};

class RecordingHost : public ICustomerPageHost {
public:
  // The copy is taken before Store, so it shows the customer as the page passed it. Without a
  // store the call only records.
  bool StoreCustomer(CCustomerStoreNameSet& set) override {
    stored.push_back(set.GetCustomerInfor());
    if (store) store->Store(set);
    return true;
  }
  void OpenCustomerPicture(const CxImage& picture) override { opened.push_back(picture); }
  bool PromptForImageFileName(QString& path, int& type) override {
    // An empty savePath plays the user cancelling the file dialog; path and type stay as they
    // were.
    if (savePath.isEmpty()) return false;
    path = savePath;
    type = saveType;
    return true;
  }
  void OpenImageFile(const QString& path) override { dropped.push_back(path); }

  CCustomerStore* store = nullptr;
  std::vector<CustomerInfor> stored;
  std::vector<CxImage> opened;
  std::vector<QString> dropped;
  QString savePath;
  int saveType = CXIMAGE_TYPE_BMP;
};

// A customer database with the given people (NameIDs 1, 2, ... in order).
class CustomerStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    pel::setPictureCodec(&codec);
    pel::setPrompts(&prompts);
    const std::string base = dir.filePath(QStringLiteral("Customer")).toStdString();
    ASSERT_TRUE(pel::CreateEmptyCustomerDb(base + ".mdb"));
    auto db = std::make_unique<CCustomerStoreDB>();
    ASSERT_TRUE(db->Attach(base));
    // The collection takes ownership; store is a borrowed pointer, good until TearDown clears the
    // collection.
    store = static_cast<CCustomerStoreDB*>(CCustomerLibCollection::Add(std::move(db)));
    host.store = store;
  }
  void TearDown() override {
    CCustomerLibCollection::Clear();
    pel::setPrompts(nullptr);
    pel::setPictureCodec(nullptr);
  }
  // Adds the people; picture i of a customer is a solid picture whose red is 10 * (i + 1).
  void AddPeople(const std::vector<Person>& people) {
    for (const Person& p : people) {
      CCustomerStoreNameSet set(store);
      set.GetCustomerInfor().Name = p.name;
      set.GetCustomerInfor().ShortCut = p.shortCut;
      set.GetCustomerInfor().QQ = p.qq;
      store->Store(set);
      // Pictures are added to the entry in the store's snapshot, not to the local set, and the
      // NameID is read only after Store.
      const auto stored = store->GetSnapshot()->at(set.GetNameID());
      for (int i = 0; i < p.pictures; ++i)
        ASSERT_TRUE(stored->AddCustomerImage(Solid(40, 60, BYTE(10 * (i + 1)), 100, 100)));
      // History pictures are wide, 90 x 30, with green in steps of 10, so they cannot be mistaken
      // for the 40 x 60 customer pictures.
      for (int i = 0; i < p.history; ++i)
        ASSERT_TRUE(stored->AddHistoryImage(Solid(90, 30, 200, BYTE(10 * (i + 1)), 50)));
    }
  }
  pel::CustomerSetPtr Customer(int nameId) const { return store->GetSnapshot()->at(nameId); }

  QTemporaryDir dir;
  KitCodec codec;
  pel::ScriptedPrompts prompts;
  CCustomerStoreDB* store = nullptr;
  RecordingHost host;
};

}  // namespace custtest
