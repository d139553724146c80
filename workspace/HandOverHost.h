#pragma once
// Where the design document hands its design over: the hair library, the
// customer store and the customer page. The program installs its own host (the
// main frame's side); without one nothing is stored and no customer is
// selected.
#include "store/CustomerStore.h"
#include "store/SymbolInfo.h"
#include "base/WinTypes.h"

#include <vector>

class CxImage;

class CDesignHandOverHost {
public:
  virtual ~CDesignHandOverHost() = default;

  // The hair-library filter form's current values (a new hairstyle is filed
  // under them); false when there is no form.
  virtual bool GetLibraryFilter(CSymbolInfo& info) {
    (void)info;
    return false;
  }
  // Stores a new hairstyle with image as its main picture; true when stored.
  virtual bool StoreHairImage(CLibraryStoreNameSet& set, CxImage& image) {
    (void)set;
    (void)image;
    return false;
  }
  virtual void RefreshHairLibraryList() {}
  // The picture goes to the selected customer's pictures / picture history
  // (the frame's checks and messages).
  virtual void AddCustomerPicture(CxImage* image) { (void)image; }
  virtual void AddCustomerHistory(CxImage* image) { (void)image; }
  // The customer selected in the customer page, or null.
  virtual pel::CustomerSetPtr GetSelectedCustomer() { return nullptr; }
  // The customer page shows the store as it now is.
  virtual void RefreshCustomers() {}
};

namespace pel {
// The host in use; never null.
CDesignHandOverHost& handOverHost();
// Installs a host (not owned); null restores the built-in one.
void setHandOverHost(CDesignHandOverHost* host);

// The image type a new hairstyle made of photo is stored and recorded with:
// the photo's own type when it is 1..14, the design host can write it, the
// type keeps the photo's colours (not the 1-bit WBMP nor the grey PGX) and the
// photo encodes in it; PNG (4) otherwise.
int HairRecordImageType(const CxImage& photo);
// Encodes photo into out in that type; returns the type written, 0 when not
// even PNG can be written (out is then empty).
int EncodeHairRecordPicture(const CxImage& photo, std::vector<BYTE>& out);
}  // namespace pel
