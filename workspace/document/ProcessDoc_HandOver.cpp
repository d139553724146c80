// CProcessDoc: the commands that hand the design over to the hair library, the
// result bar and the customer store, and delete the selected customer.
#include "workspace/document/ProcessDoc.h"

#include "workspace/DesignHost.h"
#include "workspace/HandOverHost.h"
#include "workspace/document/DocumentView.h"

#include "framework/CmdTarget.h"
#include "framework/Prompt.h"
#include "imagekit/CxImage.h"
#include "store/StoreError.h"

#include <vector>

namespace {
constexpr const char* kAskAddToLibrary = "Do you really want to add to hair library?";
constexpr const char* kAdded = "Sucessfully added";
constexpr const char* kNotAdded = "The picture could not be added to the hair library.";
constexpr const char* kNoCustomer = "No customer has been selected";
constexpr const char* kAskDeleteCustomer =
    "The deleted customer can't be restored，do you really want to delete the selected customer?";

// This pointer is never null: it starts at the built-in host, and setHandOverHost turns null back
// into that one. The commands below can therefore use handOverHost() without a check.
CDesignHandOverHost g_builtIn;
CDesignHandOverHost* g_host = &g_builtIn;
}  // namespace

namespace pel {
CDesignHandOverHost& handOverHost() { return *g_host; }
// Only the pointer is kept, so a host passed in must outlive its use here; passing null before
// destroying it restores the built-in one.
void setHandOverHost(CDesignHandOverHost* host) { g_host = host ? host : &g_builtIn; }

// Tries the photo's own type first and falls back to PNG. The return value is the type actually
// written to out; 0 means neither worked, and out is then empty.
int EncodeHairRecordPicture(const CxImage& photo, std::vector<BYTE>& out) {
  out.clear();
  const int type = photo.GetType();
  if (type >= CXIMAGE_TYPE_BMP && type <= CXIMAGE_TYPE_PNM && type != CXIMAGE_TYPE_WBMP && type != CXIMAGE_TYPE_PGX &&
      designHost().CanWriteType(type) && photo.Encode(out, type) && !out.empty())
    return type;
  // A failed first attempt may have left bytes behind, which must not end up in front of the PNG
  // data or be returned with 0.
  out.clear();
  if (photo.IsValid() && photo.Encode(out, CXIMAGE_TYPE_PNG) && !out.empty()) return CXIMAGE_TYPE_PNG;
  out.clear();
  return 0;
}

// Runs a full trial encoding and discards the bytes, so the type named is one that was really
// writable. If even PNG fails, the result is still PNG, never 0.
int HairRecordImageType(const CxImage& photo) {
  std::vector<BYTE> probe;
  const int type = EncodeHairRecordPicture(photo, probe);
  return type ? type : CXIMAGE_TYPE_PNG;
}
}  // namespace pel

// private
void CProcessDoc::RegisterHandOverCommands() {
  const auto idle = [this](CCmdUI* ui) { ui->Enable(IsIdleWithImage()); };
  OnCommand(ID_ADD_PHOTO_TO_HAIR_LIBRARY, [this] { OnAddToHairLibrary(); }, idle);
  OnCommand(ID_CUSTOMER_ADD_PICTURE, [this] { OnAddCustomerPicture(); }, idle);
  OnCommand(ID_CUSTOMER_ADD_HISTORY, [this] { OnAddCustomerHistory(); }, idle);
  // Deleting a customer does not touch the photo, so this command needs no image, only that no
  // worker command is running.
  OnCommand(ID_CUSTOMER_DELETE, [this] { OnDeleteCustomer(); }, [this](CCmdUI* ui) { ui->Enable(!IsBusy()); });
}

// public
void CProcessDoc::OnAddToHairLibrary() {
  // The idle test comes after the question because the document's state may have changed while the
  // box was open, and m_pImage is dereferenced below.
  if (pel::MessageBox(kAskAddToLibrary, pel::MB_YESNO) != pel::IDYES || !IsIdleWithImage()) return;
  CDesignHandOverHost& host = pel::handOverHost();
  CSymbolInfo filter;
  host.GetLibraryFilter(filter);
  // Working on a copy keeps the SetType below from changing the type of the document's own photo.
  CxImage photo(*m_pImage);
  filter.ImageType = pel::HairRecordImageType(photo);
  // The stored picture is written in the type the record names.
  photo.SetType(filter.ImageType);
  CLibraryStoreNameSet set;
  CLibraryStoreSymbol record;
  record.Info = filter;
  set.PushBackRecord(record);
  if (!host.StoreHairImage(set, photo)) {
    pel::MessageBox(kNotAdded);
    return;
  }
  pel::MessageBox(kAdded);
  host.RefreshHairLibraryList();
}

// public
void CProcessDoc::OnAddCustomerPicture() {
  if (!IsIdleWithImage()) return;
  CxImage photo(*m_pImage);
  // The host gets the address of a local copy, which is gone once this handler returns.
  pel::handOverHost().AddCustomerPicture(&photo);
}

// public
void CProcessDoc::OnAddCustomerHistory() {
  if (!IsIdleWithImage()) return;
  CxImage rendered;
  CDocumentView* view = GetDocView();
  // Without a view there is no composition to render, so the bare photo is handed over instead.
  const bool ok = view ? view->RenderToImage(rendered) : rendered.Copy(*m_pImage);
  if (!ok || !rendered.IsValid()) return;
  // The composition is a new true-colour picture, whatever file the photo came
  // from: a GIF portrait's design is kept like any other.
  rendered.SetType(CXIMAGE_TYPE_UNKNOWN);
  pel::handOverHost().AddCustomerHistory(&rendered);
}

// public
void CProcessDoc::OnDeleteCustomer() {
  CDesignHandOverHost& host = pel::handOverHost();
  const pel::CustomerSetPtr customer = host.GetSelectedCustomer();
  if (!customer) {
    pel::MessageBox(kNoCustomer);
    return;
  }
  if (pel::MessageBox(kAskDeleteCustomer, pel::MB_YESNO) != pel::IDYES) return;
  try {
    customer->Delete();
  } catch (const pel::StoreError& e) {
    pel::MessageBox(e.what());
  }
  // Reached after a StoreError too, so the list is reloaded whether or not the deletion went
  // through.
  host.RefreshCustomers();
}
