#pragma once
// Picture handling of the hair thumbnails, free of widgets so that the loader
// thread, the try-on and the tests share it: reading a column, decoding the
// main, small, side and back pictures, the white-to-transparent rule and the
// thumbnail cell and its drawing.
#include <LibraryStore.h>

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class CxImage;
class CStream;
class QPainter;
class QPoint;

namespace pel::hair {

inline constexpr int kCellWidth = 112;
inline constexpr int kCellHeight = 140;
inline constexpr int kGridWidth = 118;
inline constexpr int kGridHeight = 140;

// All bytes of a stream (empty for none).
std::vector<std::uint8_t> ReadAll(CStream* stream);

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

// A thumbnail as the list keeps it: the decoded picture, made ready to draw
// once (premultiplied when it has an alpha channel, shrunk to its box when it
// is larger), and where it goes in the cell. The cell itself is drawn when
// it is painted, so only visible cells cost anything.
struct CellPicture {
  QImage picture;
  QRect box;
  bool IsNull() const { return picture.isNull() || box.isEmpty(); }
};

// Safe on any thread (QImage only). Null for an invalid picture.
CellPicture MakeCellPicture(const CxImage& picture);

// Draws the 112 x 140 cell with its top-left corner at origin: a 2-pixel grey
// frame, white inside, the picture fitted and blended over the white. A null
// picture gives the empty cell shown until the thumbnail arrives.
void DrawCell(QPainter& painter, const QPoint& origin, const CellPicture& picture);

// The cell as a picture of its own (RGB32).
QImage PaintCell(const CellPicture& picture);
QImage PaintCell(const CxImage& picture);

// Reads one hairstyle's thumbnail source through a loader's own connection.
// Throws nothing; false when the hairstyle has no readable picture.
bool LoadThumbSource(CPictureReader& reader, const CLibraryStoreNameSet& set, CxImage& out);

}  // namespace pel::hair
