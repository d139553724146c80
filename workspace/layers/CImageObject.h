#pragma once
// The picture model of a layer: the source picture as it came in (untinted),
// the tint, and the edit picture that is shown: a tinted copy of the source
// that the paint tools draw on.
//
// SYNC: every new picture and every tint change rebuild the edit picture from
// the source, so what was painted on it is replaced.
//
// Pictures are kept in the layers' form: 24 bits with an optional alpha
// channel (palette pictures and transparent colours are converted on entry;
// colours do not change).
#include "workspace/layers/CContourObject.h"
#include "imagekit/CxImage.h"

#include <QRect>

#include <cstdint>
#include <memory>

class QPainter;

// The tint of a layer: 0x00BBGGRR; 0 means no tint (so pure black cannot be a
// tint).
struct tag_PRE_PROCESS_PARA {
  COLORREF tint = 0;
};

class CImageObject : public CContourObject {
 public:
  // One state of the model for the undo history. The source is shared, never
  // copied: it does not change while the user paints. The edit picture is a
  // copy taken when the snapshot was made, or none when it was the source
  // with the tint and nothing else (nothing painted): restoring makes it
  // again, so a snapshot before a drag or a tint copies no picture.
  struct Snapshot {
    std::shared_ptr<const CxImage> source;  // untinted
    std::shared_ptr<const CxImage> edit;    // as shown, painting included
    COLORREF tint = 0;                      // the tint the edit picture carries
    bool IsValid() const { return source && source->IsValid(); }
    // Pixel bytes this snapshot keeps alive on its own (the edit picture).
    std::uint64_t GetBytes() const;
  };

  CImageObject() = default;
  CImageObject(const CImageObject& other);
  CImageObject& operator=(const CImageObject& other);
  ~CImageObject() override = default;

  // --- virtual operations of the contour model ---

  // The edit picture, smoothed, into (x, y, x + trunc(width * zoom),
  // y + trunc(height * zoom)).
  void Draw(tag_DRAW_CONTEXT& context) const override;
  // Turns the source picture by `degrees` clockwise and rebuilds the edit
  // picture.
  void Rotate(double degrees) override;
  // Gives the source an alpha channel whose maximum is trunc(value) (0..255)
  // and rebuilds the edit picture.
  void SetTransparent(double value) override;

  // The edit picture stretched, smoothed, into `rect`.
  void Draw(tag_DRAW_CONTEXT& context, const QRect& rect) const;

  // --- pictures ---

  // Source := a copy of `picture` (untinted), edit := the source tinted with
  // the current tint. False (and no change) for an invalid picture.
  bool SetCxImage(const CxImage& picture);
  // The same, taking the picture over without a copy.
  bool SetCxImage(CxImage&& picture);
  // The source picture, untinted; null without one.
  const CxImage* GetCxImage() const { return m_source.get(); }
  // The shown picture; the paint tools draw on it. After painting, call
  // EditImageChanged so that views drawing it refresh their caches. Null
  // without a source. Copies of a model share the edit picture until one of
  // them asks for it to write (this call): then it gets its own.
  CxImage* GetEditCxImage();
  const CxImage* GetEditCxImage() const { return m_edit.get(); }
  DWORD GetWidth() const { return m_source ? m_source->GetWidth() : 0; }
  DWORD GetHeight() const { return m_source ? m_source->GetHeight() : 0; }

  // --- tint ---

  // Sets the tint and rebuilds the edit picture (painting is replaced).
  void SetPreProcessPara(const tag_PRE_PROCESS_PARA& para);
  tag_PRE_PROCESS_PARA GetPreProcessPara() const { return m_para; }
  void SetTint(COLORREF tint) { SetPreProcessPara(tag_PRE_PROCESS_PARA{tint}); }
  COLORREF GetTint() const { return m_para.tint; }
  // "Original": the library colours again (tint 0).
  void ShowOriginal() { SetTint(0); }
  // Edit picture := a copy of the source, tinted.
  void UpdateEditImage();
  // Tints `image` in place: each pixel keeps its luma (YIQ Y) and takes the
  // tint's I and Q; alpha untouched. Nothing for tint 0.
  static bool PreProcess(CxImage& image, COLORREF tint);
  // The same from `source` into `edit` in one pass.
  static bool PreProcess(const CxImage& source, CxImage& edit, COLORREF tint);

  // --- change tracking and undo ---

  // A number that changes whenever the edit picture may have changed (new
  // picture, tint, copy, restore, EditImageChanged); caches compare it.
  std::uint64_t GetEditGeneration() const { return m_generation; }
  void EditImageChanged() {
    m_generation = NextGeneration();
    m_bEditIsTint = false;
  }

  Snapshot TakeSnapshot() const;
  // Undo of a paint stroke: the snapshot's untinted source becomes the source
  // again, and the current tint is applied for display: the snapshot's edit
  // picture when it carries the current tint, else the source tinted anew.
  // So "Original" after an undo still gives the untinted picture. False (and
  // no change) for an empty snapshot.
  bool RestoreSnapshot(const Snapshot& snapshot);

 private:
  static std::uint64_t NextGeneration();
  bool AdoptSource(std::shared_ptr<const CxImage> source);

  // A buffer of the edit picture's size to tint into: the edit picture
  // another copy still shows (shared), or one that no copy uses any more.
  std::shared_ptr<CxImage> TintTarget();

  std::shared_ptr<const CxImage> m_source;  // immutable once set
  // Shared between copies until written (GetEditCxImage detaches).
  std::shared_ptr<CxImage> m_edit;
  // The previous edit picture, kept to be tinted into again once no copy
  // shows it, so that re-tinting a shared picture allocates nothing.
  std::shared_ptr<CxImage> m_spare;
  tag_PRE_PROCESS_PARA m_para;
  std::uint64_t m_generation = NextGeneration();
  // The edit picture is the source with the tint, nothing painted on it
  // (cleared whenever it is handed out to write to).
  bool m_bEditIsTint = false;
};
