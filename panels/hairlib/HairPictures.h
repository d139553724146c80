#pragma once
// Picture handling of the hair thumbnails, free of widgets so that the loader
// thread, the try-on and the tests share it: decoding the main, small, side and back pictures, the white-to-transparent rule and the
// thumbnail cell and its drawing.
#include "store/LibraryStore.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class CxImage;
class QPainter;
class QPoint;

namespace pel::hair {

inline constexpr int kCellWidth = 112;
inline constexpr int kCellHeight = 140;
inline constexpr int kGridWidth = 118;
inline constexpr int kGridHeight = 140;

// Near-white (all channels >= 221) becomes transparent white; every other pixel
// opaque. A picture that already has an alpha channel is left as it is.
void MakeWhiteTransparent(CxImage& image);

// The main picture column (declaration first) as the design view takes it:
// decoded with the record's type (JPEG for codes outside 1..15), near-white
// transparent, and pictures below 24 bits turned into a 24-bit picture tinted
// towards RGB(255, 228, 196). False for a missing or undecodable column.
bool DecodeMainPicture(const std::vector<std::uint8_t>& column, int imageType, CxImage& out);

// A side or back picture column (plain JPEG bytes).
bool DecodeSidePicture(const std::vector<std::uint8_t>& column, CxImage& out);

// The thumbnail source: the small column (JPEG, then PNG) when it holds at least
// 40 bytes, else the main picture decoded by its real type (then by detection).
bool DecodeThumbSource(const std::vector<std::uint8_t>& small, const std::vector<std::uint8_t>& mainColumn,
                       int imageType, CxImage& out);

// Where a picture of w x h goes inside a 112 x 140 cell.
QRect FitCell(int width, int height);

// A thumbnail as the list keeps it: where the picture goes in the cell, and
// either the small column's bytes (a few KB, decoded again when the cell is
// drawn: thousands of decoded pictures would hold far more memory than reading
// them costs time) or, for a thumbnail made from the main picture, its pixels
// shrunk to the box. The cell itself is drawn when it is painted, so only
// visible cells cost anything.
struct CellPicture {
  QRect box;  // empty: no thumbnail
  QImage picture;
  std::shared_ptr<const std::vector<std::uint8_t>> encoded;
  int encodedType = 0;
  bool unreadable = false;  // the hairstyle's picture cannot be read: the cell shows a mark
  bool IsNull() const { return box.isEmpty(); }
};

// The cell of a hairstyle whose picture cannot be read: a red cross on grey
// over the whole cell. Safe on any thread.
CellPicture UnreadableCellPicture();

// A thumbnail keeping the picture's pixels. Null for an invalid picture.
// Safe on any thread (QImage only), as are the functions below but DrawCell.
CellPicture MakeCellPicture(const CxImage& picture);

// The thumbnail's pixels ready to draw (premultiplied when they have alpha, at
// most the size of the box): the kept ones, or its bytes decoded now.
QImage DrawablePicture(const CellPicture& picture);

// Draws the 112 x 140 cell with its top-left corner at origin: a 2-pixel grey
// frame, white inside, the picture stretched into box and blended over the
// white. A null picture gives the empty cell shown until the thumbnail arrives.
void DrawCell(QPainter& painter, const QPoint& origin, const QRect& box, const QImage& picture);

// The cell as a picture of its own (RGB32).
QImage PaintCell(const CellPicture& picture);
QImage PaintCell(const CxImage& picture);

// Read one hairstyle's thumbnail through a loader's own connection: the small
// column, or the main picture when the small column is missing. They throw
// nothing and give false (or a null thumbnail) when there is no readable
// picture.
bool LoadThumbSource(CPictureReader& reader, const CLibraryStoreNameSet& set, CxImage& out);
CellPicture LoadCellPicture(CPictureReader& reader, const CLibraryStoreNameSet& set);

}  // namespace pel::hair
