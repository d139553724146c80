#pragma once
// The photo with its layers in one picture, at zoom 1: what the design view
// saves, prints and puts in the result lists.
#include "imagekit/CxImage.h"
#include "imagekit/RowSource.h"
#include "workspace/layers/LayerPixels.h"

#include <vector>

class CChartEditor;

namespace layers {

// Size of the composition when there is no photo.
constexpr DWORD kEmptyCompositionWidth = 800;
constexpr DWORD kEmptyCompositionHeight = 600;

// Renders `photo` at (0, 0) in natural size and every entity of `editor` over
// it, in list order, at its rectangle in photo pixels (zoom 1, origin 0), into
// `out` (24 bits, the photo's size; black 800 x 600 without a photo). A photo
// with an alpha channel is first laid over its transparent colour. Layers
// partly outside the photo are clipped; selection markers are never drawn.
// The editor's origin, zoom and selection are not touched. False only when
// memory for `out` runs short.
//
// ASSUMPTION: nothing changes the editor or its layers meanwhile. Picture
// layers are read from their pictures, never from their drawing caches, so
// the rendering may run on another thread than the painting (other entity
// kinds are drawn through their own Draw).
bool RenderComposition(const CxImage* photo, const CChartEditor& editor, CxImage& out);

// The same composition handed over row by row: each row is made when a writer
// asks for it, from the photo's row with the layers blended over it in list
// order, so no picture of the whole composition is ever made. Its rows are
// RenderComposition's, byte for byte, and its save options the photo's.
// Made up front, and held until the source goes: each layer's picture where
// it is shrunk or drawn (at most the layer's own size; an enlarged layer is
// enlarged row by row as it is blended), and, for a photo that is not plain
// 24-bit (palette, alpha), the photo in true colour.
//
// ASSUMPTION: as RenderComposition's; the photo, the editor and its layers
// outlive the source and stay unchanged while it is used (the caller holds
// the document's lock). One thread asks for rows at a time.
class CCompositionRows : public CxRowSource {
 public:
  CCompositionRows(const CxImage* photo, const CChartEditor& editor);
  // False when memory for what is made up front ran short.
  bool IsValid() const { return m_valid; }

  DWORD GetWidth() const override { return m_width; }
  DWORD GetHeight() const override { return m_height; }
  const CxImage& GetAttributes() const override { return m_photo ? *m_photo : m_noPhoto; }
  const BYTE* GetRow(DWORD y, BYTE* buffer) const override;

 private:
  const CxImage* m_photo = nullptr;  // the photo, when valid
  const CxImage* m_pixels = nullptr;  // its true-colour rows (the photo or m_trueColour); null: black
  CxImage m_trueColour;
  CxImage m_noPhoto;  // the save options of a composition without photo
  DWORD m_width = kEmptyCompositionWidth, m_height = kEmptyCompositionHeight;
  std::vector<RowBlender> m_layers;
  bool m_valid = true;
};

}  // namespace layers
