#pragma once
// Builds one picture from the frames a scanner backend sends. Everything the
// backend says is untrusted: the parameters are checked and the memory they
// ask for is capped before anything is allocated, memory is taken as the data
// arrives (not for what is only announced), data past the announced size is
// dropped, and a frame that ends early gives no picture at all.
//
// Sample layouts (as the backend delivers them):
//   gray or single-colour frames: one sample a pixel; RGB frames: R, G, B;
//   depth 16: two bytes a sample in the host's byte order (only the high 8 bits are kept);
//   depth 1: eight pixels a byte, most significant bit first; in a gray frame a
//   set bit is black, in colour frames a set bit is full intensity;
//   bytes past the pixels of a line (pad bytes) are skipped.
// The picture is QImage::Format_Grayscale8 for gray scans and Format_RGB888 for colour.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pel::scan {

// The frame kinds, numbered as the scanner interface numbers them.
enum class FrameFormat : int { Gray = 0, Rgb = 1, Red = 2, Green = 3, Blue = 4 };

struct FrameParams {
  int format = 0;          // FrameFormat
  bool lastFrame = true;
  int bytesPerLine = 0;
  int pixelsPerLine = 0;
  int lines = 0;           // -1: unknown until the data ends (a hand scanner)
  int depth = 8;
};

class FrameAssembler {
public:
  // Limits: a line at most kMaxPixelsPerLine pixels, a picture at most
  // kMaxLines lines, the bytes of one frame at most kMaxFrameBytes, and the
  // picture's own bytes at most kMaxPictureBytes (a frame of depth 1 is an
  // eighth of its picture, a single-colour frame a third).
  static constexpr int kMaxPixelsPerLine = 100000;
  static constexpr int kMaxLines = 200000;
  static constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 30;
  static constexpr std::size_t kMaxPictureBytes = 1000000000;

  // Forgets everything; the next frame starts a new picture.
  void Reset();
  // Starts a frame. False (error set) for parameters that are invalid, too
  // large, or do not fit the frames before it (three-pass scans).
  bool BeginFrame(const FrameParams& params, std::string& error);
  // Adds bytes of the current frame. False when a frame of unknown length
  // grows past the cap, or when no memory can be had for the picture's lines.
  bool Append(const std::uint8_t* data, std::size_t size, std::string& error);
  // The frame's data ended. False when it ended before the announced lines.
  bool EndFrame(std::string& error);
  // The picture is whole: a gray or RGB frame, or the red, green and blue frames.
  bool Complete() const;
  // The picture, once Complete (a null image before).
  QImage Image() const;

private:
  int Channels(int format) const { return format == int(FrameFormat::Rgb) ? 3 : 1; }
  std::size_t PixelBytes(const FrameParams& p) const;
  // The most lines a frame of these (valid) parameters may have within the limits.
  int MaxLines(const FrameParams& p) const;

  // A gray or RGB frame of known size goes straight into the picture's lines,
  // line by line; three-pass frames and frames of unknown length are kept whole first.
  bool Direct(const FrameParams& p) const {
    return p.lines > 0 && (p.format == int(FrameFormat::Gray) || p.format == int(FrameFormat::Rgb));
  }
  // Converts one line of the frame into the picture's next line; false when
  // there is no memory for it.
  bool PutLine(const std::uint8_t* line);
  // Room for one more picture line in m_pixels, grown as lines arrive.
  bool GrowPixels();
  // The picture's lines as QImage lays them out (aligned to four bytes).
  static std::size_t PictureLineBytes(const FrameParams& p);

  struct FreeBytes {
    void operator()(std::uint8_t* p) const;
  };

  struct Frame {
    FrameParams params;
    std::vector<std::uint8_t> data;
    int lines = 0;  // whole lines received (after EndFrame)
  };
  QImage m_image;                    // direct frames: the picture once whole
  std::unique_ptr<std::uint8_t, FreeBytes> m_pixels;  // direct frames: the picture's lines being filled
  std::size_t m_pixelsCapacity = 0;  // bytes m_pixels holds
  std::vector<std::uint8_t> m_line;  // direct frames: the line being received
  std::size_t m_lineFill = 0;
  int m_row = 0;
  std::vector<Frame> m_frames;  // done frames
  Frame m_current;
  bool m_inFrame = false;
  bool m_haveRed = false, m_haveGreen = false, m_haveBlue = false, m_haveWhole = false;
};

}  // namespace pel::scan
