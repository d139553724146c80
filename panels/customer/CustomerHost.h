#pragma once
// What the customer page asks of the program. The main frame implements it;
// tests use a recording fake.
#include "store/CustomerStore.h"

#include <QString>

class CxImage;

class ICustomerPageHost {
public:
  virtual ~ICustomerPageHost() = default;
  // Stores a changed customer (same NameID). True when it was stored.
  virtual bool StoreCustomer(CCustomerStoreNameSet& set) = 0;
  // Opens a copy of the picture in a new design window titled "客户照片", without a file name.
  virtual void OpenCustomerPicture(const CxImage& picture) = 0;
  // The picture save dialog; path and type (the start filter in, the chosen one
  // out) as the application's picture prompt. True on OK.
  virtual bool PromptForImageFileName(QString& path, int& type) = 0;
  // Opens a dropped picture file as a design document.
  virtual void OpenImageFile(const QString& path) = 0;
  // The window look: 32769 "XP" or 32770 "2003".
  virtual int SkinStyle() const { return 32770; }
  // Esc in a thumbnail list: leaves full-screen mode when the frame is in it.
  virtual void OnEscapeKey() {}
};
