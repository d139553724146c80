/*
 * Holds a source picture and the tinted edit picture made from it, sharing both between copies of
 * the model until one of them needs to write. New, turned or faded sources pass through
 * AdoptSource, which tints them into a buffer from TintTarget and takes a new generation number. A
 * flag records whether the edit picture is nothing but the tinted source, which lets snapshots
 * leave it out.
 */
#include "workspace/layers/CImageObject.h"

#include "workspace/layers/LayerPixels.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cmath>

std::uint64_t CImageObject::Snapshot::GetBytes() const {
  if (!edit || !edit->IsValid()) return 0;
  // Widened before multiplying so that large pictures do not overflow 32 bits. The alpha channel
  // counts one byte per pixel: 1000 by 800 adds 800000.
  const std::uint64_t pixels = std::uint64_t(edit->GetWidth()) * edit->GetHeight();
  return std::uint64_t(edit->GetSize()) + (edit->AlphaIsValid() ? pixels : 0);
}

// One counter serves all models, so separate changes cannot share a number even across objects.
// The first value is 1, which keeps a cache that starts at 0 from matching.
std::uint64_t CImageObject::NextGeneration() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

// Copies share the pictures; the generation goes with the pixels.
CImageObject::CImageObject(const CImageObject& other)
    : CContourObject(other),
      m_source(other.m_source),
      m_edit(other.m_edit),
      m_para(other.m_para),
      m_generation(other.m_generation),
      m_bEditIsTint(other.m_bEditIsTint) {}

CImageObject& CImageObject::operator=(const CImageObject& other) {
  if (this == &other) return *this;
  CContourObject::operator=(other);
  m_source = other.m_source;
  m_edit = other.m_edit;
  // The spare is this object's own scratch buffer and is not taken from the other model.
  m_spare.reset();
  m_para = other.m_para;
  m_generation = other.m_generation;
  m_bEditIsTint = other.m_bEditIsTint;
  return *this;
}

// Detaches before handing out the picture, so strokes do not show in other copies. Calling it just
// to read through a non-const model also clears the flag and may copy the picture; the const
// overload does neither.
CxImage* CImageObject::GetEditCxImage() {
  m_bEditIsTint = false;  // the caller may paint on it
  if (m_edit && m_edit.use_count() > 1) {
    m_edit = std::make_shared<CxImage>(*m_edit);
  }
  return m_edit.get();
}

// Reuses the edit picture when nobody else holds it, else a free spare, else a new buffer. When a
// model is retinted and then assigned to a layer's copy each time, two buffers alternate: B is
// filled while the copy shows A, then A is filled while it shows B.
std::shared_ptr<CxImage> CImageObject::TintTarget() {
  if (m_edit && m_edit.use_count() == 1) return m_edit;
  if (m_spare && m_spare.use_count() == 1) return std::exchange(m_spare, m_edit);
  m_spare = m_edit;
  return std::make_shared<CxImage>();
}

void CImageObject::Draw(tag_DRAW_CONTEXT& context) const {
  if (!m_edit) return;
  const int w = static_cast<int>(std::trunc(m_edit->GetWidth() * context.zoom));
  const int h = static_cast<int>(std::trunc(m_edit->GetHeight() * context.zoom));
  Draw(context, QRect(context.x, context.y, w, h));
}

void CImageObject::Draw(tag_DRAW_CONTEXT& context, const QRect& rect) const {
  if (!context.dc || !m_edit || !m_edit->IsValid() || rect.isEmpty()) return;
  context.dc->save();
  context.dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
  context.dc->drawImage(QRectF(rect), layers::ToPremultiplied(*m_edit));
  context.dc->restore();
}

// Turns a copy, because the source may be shared with snapshots and other models. Turns add up:
// two calls with 30 give 60 degrees.
void CImageObject::Rotate(double degrees) {
  if (!m_source) return;
  auto turned = std::make_shared<CxImage>(*m_source);
  if (!turned->Rotate(static_cast<float>(degrees))) return;
  AdoptSource(std::move(turned));
}

void CImageObject::SetTransparent(double value) {
  if (!m_source) return;
  auto copy = std::make_shared<CxImage>(*m_source);
  if (!copy->AlphaCreate()) return;
  // Clamped before the cast, since converting an out-of-range double to BYTE is undefined: 300
  // becomes 255, -5 becomes 0 and 127.9 becomes 127.
  copy->AlphaSetMax(static_cast<BYTE>(std::clamp(std::trunc(value), 0.0, 255.0)));
  AdoptSource(std::move(copy));
}

bool CImageObject::SetCxImage(const CxImage& picture) { return SetCxImage(CxImage(picture)); }

bool CImageObject::SetCxImage(CxImage&& picture) {
  auto source = std::make_shared<CxImage>(std::move(picture));
  if (!layers::NormaliseLayerPicture(*source)) return false;
  return AdoptSource(std::move(source));
}

bool CImageObject::AdoptSource(std::shared_ptr<const CxImage> source) {
  if (!source || !source->IsValid()) return false;
  std::shared_ptr<CxImage> edit = TintTarget();
  if (!PreProcess(*source, *edit, m_para.tint)) return false;
  m_source = std::move(source);
  m_edit = std::move(edit);
  m_generation = NextGeneration();
  m_bEditIsTint = true;
  return true;
}

void CImageObject::SetPreProcessPara(const tag_PRE_PROCESS_PARA& para) {
  m_para = para;
  UpdateEditImage();
}

void CImageObject::UpdateEditImage() {
  if (!m_source) return;
  std::shared_ptr<CxImage> edit = TintTarget();
  const bool tinted = PreProcess(*m_source, *edit, m_para.tint);
  if (tinted) m_edit = std::move(edit);
  // Advances even when tinting fails, because TintTarget may have handed out the shown picture
  // itself and its pixels may have been written.
  m_generation = NextGeneration();
  m_bEditIsTint = tinted;
}

bool CImageObject::PreProcess(CxImage& image, COLORREF tint) {
  if (tint == 0) return image.IsValid();
  if (image.GetBpp() != 24) return image.TintChroma(CxImage::RGBtoRGBQUAD(tint), CS_YIQ);
  return layers::TintInto(image, image, tint);
}

bool CImageObject::PreProcess(const CxImage& source, CxImage& edit, COLORREF tint) {
  return layers::TintInto(source, edit, tint);
}

CImageObject::Snapshot CImageObject::TakeSnapshot() const {
  Snapshot s;
  s.source = m_source;
  // An edit picture that is only the tinted source is made again on restore.
  if (m_edit && !m_bEditIsTint) s.edit = std::make_shared<const CxImage>(*m_edit);
  s.tint = m_para.tint;
  return s;
}

bool CImageObject::RestoreSnapshot(const Snapshot& snapshot) {
  if (!snapshot.IsValid()) return false;
  // Returning here also leaves the generation alone, so views keep their cached pictures.
  if (!snapshot.edit && m_bEditIsTint && m_edit && m_source == snapshot.source && m_para.tint == snapshot.tint)
    return true;  // already the source with this tint: nothing to redo
  if (snapshot.tint == m_para.tint && snapshot.edit && snapshot.edit->IsValid() &&
      snapshot.edit->GetWidth() == snapshot.source->GetWidth() &&
      snapshot.edit->GetHeight() == snapshot.source->GetHeight()) {
    // Copied because painting continues on m_edit, while the snapshot must stay as it was to be
    // restored again.
    auto edit = std::make_shared<CxImage>(*snapshot.edit);
    m_source = snapshot.source;
    m_edit = std::move(edit);
    m_generation = NextGeneration();
    return true;
  }
  // Reached when the snapshot has no usable edit picture or carries another tint; the source is
  // then tinted with the current tint, without the snapshot's strokes.
  return AdoptSource(snapshot.source);
}
