#pragma once
// The seam between the stores and the image kit: customer pictures are kept as
// JPEG bytes, and the stores reach the codec only through this interface. The
// program installs the image kit's codec at start-up; tests install a fake.
#include <cstddef>
#include <cstdint>
#include <vector>

class CxImage;  // the image kit's picture; the stores never look inside it

namespace pel {

class IPictureCodec {
public:
  virtual ~IPictureCodec() = default;
  // The picture's image type code (2 = GIF).
  virtual int GetType(const CxImage& image) const = 0;
  // Encodes the picture as JPEG into out; false when it cannot.
  virtual bool EncodeJpeg(const CxImage& image, std::vector<std::uint8_t>& out) = 0;
  // Decodes JPEG bytes into image; true when image then holds a valid picture.
  virtual bool DecodeJpeg(const std::uint8_t* data, std::size_t size, CxImage& image) = 0;
};

inline constexpr int kImageTypeGif = 2;

// The codec in use, or null while none is installed (pictures then cannot be
// added or read, and those operations return false).
IPictureCodec* pictureCodec();
// Installs a codec (not owned); null removes it.
void setPictureCodec(IPictureCodec* codec);

}  // namespace pel
