// The design document: zoom ladder, open (frames, errors, zoom fit), Save As
// (names, every writable type, failures), segmentation and paging.
#include "workspace/DesignHost.h"
#include "framework/ScriptedPrompts.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/dialogs/ImageDialogs.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

using namespace wstest;

namespace {

// These tests drive CProcessDoc through a DesignTemplate, which either opens a picture file or
// wraps a picture made in memory, and then check the document's state, the files on disk and the
// prompts it raised. Scripted prompts stand in for the user: a test queues its answers before the
// call that asks, and afterwards reads what was asked from the records. Records pile up until they
// are cleared, so a test with several stages clears them between stages. Commands mostly go in
// through OnCmdMsg, as they would from a menu, while paging takes its neighbours from a fake
// folder browser.
class ProcessDocTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The prompt service is a global pointer to a member of this fixture, so TearDown has to reset
    // it before the fixture is destroyed.
    pel::setPrompts(&prompts);
  }
  void TearDown() override { pel::setPrompts(nullptr); }

  QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // The path comes back even when saving fails. A function that returns a value cannot use ASSERT,
  // so the failure is recorded here and the test goes on.
  QString WritePicture(const char* name, const CxImage& image, int type) const {
    const QString path = Path(name);
    EXPECT_TRUE(image.Save(path.toStdString(), type)) << image.GetLastError();
    return path;
  }
  // Keeps only the message boxes. File dialogs are recorded under other kinds, such as "save", and
  // do not count in the sizes the tests compare.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& r : prompts.records())
      if (r.kind == "message") out.push_back(r.text);
    return out;
  }

  // Members are destroyed in reverse order, so the template goes first, while the prompts object
  // and the folder still exist.
  QTemporaryDir dir;
  pel::ScriptedPrompts prompts;
  DesignTemplate design;
};

// ------------------------------------------------------------------ zoom

struct ZoomStep {
  float from;
  bool in;        // zoom in or out
  float to;       // exact float result
  // Zooming in pads whole percents to four characters ("  75 %", "1680 %"); zooming out shows one
  // decimal without padding ("75.0 %").
  const char* pane;
};

TEST(ZoomLadder, StepsGiveExactFloatsAndPaneTexts) {
  const ZoomStep steps[] = {
      {0.5f, true, 0.75f, "  75 %"},   {0.75f, true, 1.0f, " 100 %"},   {1.0f, true, 1.5f, " 150 %"},
      {1.5f, true, 2.0f, " 200 %"},    {2.0f, true, 2.4f, " 240 %"},    {2.4f, true, 2.88f, " 288 %"},
      {2.88f, true, 3.456f, " 346 %"}, {14.0f, true, 16.8f, "1680 %"},  {2.0f, false, 1.5f, "150.0 %"},
      {1.5f, false, 1.0f, "100.0 %"},  {1.0f, false, 0.75f, "75.0 %"},  {0.75f, false, 0.5f, "50.0 %"},
      {0.5f, false, 0.5f * 0.8333333f, "41.7 %"},
  };
  for (const ZoomStep& s : steps) {
    SCOPED_TRACE(::testing::Message() << (s.in ? "in from " : "out from ") << s.from);
    const float z = s.in ? CProcessDoc::NextZoomIn(s.from) : CProcessDoc::NextZoomOut(s.from);
    // This comparison allows a few units in the last place, which the multiplied steps need; the
    // test of the named rungs below compares with plain equality.
    EXPECT_FLOAT_EQ(z, s.to);
    const QString pane = s.in ? CProcessDoc::ZoomInPaneText(z) : CProcessDoc::ZoomOutPaneText(z);
    EXPECT_EQ(pane.toStdString(), s.pane);
  }
}

// The named rungs are hit exactly, so a round trip in and out lands on them again.
TEST(ZoomLadder, NamedRungsAreExactBothWays) {
  // The zoom is carried from step to step, so a rung that was slightly off would also spoil the
  // steps after it.
  float z = 0.5f;
  for (float rung : {0.75f, 1.0f, 1.5f, 2.0f}) {
    z = CProcessDoc::NextZoomIn(z);
    EXPECT_EQ(z, rung);
  }
  // Starts from the 2.0 that the loop above ended on.
  for (float rung : {1.5f, 1.0f, 0.75f, 0.5f}) {
    z = CProcessDoc::NextZoomOut(z);
    EXPECT_EQ(z, rung);
  }
  // From 14 one step reaches 16.8 and zoom in is then refused.
  z = CProcessDoc::NextZoomIn(14.0f);
  EXPECT_FLOAT_EQ(z, 16.8f);
  EXPECT_FALSE(CProcessDoc::CanZoomIn(z));
}

// The way down is 0.75, 0.5, then repeated multiplication: 0.41667, 0.34722, 0.28935, 0.24113,
// 0.20094, 0.16745, 0.13954, 0.11628. The last step is still allowed from 0.13954 and may land
// below the limit, because the check looks at the zoom before the step.
TEST(ZoomLadder, ZoomOutFromOnePassesThe0_13954StepAndStopsAt0_11628) {
  float z = 1.0f;
  std::vector<float> seen;
  // Only CanZoomOut ends this loop, so a ladder without a lower limit would show up as a hang.
  while (CProcessDoc::CanZoomOut(z)) {
    z = CProcessDoc::NextZoomOut(z);
    seen.push_back(z);
  }
  // The index size() - 2 is unsigned and would wrap around if fewer than two steps had been taken.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_NEAR(seen[seen.size() - 2], 0.13954f, 0.00001f);
  EXPECT_TRUE(CProcessDoc::CanZoomOut(seen[seen.size() - 2]));
  EXPECT_NEAR(z, 0.11628f, 0.00001f);
  EXPECT_FALSE(CProcessDoc::CanZoomOut(z));
}

TEST(ZoomLadder, FitZoomOfOpenedPhotos) {
  // The arguments are the area's width and height, then the picture's. At 0.129375 a 4000 x 3000
  // photo is drawn 517.5 x 388.1, which leaves a margin inside 576 x 590.
  EXPECT_FLOAT_EQ(CProcessDoc::FitZoom(576, 590, 4000, 3000), 0.129375f);
  // A small picture is enlarged: 300 x 400 becomes 393.3 x 524.4.
  EXPECT_FLOAT_EQ(CProcessDoc::FitZoom(576, 590, 300, 400), 1.311f);
  // A picture with a zero side gives zoom 0 instead of a division by zero.
  EXPECT_EQ(CProcessDoc::FitZoom(576, 590, 0, 400), 0.0f);
}

// The enabled and checked states of the zoom commands follow the zoom and the stretch flag.
TEST_F(ProcessDocTest, ZoomCommandStatesTable) {
  CProcessDoc* doc = design.NewWith(Gradient(8, 6));
  ASSERT_NE(doc, nullptr);
  struct Row {
    float zoom;
    bool stretch;
    bool in, out, normal;
  };
  // Both limits are exclusive: exactly 16.0 already disables zoom in and exactly 0.125 disables
  // zoom out. Normal size is disabled only at 1.0 among the unstretched rows, and stretching
  // disables all three commands at any zoom listed.
  const Row rows[] = {
      {1.0f, false, true, true, false},       {14.0f, false, true, true, true},
      {16.8f, false, false, true, true},      {16.0f, false, false, true, true},
      {0.13954f, false, true, true, true},    {0.125f, false, true, false, true},
      {0.11628f, false, true, false, true},   {1.0f, true, false, false, false},
      {2.0f, true, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "zoom " << r.zoom << (r.stretch ? " stretched" : ""));
    doc->SetZoom(r.zoom);
    // The stretch command toggles and one document serves all the rows, so it is sent only when
    // the state differs; sending it for every row would switch stretching off again in the last
    // one.
    if (doc->IsStretch() != r.stretch) doc->OnCmdMsg(ID_VIEW_STRETCH, CmdCode::Execute, nullptr);
    const std::pair<UINT, bool> expected[] = {
        {ID_VIEW_ZOOMIN, r.in}, {ID_VIEW_ZOOMOUT, r.out}, {ID_VIEW_NORMALSIZE, r.normal}};
    for (auto [id, enabled] : expected) {
      CCmdUI ui(id);
      // The update is reported as handled even when it disables the command, so the return value
      // says nothing about the enabled state.
      EXPECT_TRUE(doc->OnCmdMsg(id, CmdCode::Update, &ui));
      EXPECT_EQ(ui.IsEnabled(), enabled) << id;
    }
    CCmdUI stretch(ID_VIEW_STRETCH);
    doc->OnCmdMsg(ID_VIEW_STRETCH, CmdCode::Update, &stretch);
    EXPECT_EQ(stretch.GetCheck(), r.stretch ? 1 : 0);
  }
}

TEST_F(ProcessDocTest, ZoomCommandsWalkTheLadderAndClearTheSelection) {
  CProcessDoc* doc = design.NewWith(Gradient(8, 6));
  ASSERT_NE(doc, nullptr);
  // Plants one selected point, so that the empty selection checked after the steps proves the zoom
  // commands removed it.
  doc->Selection().push_back(POINT{1, 1});
  const float expected[] = {1.5f, 2.0f, 2.4f, 2.88f, 3.456f};
  for (float e : expected) {
    doc->OnCmdMsg(ID_VIEW_ZOOMIN, CmdCode::Execute, nullptr);
    EXPECT_FLOAT_EQ(doc->GetZoom(), e);
  }
  EXPECT_TRUE(doc->Selection().empty());
  CProcessView* view = dynamic_cast<CProcessView*>(doc->GetDocView());
  ASSERT_NE(view, nullptr);
  // The drawn size is cut to whole pixels, not rounded: 8 * 3.456 = 27.648 gives 27 and 6 * 3.456
  // = 20.736 gives 20.
  EXPECT_EQ(view->GetDrawSize(), QSize(static_cast<int>(8 * 3.456f), static_cast<int>(6 * 3.456f)));
}

// The handlers keep their own limits when run without the update pass (as a
// posted zoom-tool click is): no step from 16 up or from 0.0625 down.
TEST_F(ProcessDocTest, ZoomHandlersStopAtTheirLimits) {
  CProcessDoc* doc = design.NewWith(Gradient(8, 6));
  ASSERT_NE(doc, nullptr);
  struct Row {
    float from;
    UINT id;
    float expected;
  };
  // The limit is tested on the zoom before the step, so 15 may still go to 18, while 20 is left
  // alone rather than pulled back to 16. The lower limit differs from that of the command state:
  // 0.1 is already too small for an enabled zoom-out button, yet the handler still steps to about
  // 0.0833.
  const Row rows[] = {
      {16.0f, ID_VIEW_ZOOMIN, 16.0f},           {20.0f, ID_VIEW_ZOOMIN, 20.0f},
      {15.0f, ID_VIEW_ZOOMIN, 15.0f * 1.2f},    {0.0625f, ID_VIEW_ZOOMOUT, 0.0625f},
      {0.05f, ID_VIEW_ZOOMOUT, 0.05f},          {0.1f, ID_VIEW_ZOOMOUT, 0.1f * 0.8333333f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "zoom " << r.from << " command " << r.id);
    doc->SetZoom(r.from);
    doc->OnCmdMsg(r.id, CmdCode::Execute, nullptr);
    EXPECT_FLOAT_EQ(doc->GetZoom(), r.expected);
  }
}

// ------------------------------------------------------------------ open

TEST(ProcessDocFiles, TypeFromExtensionIsExactAndGetFileExtensionTakesTheLastDot) {
  // The lookup is case sensitive: "JPG" is not recognised and yields 0, so a caller holding a name
  // in capitals must fold the case first.
  EXPECT_EQ(CProcessDoc::TypeFromExtension(QStringLiteral("JPG")), 0);
  EXPECT_EQ(CProcessDoc::TypeFromExtension(QStringLiteral("jpg")), 3);
  EXPECT_EQ(CProcessDoc::TypeFromExtension(QStringLiteral("wbmp")), 9);
  EXPECT_EQ(CProcessDoc::TypeFromExtension(QStringLiteral("ppm")), 14);
  EXPECT_EQ(CProcessDoc::TypeFromExtension(QStringLiteral("ras")), 15);
  // The extension is returned in its original case, and the dot in the folder name "/a.b" does not
  // disturb the search.
  EXPECT_EQ(CProcessDoc::GetFileExtension(QStringLiteral("/a.b/c.tar.GZ")).toStdString(), "GZ");
  EXPECT_EQ(CProcessDoc::GetFileExtension(QStringLiteral("/a/noext")).toStdString(), "");
}

TEST_F(ProcessDocTest, OpenKeepsAnUntouchedCopyAndFitsTheZoom) {
  const QString path = WritePicture("tall.png", Gradient(300, 400), CXIMAGE_TYPE_PNG);
  CProcessDoc* doc = design.Open(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->GetImage(), nullptr);
  ASSERT_NE(doc->GetOriginal(), nullptr);
  // The original is the reference for the untouched photo, so right after opening it must match
  // the working image pixel for pixel.
  EXPECT_TRUE(SamePixels(*doc->GetImage(), *doc->GetOriginal()));
  // The same figure that FitZoom gives for a 300 x 400 picture in a 576 x 590 area.
  EXPECT_FLOAT_EQ(doc->GetZoom(), 1.311f);
  EXPECT_EQ(doc->GetTitle().toStdString(), "tall.png");
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ProcessDocTest, UnreadableFileShowsTheKitErrorAndOpensNothing) {
  const QString path = Path("broken.png");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture at all");
  f.close();
  EXPECT_EQ(design.Open(path), nullptr);
  EXPECT_TRUE(design.tmpl.GetDocuments().empty());
  // Decodes the same file directly, so the expected text is the codec's own error and the test
  // does not depend on its wording.
  CxImage probe(path.toStdString(), CXIMAGE_TYPE_PNG);
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0], probe.GetLastError());
  // No extension: fails without a message.
  prompts.clear();
  // This file was never created either, but the missing extension ends the attempt quietly.
  EXPECT_EQ(design.Open(Path("noextension")), nullptr);
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(ProcessDocTest, SeveralFrameGifOpensTitledWindowsWhenAllAreRead) {
  const QString path = Path("three.gif");
  ASSERT_TRUE(WriteMultiFrameGif(path.toStdString(), 5, 4, 3));
  // No answer is queued, so the question gets the scripted service's default answer, which here
  // leads to all the frames being read.
  CProcessDoc* first = design.Open(path);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0], "File with 3 images. Read all?");
  const auto& docs = design.tmpl.GetDocuments();
  ASSERT_EQ(docs.size(), 3u);
  std::vector<std::string> titles;
  for (CDocument* d : docs) titles.push_back(d->GetTitle().toStdString());
  // The titles are searched for rather than compared by position, so the order in which the
  // template lists its documents does not matter.
  EXPECT_NE(std::find(titles.begin(), titles.end(), "three.gif"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "three.gif (2)"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "three.gif (3)"), titles.end());
  // Each window holds its own frame: frame i is filled with palette entry i.
  for (CDocument* d : docs) {
    auto* pd = dynamic_cast<CProcessDoc*>(d);
    ASSERT_TRUE(pd && pd->GetImage());
    // The returned document holds the first frame; the others are told apart by the number in
    // their title. The red values to expect are therefore 0, 30 and 60.
    const int frame = d == first ? 0 : d->GetTitle().endsWith(QLatin1String("(2)")) ? 1 : 2;
    EXPECT_EQ(pd->GetImage()->GetPixelColor(2, 2, false).rgbRed, BYTE(frame * 30)) << d->GetTitle().toStdString();
  }
}

TEST_F(ProcessDocTest, SeveralFrameGifCancelledOpensOneWindow) {
  const QString path = Path("three.gif");
  ASSERT_TRUE(WriteMultiFrameGif(path.toStdString(), 5, 4, 3));
  // Must be queued before Open, because the question is asked inside that call. Cancelling does
  // not refuse the file; it limits the result to one window.
  prompts.push({pel::IDCANCEL});
  ASSERT_NE(design.Open(path), nullptr);
  EXPECT_EQ(design.tmpl.GetDocuments().size(), 1u);
}

// A JPEG file whose APP1 segment carries an EXIF block with the camera's make and model.
bool WriteJpegWithExif(const QString& path, const char* make, const char* model) {
  std::vector<BYTE> jpeg;
  // The two-byte start marker is copied separately below, so anything shorter cannot be used.
  if (!Gradient(16, 8).Encode(jpeg, CXIMAGE_TYPE_JPG) || jpeg.size() < 2) return false;
  ExifData* ed = exif_data_new();
  exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
  const auto addAscii = [ed](ExifTag tag, const char* text) {
    ExifEntry* e = exif_entry_new();
    // The content takes its own reference to the entry, so the unref at the end of the lambda
    // releases only the local one and the record keeps the entry alive.
    exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
    e->tag = tag;
    e->format = EXIF_FORMAT_ASCII;
    // An EXIF text counts its terminating zero, so "Salon Cam" has 10 components. ASCII components
    // are one byte each, which makes the byte size the same number.
    e->components = std::strlen(text) + 1;
    e->size = static_cast<unsigned int>(e->components);
    // The entry owns this buffer and libexif releases it together with the entry, so it has to
    // come from malloc and not from new.
    e->data = static_cast<unsigned char*>(std::malloc(e->size));
    std::memcpy(e->data, text, e->size);
    exif_entry_unref(e);
  };
  addAscii(EXIF_TAG_MAKE, make);
  addAscii(EXIF_TAG_MODEL, model);
  unsigned char* block = nullptr;
  unsigned int size = 0;
  // Allocates a separate block holding the serialised record. It stays valid after the record is
  // released on the next line and is freed here once it has been copied.
  exif_data_save_data(ed, &block, &size);
  exif_data_unref(ed);
  if (!block) return false;
  QByteArray file(reinterpret_cast<const char*>(jpeg.data()), 2);  // SOI
  // FF E1 is the APP1 marker. The segment goes directly behind the start-of-image marker, ahead of
  // everything the encoder wrote.
  file.append(char(0xFF)).append(char(0xE1));
  // The segment length is big-endian whatever the byte order inside the EXIF block, and it counts
  // its own two bytes but not the marker. A block of 100 bytes would be written as 102, that is 00
  // 66.
  file.append(char(((size + 2) >> 8) & 0xFF)).append(char((size + 2) & 0xFF));
  file.append(reinterpret_cast<const char*>(block), static_cast<qsizetype>(size));
  file.append(reinterpret_cast<const char*>(jpeg.data()) + 2, static_cast<qsizetype>(jpeg.size() - 2));
  std::free(block);
  QFile f(path);
  // The write is attempted only if the file opened, and a short write counts as failure. The file
  // is closed when f goes out of scope on return.
  return f.open(QIODevice::WriteOnly) && f.write(file) == file.size();
}

// Returns whatever paths the test has set, without looking at any folder. A path left empty stands
// for "no picture in that direction". Both directions append to the same list, so it shows the
// order of the requests.
struct FakeBrowser : IImageFolderBrowser {
  QString next, prev;
  QStringList asked;  // the files paged from
  QString GetNextImagePath(const QString& current) override {
    asked << current;
    return next;
  }
  QString GetPrevImagePath(const QString& current) override {
    asked << current;
    return prev;
  }
};

// Options shows the record read at opening, whatever the file's name says
// and even once the file is gone.
TEST_F(ProcessDocTest, OptionsShowTheExifRecordReadAtOpening) {
  // The names cover a plain one, one in capitals with the longer extension, and one with two dots.
  for (const char* name : {"cam.jpg", "CAM.JPEG", "cam.jpe.jpg"}) {
    SCOPED_TRACE(name);
    const QString jpeg = Path(name);
    ASSERT_TRUE(WriteJpegWithExif(jpeg, "Salon Cam", "Model 7"));
    CProcessDoc* doc = design.Open(jpeg);
    ASSERT_NE(doc, nullptr);
    // With the file gone, the make shown in the dialog can only come from the record kept in the
    // document.
    ASSERT_TRUE(QFile::remove(jpeg));
    std::string make;
    // The handler takes the place of a user at the dialog: it copies the field out and rejects, so
    // nothing waits. The cast holds because the options command is the only one run while the
    // handler is set.
    SetParameterDialogHandler([&](CImageParamDialog& d) {
      make = static_cast<DlgOptions&>(d).m_exif.CameraMake;
      d.reject();
      return false;
    });
    doc->OnCmdMsg(ID_IMAGE_OPTIONS, CmdCode::Execute, nullptr);
    // The handler refers to the local string "make", so it must be removed before that string goes
    // out of scope.
    SetParameterDialogHandler(nullptr);
    EXPECT_EQ(make, "Salon Cam");
  }
}

TEST_F(ProcessDocTest, JpegExifIsReadAndClearedByTheNextPicture) {
  const QString jpeg = Path("cam.jpg");
  ASSERT_TRUE(WriteJpegWithExif(jpeg, "Salon Cam", "Model 7"));
  CProcessDoc* doc = design.Open(jpeg);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->GetExif().IsExif);
  EXPECT_EQ(doc->GetExif().CameraMake, "Salon Cam");
  EXPECT_EQ(doc->GetExif().CameraModel, "Model 7");
  FakeBrowser browser;
  // A PNG written from a plain gradient carries no camera data, so any make left after paging
  // would be a leftover of the previous picture.
  browser.next = WritePicture("plain.png", Gradient(4, 4), CXIMAGE_TYPE_PNG);
  doc->SetBrowser(&browser);
  ASSERT_TRUE(doc->OpenNextFile());
  EXPECT_FALSE(doc->GetExif().IsExif);
  EXPECT_TRUE(doc->GetExif().CameraMake.empty());
}

TEST_F(ProcessDocTest, CopyPutsThePhotoOnTheClipboard) {
  const CxImage photo = Gradient(5, 3);
  CProcessDoc* doc = design.NewWith(photo);
  doc->OnCmdMsg(ID_EDIT_COPY, CmdCode::Execute, nullptr);
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(5, 3));
  // Top-left on screen is the kit's last row.
  const RGBQUAD tl = photo.GetPixelColor(0, 2, false);
  // The kit counts rows from the bottom and Qt from the top, so row 0 of the clipboard image is
  // row 2 of a picture 3 rows high. A flipped copy would fail here.
  EXPECT_EQ(copied.pixelColor(0, 0), QColor(tl.rgbRed, tl.rgbGreen, tl.rgbBlue));
  EXPECT_TRUE(MessageTexts().empty());
}

// ------------------------------------------------------------------ save

class SaveEachTypeTest : public ProcessDocTest, public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

// A picture saved in each writable type reopens equal: pixel-equal for the
// lossless types, close for JPEG and JPEG-2000, and black/white or grey where
// the type holds only that.
TEST_P(SaveEachTypeTest, SavedPictureReopensEqual) {
  const auto [ext, lossless] = GetParam();
  SCOPED_TRACE(ext);
  CxImage source = Gradient(24, 16);
  const QString name = QStringLiteral("out.") + QLatin1String(ext);
  const int type = CProcessDoc::TypeFromExtension(QLatin1String(ext));
  if (type == CXIMAGE_TYPE_WBMP) {  // 1 bit only
    // Replaces the gradient with a 1-bit picture in which every third diagonal is set. The source
    // is adjusted before the document is made, since it is also what the reopened file is compared
    // with.
    source.Create(24, 16, 1);
    for (long y = 0; y < 16; ++y)
      for (long x = 0; x < 24; ++x) source.SetPixelIndex(x, y, BYTE((x + y) % 3 == 0));
  }
  if (type == CXIMAGE_TYPE_PGX) source.GrayScale();      // grey only
  CProcessDoc* doc = design.NewWith(source);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->DoSave(Path(name.toLatin1().constData()))) << (MessageTexts().empty() ? "" : MessageTexts()[0]);
  // The type is passed explicitly, so the file must really hold the format its extension names.
  CxImage back(Path(name.toLatin1().constData()).toStdString(), type);
  ASSERT_TRUE(back.IsValid()) << back.GetLastError();
  if (lossless) {
    EXPECT_TRUE(SamePixels(back, source));
  } else {
    // The sizes must match before the loop reads both pictures at the same coordinates.
    ASSERT_EQ(back.GetWidth(), source.GetWidth());
    ASSERT_EQ(back.GetHeight(), source.GetHeight());
    long worst = 0;
    for (long y = 0; y < 16; ++y)
      for (long x = 0; x < 24; ++x) {
        const RGBQUAD a = back.GetPixelColor(x, y, false), b = source.GetPixelColor(x, y, false);
        // Only the green channel is compared, and the largest single difference counts, not an
        // average.
        worst = std::max({worst, std::labs(long(a.rgbGreen) - b.rgbGreen)});
      }
    EXPECT_LT(worst, 64);
  }
  // A successful Save As makes the new file the document's own and clears its modified mark.
  EXPECT_EQ(doc->GetPathName(), QFileInfo(Path(name.toLatin1().constData())).absoluteFilePath());
  EXPECT_FALSE(doc->IsModified());
}

// The flag says whether the pixels must come back exactly. GIF has a test of its own below,
// because saving a true-colour photo in it raises a warning. The last argument names each case
// after its extension.
INSTANTIATE_TEST_SUITE_P(Types, SaveEachTypeTest,
                         ::testing::Values(std::pair{"bmp", true}, std::pair{"png", true}, std::pair{"tif", true},
                                           std::pair{"tga", true}, std::pair{"pcx", true}, std::pair{"ppm", true},
                                           std::pair{"ras", true}, std::pair{"wbmp", true}, std::pair{"pgx", true},
                                           std::pair{"ico", true}, std::pair{"jpg", false},
                                           std::pair{"jp2", false}, std::pair{"j2c", false}),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(ProcessDocTest, GifOfATrueColourPhotoWarnsAndStillSaves) {
  CProcessDoc* doc = design.NewWith(Gradient(8, 6));
  ASSERT_TRUE(doc->DoSave(Path("tc.gif")));
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0],
            "The image will be saved as a true color GIF!\nThis is ok for CxImage, but not for many other "
            "programs.\nFor better compatibility, please use DecreaseBpp to 8 bits or less.");
  EXPECT_TRUE(QFile::exists(Path("tc.gif")));
}

// A save that fails leaves an existing file byte for byte as it was.
TEST_F(ProcessDocTest, FailedSaveLeavesExistingFileByteIdentical) {
  // This icon and the file with the unknown extension are the only two files in the folder, which
  // the count near the end relies on.
  const QString icon = WritePicture("keep.ico", Gradient(16, 16), CXIMAGE_TYPE_ICO);
  const QString other = Path("keep.xyz");
  {
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precious bytes");
  }
  const QByteArray iconBefore = ReadAll(icon), otherBefore = ReadAll(other);
  CxImage big;
  big.Create(300, 300, 24);  // too large for an icon: the codec refuses it
  CProcessDoc* doc = design.NewWith(big);

  EXPECT_FALSE(doc->DoSave(icon));
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_EQ(MessageTexts()[0], "ICO: icons are at most 256 x 256 pixels");
  EXPECT_EQ(ReadAll(icon), iconBefore);

  // Chosen in the prompt (overwrite confirmed) but of no known type: fails
  // without a message and the file stays.
  prompts.clear();
  // Only the path is filled in; the answer keeps its default result.
  pel::PromptAnswer chooseOther;
  chooseOther.path = other.toStdString();
  prompts.push(chooseOther);
  // An empty path together with true makes DoSave ask for the name, so this failure comes after
  // the dialog, where the type is worked out from the chosen file.
  EXPECT_FALSE(doc->DoSave(QString(), true));
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_EQ(ReadAll(other), otherBefore);

  // A folder that does not exist: a message, and no stray file anywhere.
  EXPECT_FALSE(doc->DoSave(Path("missing/x.png")));
  EXPECT_FALSE(MessageTexts().empty());
  // Still just the two files written at the start: none of the failed saves left a partial or
  // temporary file.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
  // A failed save must not give the document a path, or later commands would take that file for
  // its own.
  EXPECT_TRUE(doc->GetPathName().isEmpty());
}

// The application's JPEG quality reaches the photo when its window updates,
// and Save As writes the JPEG with it.
TEST_F(ProcessDocTest, SavedJpegUsesTheApplicationsQuality) {
  // Overrides only the quality, and lets the test change it between the two rounds.
  struct QualityHost : CDesignHost {
    int GetJpegQuality() const override { return quality; }
    int quality = 90;
  } host;
  pel::setDesignHost(&host);
  qint64 sizes[2] = {};
  const int qualities[2] = {20, 95};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(qualities[i]);
    host.quality = qualities[i];
    CProcessDoc* doc = design.NewWith(Gradient(64, 48, 7));
    ASSERT_NE(doc, nullptr);
    // The quality is handed to the image during this update. The document was just created, so
    // without the update the save would not be sure to see the host's current value.
    doc->UpdateAllViews(nullptr, HINT_IMAGE_CHANGED);
    EXPECT_EQ(doc->GetImage()->GetJpegQuality(), qualities[i]);
    const QString path = Path(i == 0 ? "low.jpg" : "high.jpg");
    ASSERT_TRUE(doc->DoSave(path, false));
    sizes[i] = QFileInfo(path).size();
  }
  // The global pointer refers to a local object and has to be cleared before the test returns.
  pel::setDesignHost(nullptr);
  // QFileInfo reports size 0 for a missing file, so this rules out a false pass of the comparison
  // below.
  EXPECT_GT(sizes[0], 0);
  EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(ProcessDocTest, SaveAsProposesASafeNameWithTheWholeExtension) {
  struct Case {
    const char* title;
    int type;
    const char* proposed;
  };
  // A title with a character unfit for a file name is replaced as a whole, not repaired: "a/b"
  // becomes "UntitledImage". The extension follows the image type and is not cut to three letters
  // ("wbmp"), and an unknown type adds none.
  const Case cases[] = {
      {"a/b", CXIMAGE_TYPE_PNG, "UntitledImage.png"},
      {"50%", CXIMAGE_TYPE_JPG, "UntitledImage.jpg"},
      {"Photo", CXIMAGE_TYPE_WBMP, "Photo.wbmp"},
      {"Photo", CXIMAGE_TYPE_UNKNOWN, "Photo"},
      {"Meta", CXIMAGE_TYPE_WMF, "Meta.wmf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CxImage image = Gradient(4, 4);
    image.SetType(c.type);
    CProcessDoc* doc = design.NewWith(image);
    doc->SetTitle(QString::fromLatin1(c.title));
    prompts.clear();
    // Cancelling makes DoSave return false and writes nothing; the proposed name is still in the
    // record of the dialog.
    prompts.push({pel::IDCANCEL});
    EXPECT_FALSE(doc->DoSave(QString(), true));
    const auto records = prompts.records();
    // The save dialog must be the only prompt: a cancelled save shows no message afterwards.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "save");
    EXPECT_EQ(records[0].text, c.proposed);
    doc->OnCloseDocument();
  }
}

// ------------------------------------------------------------------ segmentation

TEST_F(ProcessDocTest, SegmentByColorMarksTopDownMaskAndWhitensTheRest) {
  // 4 x 3, kit rows bottom-up: row 2 is the top row.
  CxImage image;
  image.Create(4, 3, 24);
  // An RGBQUAD lists blue, green, red. Blue therefore grows with the column (0, 10, 20, 30), green
  // with the row (0, 50, 100), and red is 200 throughout.
  for (long y = 0; y < 3; ++y)
    for (long x = 0; x < 4; ++x) image.SetPixelColor(x, y, RGBQUAD{BYTE(10 * x), BYTE(50 * y), BYTE(200), 0});
  CProcessDoc* doc = design.NewWith(image);
  // The bounds are in the order red, green, blue, unlike the RGBQUAD above, and they are
  // inclusive: the top row has a green value of exactly 100 and is kept.
  const int low[3] = {0, 100, 0}, high[3] = {255, 255, 255};  // green >= 100: only the kit's row 2 (top)
  doc->SegmentByColor(low, high, 0);
  const auto& mask = doc->GetMask();
  // One byte per pixel without row padding: 4 * 3 = 12, so a pixel is found at row * 4 + x.
  ASSERT_EQ(mask.size(), 12u);
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mask[row * 4 + x], row == 0 ? 255 : 0) << row << "," << x;
  // The kept pixel still has its own colour, blue 10 in column 1.
  const RGBQUAD kept = doc->GetWorkImage()->GetPixelColor(1, 2, false);
  EXPECT_EQ(kept.rgbBlue, 10);
  const RGBQUAD white = doc->GetWorkImage()->GetPixelColor(1, 0, false);
  // 765 is 3 * 255, pure white.
  EXPECT_EQ(white.rgbRed + white.rgbGreen + white.rgbBlue, 765);
  // YUV: the converted values decide, not the RGB bytes.
  const RGBQUAD yuv = CxImage::RGBtoYUV(image.GetPixelColor(0, 0, false));
  // Using the same values for both bounds selects just this one converted colour, which works
  // because the bounds are inclusive.
  const int ylow[3] = {yuv.rgbRed, yuv.rgbGreen, yuv.rgbBlue};
  doc->SegmentByColor(ylow, ylow, 2);
  // The mask now comes from the second call. Kit row 0 is mask row 2, hence index 8.
  EXPECT_EQ(doc->GetMask()[2 * 4 + 0], 255);  // kit (0,0) is the bottom-left: last mask row
  // The photo is untouched until the commit, which is one undo step.
  EXPECT_TRUE(SamePixels(*doc->GetImage(), image));
  // Two segmentations were tried, but only the commit touches the photo, so the history holds a
  // single step.
  EXPECT_TRUE(doc->CommitWorkImage());
  EXPECT_EQ(doc->GetUndoLevel(), 1);
}

// ------------------------------------------------------------------ paging

TEST_F(ProcessDocTest, PagingDecodesFirstAndChangesNothingOnFailure) {
  const QString first = WritePicture("a.png", Gradient(6, 5, 0), CXIMAGE_TYPE_PNG);
  const QString second = WritePicture("b.bmp", Gradient(7, 3, 90), CXIMAGE_TYPE_BMP);
  const QString broken = Path("c.png");
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
  }
  CProcessDoc* doc = design.Open(first);
  ASSERT_NE(doc, nullptr);
  // Stores the picture before it is changed directly, which gives the history one step that a
  // failed paging must not lose.
  ASSERT_TRUE(doc->SubmitUndo());
  doc->GetImage()->Negative();
  const CxImage edited = *doc->GetImage();
  FakeBrowser browser;
  doc->SetBrowser(&browser);

  // No next picture, then an undecodable one: picture, history and title stay.
  EXPECT_FALSE(doc->OpenNextFile());
  browser.next = broken;
  EXPECT_FALSE(doc->OpenNextFile());
  EXPECT_TRUE(SamePixels(*doc->GetImage(), edited));
  EXPECT_EQ(doc->GetUndoLevel(), 1);
  EXPECT_EQ(doc->GetTitle().toStdString(), "a.png");

  browser.prev = second;
  // Queued only now: neither failed attempt reached the question, so the answer is used by the
  // page that succeeds.
  prompts.push(pel::PromptAnswer{pel::IDNO});  // the edit is not kept
  EXPECT_TRUE(doc->OpenPreviousFile());
  EXPECT_EQ(doc->GetImage()->GetWidth(), 7u);
  // The undo steps belonged to the old picture and are dropped with it.
  EXPECT_EQ(doc->GetUndoLevel(), 0);
  EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
  EXPECT_EQ(doc->GetTitle().toStdString(), "b.bmp");
}

// Paging away from a changed picture asks first, as closing does: Cancel (or
// a save that does not happen) keeps the picture and its history; No drops
// the change; Yes saves it. The new picture comes unmodified, with no
// question when it is left in turn.
TEST_F(ProcessDocTest, PagingAwayFromAChangedPictureAsksFirst) {
  struct Case {
    const char* label;
    bool next;                       // Page Down, else Page Up
    // Used up in order: first the question about the changes, then the save dialog if the answer
    // was Yes.
    std::vector<pel::PromptAnswer> answers;
    bool paged;
    bool saved;
  };
  const QString savedPath = Path("kept.png");
  // The second row matters most: Yes followed by a cancelled dialog must count as not saved, so
  // the paging is refused and the edit survives.
  const Case cases[] = {
      {"cancel", true, {pel::PromptAnswer{pel::IDCANCEL}}, false, false},
      {"yes, then the save dialog cancelled", false, {pel::PromptAnswer{pel::IDYES}, pel::PromptAnswer{pel::IDCANCEL}},
       false, false},
      {"no", true, {pel::PromptAnswer{pel::IDNO}}, true, false},
      {"yes", false, {pel::PromptAnswer{pel::IDYES}, pel::PromptAnswer{pel::IDOK, savedPath.toStdString()}}, true,
       true},
  };
  const QString first = WritePicture("c112.png", Gradient(6, 5, 0), CXIMAGE_TYPE_PNG);
  const QString second = WritePicture("c113.png", Gradient(7, 3, 90), CXIMAGE_TYPE_PNG);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes what an earlier case may have saved, so that the existence check speaks for this
    // case alone.
    QFile::remove(savedPath);
    prompts.clear();
    CProcessDoc* doc = design.Open(first);
    ASSERT_NE(doc, nullptr);
    FakeBrowser browser;
    browser.next = browser.prev = second;
    doc->SetBrowser(&browser);
    ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_NEGATIVE));
    // The command finishes asynchronously, so the event loop has to run until the document is
    // idle. Copying the image earlier could catch it before the negative was applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
    const CxImage edited = *doc->GetImage();
    ASSERT_TRUE(doc->IsModified());
    for (const pel::PromptAnswer& a : c.answers) prompts.push(a);
    EXPECT_EQ(c.next ? doc->OpenNextFile() : doc->OpenPreviousFile(), c.paged);
    ASSERT_FALSE(MessageTexts().empty());
    EXPECT_EQ(MessageTexts().front(), "Save changes to c112.png?");
    EXPECT_EQ(QFile::exists(savedPath), c.saved);
    if (!c.paged) {
      EXPECT_TRUE(SamePixels(*doc->GetImage(), edited));
      EXPECT_TRUE(doc->GetActionManager().CanUndo(1));
      EXPECT_TRUE(doc->IsModified());
      EXPECT_EQ(doc->GetTitle().toStdString(), "c112.png");
    } else {
      EXPECT_EQ(doc->GetImage()->GetWidth(), 7u);
      EXPECT_FALSE(doc->GetActionManager().CanUndo(1));
      EXPECT_FALSE(doc->IsModified());
      // The document and its action manager each keep a modified state, and paging has to reset
      // both.
      EXPECT_FALSE(doc->GetActionManager().IsModified());
      // Nothing to ask about the picture now shown.
      prompts.clear();
      // Paging back to the first picture should raise no question, because the one shown was
      // loaded unmodified.
      browser.next = first;
      EXPECT_TRUE(doc->OpenNextFile());
      EXPECT_TRUE(MessageTexts().empty());
      EXPECT_EQ(doc->GetImage()->GetWidth(), 6u);
    }
    doc->SetModifiedFlag(false);
    doc->OnCloseDocument();
  }
}

// A window pages from its own file: the one it opened, then the one it paged
// to. At the end of the folder (the browser names the window's own file)
// nothing happens: no question, the change and its history stay.
TEST_F(ProcessDocTest, PagingGoesFromTheWindowsOwnFile) {
  const QString first = WritePicture("p003.png", Gradient(6, 5, 0), CXIMAGE_TYPE_PNG);
  const QString second = WritePicture("p004.png", Gradient(7, 3, 90), CXIMAGE_TYPE_PNG);
  CProcessDoc* doc = design.Open(first);
  ASSERT_NE(doc, nullptr);
  FakeBrowser browser;
  doc->SetBrowser(&browser);
  browser.next = second;
  ASSERT_TRUE(doc->OpenNextFile());
  browser.prev = first;
  ASSERT_TRUE(doc->OpenPreviousFile());
  // The second request starts from the picture paged to, not from the one first opened, so the
  // window's own path moves along with it.
  EXPECT_EQ(browser.asked, (QStringList{first, second}));

  ASSERT_TRUE(doc->StartImageCommand(ID_IMAGE_NEGATIVE));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->IsBusy(); }, 10000));
  prompts.clear();
  // The window is back on the first file, so this names the file already shown. That counts as the
  // end of the folder and must be noticed before the question about the changes.
  browser.next = first;
  EXPECT_FALSE(doc->OpenNextFile());
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->GetActionManager().CanUndo(1));
  // A window without a file of its own has nothing to page from.
  doc->SetModifiedFlag(false);
  // A document made from a picture in memory has no path, so paging fails even though the browser
  // has a file to offer.
  CProcessDoc* pasted = design.NewWith(Gradient(4, 4));
  pasted->SetBrowser(&browser);
  browser.next = second;
  EXPECT_FALSE(pasted->OpenNextFile());
}

// The layers stay when the window pages on: with a hairstyle on it the new
// picture is not what its file holds, so the window is marked changed (and no
// undo or redo clears the mark); without layers it comes unchanged.
TEST_F(ProcessDocTest, PagingOnWithAHairstyleMarksTheWindowChanged) {
  const QString first = WritePicture("h1.png", Gradient(60, 50, 0), CXIMAGE_TYPE_PNG);
  const QString second = WritePicture("h2.png", Gradient(70, 30, 90), CXIMAGE_TYPE_PNG);
  for (const bool hairstyle : {true, false}) {
    SCOPED_TRACE(hairstyle ? "with a hairstyle" : "without layers");
    CProcessDoc* doc = design.Open(first);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CHairRetrieveView*>(doc->GetDocView());
    ASSERT_NE(view, nullptr);
    CxImage hair = HairPicture(20, 10);
    if (hairstyle) view->SetHairImage(&hair);
    FakeBrowser browser;
    browser.next = second;
    doc->SetBrowser(&browser);
    prompts.clear();
    // Covers a question about unsaved changes while paging. If none is asked, the answer is
    // discarded by the next clear.
    prompts.push(pel::PromptAnswer{pel::IDNO});
    ASSERT_TRUE(doc->OpenNextFile());
    EXPECT_EQ(doc->GetImage()->GetWidth(), 70u);
    EXPECT_EQ(view->HasLayers(), hairstyle);
    // The layers are not in the new file, so the picture as shown differs from it and the window
    // counts as changed from the start.
    EXPECT_EQ(doc->IsModified(), hairstyle);
    // A step taken and taken back leaves the mark as it was.
    ASSERT_TRUE(doc->SubmitUndo());
    doc->OnEditUndo();
    EXPECT_EQ(doc->IsModified(), hairstyle);
    // Leaving the window asks only about the window with the hairstyle.
    prompts.clear();
    prompts.push(pel::PromptAnswer{pel::IDCANCEL});
    // SaveModified returns true when the window may go. With the hairstyle it asks and Cancel
    // makes it false; without layers it agrees without asking.
    EXPECT_EQ(doc->SaveModified(), !hairstyle);
    EXPECT_EQ(MessageTexts().size(), hairstyle ? 1u : 0u);
    doc->SetModifiedFlag(false);
    doc->OnCloseDocument();
  }
}

TEST_F(ProcessDocTest, MoveResetsTheSelectionToTheWholePicture) {
  CProcessDoc* doc = design.NewWith(Gradient(6, 4));
  // Starts from another tool, so that the mode checked below must have been set by the command.
  doc->SetToolMode(TOOL_SELECT);
  doc->OnCmdMsg(ID_TOOL_MOVE, CmdCode::Execute, nullptr);
  EXPECT_EQ(doc->GetToolMode(), TOOL_MOVE);
  RECT box{};
  ASSERT_TRUE(doc->GetImage()->SelectionGetBox(box));
  // The right edge is exclusive: the box is 6 wide, the full width of the 6 x 4 picture.
  EXPECT_EQ(box.right - box.left, 6);
}

}  // namespace
