#pragma once
// The photo with its layers in one picture, at zoom 1: what the design view
// saves, prints and puts in the result lists.
#include "imagekit/CxImage.h"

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

}  // namespace layers
