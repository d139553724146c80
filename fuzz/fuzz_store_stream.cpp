// The stores' byte streams and picture columns. The input is taken three ways:
// as a stream of counted strings (ReadString until the end), as a main picture
// column (the byte transform must undo itself; the picture after the XML
// declaration is decoded as the stores decode it, and checked as a restore or
// an import checks it), and as a customer column (JPEG bytes).
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "imagekit/CxImage.h"
#include "imagekit/PictureCheck.h"
#include "store/Stream.h"

PELMONT_FUZZ_NO_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<std::uint8_t> input(data, data + size);

  CMemStream stream(input);
  std::string text;
  for (int guard = 0; stream.GetPos() < stream.GetLength() && guard < 100000; ++guard) {
    const int before = stream.GetPos();
    stream.ReadString(text);
    if (text.size() > 65536) FuzzFailure("a string longer than its limit");
    if (stream.GetPos() == before) break;  // a length that was refused
  }
  // Positions from the data itself, clamped by the stream.
  if (size >= 4) {
    stream.SetPos(int(data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t(data[3]) << 24)));
    std::uint8_t buf[64];
    const int got = stream.Read(buf, sizeof buf);
    if (got < 0 || got > int(sizeof buf) || stream.GetPos() > stream.GetLength()) FuzzFailure("a read past the stream");
  }

  std::vector<std::uint8_t> column = input;
  pel::TransformDataColumn(column.data(), column.size(), 0);
  std::vector<std::uint8_t> back = column;
  pel::TransformDataColumn(back.data(), back.size(), 0);
  if (back != input) FuzzFailure("the column transform does not undo itself");
  if (!pel::IsPictureAbsent(column.size())) {
    std::vector<BYTE> picture(column.begin() + pel::kXmlDeclarationSize, column.end());
    CxImage img;
    img.Decode(picture.data(), picture.size(), CXIMAGE_TYPE_UNKNOWN);
    for (const int type : {CXIMAGE_TYPE_UNKNOWN, CXIMAGE_TYPE_JPG, CXIMAGE_TYPE_PNG}) {
      std::string why;
      if (!cxcheck::IsPictureReadable(picture.data(), picture.size(), type, &why) && why.empty())
        FuzzFailure("a picture refused without a reason");
    }
  }
  CxImage customer;
  std::vector<BYTE> jpeg(input.begin(), input.end());
  customer.Decode(jpeg.data(), jpeg.size(), CXIMAGE_TYPE_JPG);
  cxcheck::IsPictureReadable(jpeg.data(), jpeg.size(), CXIMAGE_TYPE_JPG);
  return 0;
}
