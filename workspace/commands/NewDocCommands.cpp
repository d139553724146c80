// CProcessDoc: the commands that make new pictures in new design windows.
// The photo is not changed. Other documents are read only through a copy
// taken under their lock, and only while no command of theirs runs.
#include "workspace/commands/NewDocCommands.h"

#include <map>
#include <mutex>

#include "framework/DocTemplate.h"
#include "framework/Prompt.h"
#include "framework/View.h"
#include "framework/ChildFrame.h"
#include "workspace/DesignHost.h"
#include "workspace/dialogs/ImageDialogs.h"
#include "workspace/dialogs/NewDocDialogs.h"
#include "workspace/document/ProcessDoc.h"
#include "framework/WaitCursor.h"

namespace newdoc {

const char* const kSourceBusy = "The picture of \"%s\" is in use by a command. Try again when it has finished.";

// The number of formats here also decides how many pictures SplitByCommand makes, so a split id
// added to one switch needs its case in the other, with the same count and order.
std::vector<const char*> SplitTitles(UINT id) {
  switch (id) {
    case ID_SPLIT_RGB: return {"Red Channel %d from %s", "Green Channel %d from %s", "Blue Channel %d from %s"};
    case ID_SPLIT_YUV: return {"Y Channel %d from %s", "U Channel %d from %s", "V Channel %d from %s"};
    case ID_SPLIT_HSL: return {"Hue Channel %d from %s", "Saturation Channel %d from %s", "Lightness Channel %d from %s"};
    case ID_SPLIT_YIQ: return {"Y Channel %d from %s", "I Channel %d from %s", "Q Channel %d from %s"};
    case ID_SPLIT_XYZ: return {"X Channel %d from %s", "Y Channel %d from %s", "Z Channel %d from %s"};
    case ID_SPLIT_CMYK:
      return {"C Channel %d from %s", "M Channel %d from %s", "Y Channel %d from %s", "K Channel %d from %s"};
    case ID_ALPHA_SPLIT: return {"Alpha Channel %d from %s"};
    default: return {};
  }
}

bool SplitByCommand(const CxImage& photo, UINT id, std::vector<CxImage>& parts) {
  // Sized from the titles, so the indices used below exist: ID_SPLIT_CMYK gets four entries and
  // may use parts[3]. An unknown id gets none, falls to the default case and returns false.
  parts.assign(SplitTitles(id).size(), CxImage());
  bool ok = false;
  switch (id) {
    case ID_SPLIT_RGB: ok = photo.SplitRGB(&parts[0], &parts[1], &parts[2]); break;
    case ID_SPLIT_YUV: ok = photo.SplitYUV(&parts[0], &parts[1], &parts[2]); break;
    case ID_SPLIT_HSL: ok = photo.SplitHSL(&parts[0], &parts[1], &parts[2]); break;
    case ID_SPLIT_YIQ: ok = photo.SplitYIQ(&parts[0], &parts[1], &parts[2]); break;
    case ID_SPLIT_XYZ: ok = photo.SplitXYZ(&parts[0], &parts[1], &parts[2]); break;
    case ID_SPLIT_CMYK: ok = photo.SplitCMYK(&parts[0], &parts[1], &parts[2], &parts[3]); break;
    case ID_ALPHA_SPLIT: ok = photo.AlphaSplit(parts[0]); break;
    default: break;
  }
  if (!ok) parts.clear();
  return ok;
}

bool ChannelBySelector(const CxImage& source, int selector, CxImage& out) {
  switch (selector) {
    // Selector 0 copies the pixels alone and turns that copy grey, so the source stays as it is.
    // Selectors 1 to 3 pass null for the two channels that are not wanted.
    case 0: return out.Copy(source, true, false, false) && out.GrayScale();
    case 1: return source.SplitRGB(&out, nullptr, nullptr);
    case 2: return source.SplitRGB(nullptr, &out, nullptr);
    case 3: return source.SplitRGB(nullptr, nullptr, &out);
    default: return false;
  }
}

bool JpegRoundTrip(const CxImage& photo, long quality, int format, CxImage& out, size_t& size, std::string& error) {
  // All the changes below go to this copy, so the photo keeps its depth, transparent index and
  // quality setting.
  CxImage copy(photo);
  if (!copy.IsGrayScale() && !copy.IncreaseBpp(24)) {
    error = copy.GetLastError();
    return false;
  }
  copy.SetTransIndex(-1);
  // The clamp comes before the cast because a BYTE would wrap: 300 would turn into 44, while here
  // it becomes 255.
  copy.SetJpegQuality(BYTE(std::clamp(quality, 0L, 255L)));
  const int type = format == 1 ? CXIMAGE_TYPE_JPC : CXIMAGE_TYPE_JPG;
  std::vector<BYTE> data;
  CxImage decoded;
  if (!copy.Encode(data, type)) {
    error = copy.GetLastError();
    return false;
  }
  if (!decoded.Decode(data.data(), data.size(), type)) {
    error = decoded.GetLastError();
    return false;
  }
  size = data.size();
  // out receives the picture only after both steps have worked; on a failure out and size are left
  // as the caller passed them.
  out.Swap(decoded);
  return true;
}

std::vector<CProcessDoc*> ReadableDocuments(const CMultiDocTemplate* tmpl) {
  std::vector<CProcessDoc*> docs;
  if (!tmpl) return docs;
  for (CDocument* d : tmpl->GetDocuments()) {
    auto* doc = dynamic_cast<CProcessDoc*>(d);
    // IsBusy is asked before the picture is touched, because a running command owns the photo. The
    // result is a snapshot: a listed document may close or become busy while a dialog is open, so
    // SourceCopies checks again.
    if (doc && !doc->IsBusy() && doc->GetImage() && doc->GetImage()->IsValid()) docs.push_back(doc);
  }
  return docs;
}

bool IsOpen(const CMultiDocTemplate* tmpl, const CProcessDoc* doc) {
  if (!tmpl || !doc) return false;
  const auto& docs = tmpl->GetDocuments();
  // The search compares addresses and calls nothing on doc, so it also serves for a pointer whose
  // document may have closed in the meantime.
  return std::find(docs.begin(), docs.end(), static_cast<const CDocument*>(doc)) != docs.end();
}

// Opens the document hidden, hands it the picture, then names and shows it. A null or invalid
// picture is refused before any window is made.
CProcessDoc* OpenNewDocument(CMultiDocTemplate* tmpl, std::unique_ptr<CxImage> picture, const QString& title) {
  if (!tmpl || !picture || !picture->IsValid()) return nullptr;
  // The window shows once it has its picture and its title.
  auto* doc = dynamic_cast<CProcessDoc*>(tmpl->OpenDocumentFile(QString(), false));
  if (!doc) return nullptr;
  if (!doc->SetImage(std::move(picture))) {
    // Closes the document that was opened hidden, so that a refused picture leaves no empty one in
    // the template's list.
    doc->OnCloseDocument();
    return nullptr;
  }
  doc->MarkUnsaved();
  doc->SetTitle(title);
  doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
  // The document was opened hidden, so this brings its window up. When several are opened in a
  // row, the last one ends up active.
  for (CView* view : doc->GetViews())
    if (CMDIChildWnd* frame = view->GetParentFrame()) frame->ActivateFrame();
  return doc;
}

}  // namespace newdoc

namespace {

// The design template that new pictures open with: the application's, else
// (tools and tests without one) the document's own.
CMultiDocTemplate* DesignTemplate(const CProcessDoc& doc) {
  CMultiDocTemplate* tmpl = pel::designHost().GetProcessTemplate();
  return tmpl ? tmpl : doc.GetDocTemplate();
}

// The number of the next new picture. Copy and Combine use the counter and
// then count on; every other command counts on first and uses the new value.
int TakeNumber(bool useThenCount) {
  // A reference to the host's own counter, so the change is seen by every document. With the
  // counter at 4, a copy is numbered 4 and leaves 5; a split after it counts on to 6 and leaves 6.
  int& counter = pel::designHost().NewImageCounter();
  return useThenCount ? counter++ : ++counter;
}

QString Title(const char* format, int number, const QString& source) {
  // The format must take the number first and the source's title second. asprintf reads %s as
  // UTF-8, hence the conversion; the temporary bytes live until the call returns.
  return QString::asprintf(format, number, source.toUtf8().constData());
}

// Copies of the photos of the chosen documents, each taken once under its
// lock. A document that was closed or started a command since the list was
// made is reported and stops the command.
class SourceCopies {
public:
  // Keeps a reference to the document list, not a copy. The commands pass their dialog's m_docs,
  // so the dialog must outlive this object.
  SourceCopies(const CMultiDocTemplate* tmpl, const std::vector<CProcessDoc*>& docs) : m_tmpl(tmpl), m_docs(docs) {}
  // The photo of docs[index]; null (after the message) when it cannot be read.
  const CxImage* Get(int index) {
    if (index < 0 || size_t(index) >= m_docs.size()) return nullptr;
    auto found = m_copies.find(index);
    // A document chosen for several channels is copied once, so all of them see the same state of
    // the photo.
    if (found != m_copies.end()) return &found->second;
    CProcessDoc* doc = m_docs[size_t(index)];
    CxImage copy;
    // Must come before any call on doc: the document may have closed while the dialog was open,
    // and the pointer would then lead nowhere.
    if (!newdoc::IsOpen(m_tmpl, doc)) return nullptr;
    if (!doc->CopyImageIfIdle(copy)) {
      pel::MessageBox(QString::asprintf(newdoc::kSourceBusy, doc->GetTitle().toUtf8().constData()).toStdString(),
                      pel::MB_OK | pel::MB_ICONWARNING);
      return nullptr;
    }
    // The returned pointer stays valid while this object lives, because a std::map does not move
    // its entries when others are added. FFT and Mix hold one copy while they ask for the second.
    return &(m_copies[index] = std::move(copy));
  }

private:
  const CMultiDocTemplate* m_tmpl;
  const std::vector<CProcessDoc*>& m_docs;
  std::map<int, CxImage> m_copies;
};

// Returns void, so a command handler can report and leave in one statement, "return
// ShowKitError(...)".
void ShowKitError(const std::string& text) { pel::MessageBox(text, pel::MB_OK | pel::MB_ICONWARNING); }

}  // namespace

void CProcessDoc::RegisterNewDocCommands() {
  const auto idle = [this](CCmdUI* ui) { ui->Enable(IsIdleWithImage()); };

  OnCommand(ID_WINDOW_COPY, [this] {
    auto copy = std::make_unique<CxImage>();
    // The enabling rule below only governs the user interface, so the handler tests for itself.
    // The number is taken after the copy has succeeded, and a failed copy uses none up.
    if (!IsIdleWithImage() || !CopyImageIfIdle(*copy)) return;
    const int n = TakeNumber(true);
    newdoc::OpenNewDocument(DesignTemplate(*this), std::move(copy), Title("Copy %d of %s", n, GetTitle()));
    UpdateStatusBar();
  }, idle);

  const auto split = [this](UINT id) {
    if (!IsIdleWithImage()) return;
    std::vector<CxImage> parts;
    bool ok;
    {
      // The lock covers only the reading of the photo; it is released before messages are shown
      // and windows opened.
      std::lock_guard<std::mutex> hold(m_csImage);
      ok = newdoc::SplitByCommand(*m_pImage, id, parts);
    }
    if (!ok) {
      ShowKitError(m_pImage->GetLastError());
      return;
    }
    // One number for all the parts of one split.
    const int n = TakeNumber(false);
    const std::vector<const char*> titles = newdoc::SplitTitles(id);
    // With the counter at 4, an RGB split opens "Red Channel 5 from ...", then green and blue with
    // the same 5. Each part is moved into its window, so parts holds nothing useful afterwards.
    for (size_t k = 0; k < parts.size(); ++k)
      newdoc::OpenNewDocument(DesignTemplate(*this), std::make_unique<CxImage>(std::move(parts[k])),
                              Title(titles[k], n, GetTitle()));
    UpdateStatusBar();
  };
  for (UINT id : {ID_SPLIT_RGB, ID_SPLIT_YUV, ID_SPLIT_HSL, ID_SPLIT_YIQ, ID_SPLIT_XYZ, ID_SPLIT_CMYK})
    OnCommand(id, [split, id] { split(id); }, idle);
  OnCommand(ID_ALPHA_SPLIT, [split] { split(ID_ALPHA_SPLIT); },
            [this](CCmdUI* ui) { ui->Enable(IsIdleWithImage() && m_pImage->AlphaIsValid()); });

  OnCommand(ID_IMAGE_COMBINE, [this] {
    if (!IsIdleWithImage()) return;
    CMultiDocTemplate* tmpl = DesignTemplate(*this);
    DlgCombine dlg(newdoc::ReadableDocuments(tmpl));
    if (!ExecParameterDialog(dlg)) return;
    WaitCursor wait;
    // The chosen indices refer to dlg.m_docs, the list the dialog was given, and not to the
    // template's present list.
    SourceCopies sources(tmpl, dlg.m_docs);
    CxImage channels[4];
    for (int k = 0; k < 4; ++k) {
      // Only the fourth channel is optional. A negative index for one of the first three makes Get
      // return null, which ends the command.
      if (k == 3 && dlg.m_source[k] < 0) break;  // no alpha source
      const CxImage* photo = sources.Get(dlg.m_source[k]);
      if (!photo) return;
      if (!newdoc::ChannelBySelector(*photo, dlg.m_selector[k], channels[k])) return ShowKitError(channels[k].GetLastError());
    }
    auto result = std::make_unique<CxImage>();
    // The validity of channels[3] tells whether the loop read an alpha source; without one,
    // Combine gets null for it.
    if (!result->Combine(&channels[0], &channels[1], &channels[2], channels[3].IsValid() ? &channels[3] : nullptr,
                         dlg.m_colourSpace))
      return ShowKitError(result->GetLastError());
    const int n = TakeNumber(true);
    newdoc::OpenNewDocument(tmpl, std::move(result), QString::asprintf("NewImage%d", n));
    UpdateStatusBar();
  }, idle);

  OnCommand(ID_IMAGE_FFT, [this] {
    if (!IsIdleWithImage()) return;
    CMultiDocTemplate* tmpl = DesignTemplate(*this);
    DlgFFT dlg(newdoc::ReadableDocuments(tmpl));
    if (!ExecParameterDialog(dlg)) return;
    WaitCursor wait;
    SourceCopies sources(tmpl, dlg.m_docs);
    auto re = std::make_unique<CxImage>(), im = std::make_unique<CxImage>();
    // Pixels only; a missing source is a grey picture of zeros of the other's size.
    const CxImage* real = dlg.m_real >= 0 ? sources.Get(dlg.m_real) : nullptr;
    const CxImage* imag = dlg.m_imag >= 0 ? sources.Get(dlg.m_imag) : nullptr;
    // Tells "no source chosen", a negative index that is allowed for one part, from "chosen but
    // not readable", which ends the command.
    if ((dlg.m_real >= 0 && !real) || (dlg.m_imag >= 0 && !imag)) return;
    // Copied once more because FFT2 writes its results over its inputs, and both parts may come
    // from the same entry in sources.
    if (real) re->Copy(*real, true, false, false);
    if (imag) im->Copy(*imag, true, false, false);
    CxImage& missing = real ? *im : *re;
    const CxImage& present = real ? *re : *im;
    if (!real || !imag) missing.Create(present.GetWidth(), present.GetHeight(), 8);
    if (!re->FFT2(re.get(), im.get(), re.get(), im.get(), dlg.m_direction, dlg.m_force, dlg.m_magnitude))
      return ShowKitError(re->GetLastError());
    const int n = TakeNumber(false);
    // The imaginary or phase window is opened first, so the real or magnitude window is activated
    // last and ends up in front.
    newdoc::OpenNewDocument(tmpl, std::move(im), QString::asprintf(dlg.m_magnitude ? "FFT Phase %d" : "FFT Imag %d", n));
    newdoc::OpenNewDocument(tmpl, std::move(re),
                            QString::asprintf(dlg.m_magnitude ? "FFT Magnitude %d" : "FFT Real %d", n));
    UpdateStatusBar();
  }, idle);

  OnCommand(ID_IMAGE_MIX, [this] {
    if (!IsIdleWithImage()) return;
    CMultiDocTemplate* tmpl = DesignTemplate(*this);
    DlgMix dlg(newdoc::ReadableDocuments(tmpl));
    if (!ExecParameterDialog(dlg) || dlg.m_src < 0 || dlg.m_dst < 0) return;
    WaitCursor wait;
    SourceCopies sources(tmpl, dlg.m_docs);
    const CxImage* src = sources.Get(dlg.m_src);
    // The second photo is not asked for when the first failed, so the user sees at most one
    // message.
    const CxImage* dst = src ? sources.Get(dlg.m_dst) : nullptr;
    if (!dst) return;
    // Starts as a copy of the destination photo, and Mix works src into it; neither source
    // document changes.
    auto result = std::make_unique<CxImage>(*dst);
    if (!result->Mix(*src, dlg.m_op, dlg.m_x, dlg.m_y, dlg.m_alpha)) return ShowKitError(result->GetLastError());
    const int n = TakeNumber(false);
    newdoc::OpenNewDocument(tmpl, std::move(result), QString::asprintf("Mix %d", n));
    UpdateStatusBar();
  }, idle);

  OnCommand(ID_IMAGE_JPEG, [this] {
    if (!IsIdleWithImage()) return;
    DlgJpeg dlg;
    if (!ExecParameterDialog(dlg)) return;
    WaitCursor wait;
    const int n = TakeNumber(false);
    auto result = std::make_unique<CxImage>();
    size_t size = 0;
    std::string error;
    bool ok;
    {
      // Held for the whole encode and decode, since JpegRoundTrip reads the photo; the new window
      // is opened after the release.
      std::lock_guard<std::mutex> hold(m_csImage);
      ok = newdoc::JpegRoundTrip(*m_pImage, dlg.m_quality, dlg.m_format, *result, size, error);
    }
    if (!ok) return ShowKitError(error);
    newdoc::OpenNewDocument(DesignTemplate(*this), std::move(result),
                            QString::asprintf("Jpeg compr. %d, q = %d, size = %d", n, int(dlg.m_quality), int(size)));
    UpdateStatusBar();
  }, idle);
}
