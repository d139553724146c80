#pragma once
// Shared by the scanner tests: the fixture configuration and scanimage's PNM output.
#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace scantest {

using Options = std::vector<std::pair<std::string, std::string>>;

// Points the scanner library at the fixture configuration (only the test backend).
inline void UseFixture() { setenv("SANE_CONFIG_DIR", SANE_FIXTURE_DIR, 1); }

// scanimage's picture for the options, 8 bits a sample like ours (16-bit
// samples keep their high byte, a PBM set bit is black); null when it fails.
inline QImage Scanimage(const Options& options) {
  std::string cmd = "scanimage -d test:0 --format=pnm";
  for (const auto& [name, value] : options) cmd += " '--" + name + "=" + value + "'";
  cmd += " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string data;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) data.append(buf, n);
  if (pclose(p) != 0) return {};
  // Header: magic, width, height, maxval (none for P4), each after white space and comments.
  std::size_t pos = 2;
  auto number = [&]() {
    while (pos < data.size()) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else if (isspace(static_cast<unsigned char>(data[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    long v = 0;
    while (pos < data.size() && isdigit(static_cast<unsigned char>(data[pos]))) v = v * 10 + (data[pos++] - '0');
    return v;
  };
  if (data.size() < 3 || data[0] != 'P') return {};
  const char kind = data[1];
  const int w = static_cast<int>(number()), h = static_cast<int>(number());
  const long maxval = kind == '4' ? 1 : number();
  ++pos;  // the one white-space character before the samples
  const bool color = kind == '6';
  QImage image(w, h, color ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
  const int samples = w * (color ? 3 : 1);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(data.data()) + pos;
  const std::size_t pixelBytes =
      kind == '4' ? std::size_t((w + 7) / 8) : std::size_t(samples) * (maxval > 255 ? 2 : 1);
  if (h <= 0 || data.size() < pos + pixelBytes * std::size_t(h)) return {};
  // scanimage writes the backend's lines whole, pad bytes included: the rows
  // are as long as the data says, the pixels their first bytes.
  const std::size_t rowBytes = std::max(pixelBytes, (data.size() - pos) / std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = s + rowBytes * std::size_t(y);
    unsigned char* out = image.scanLine(y);
    for (int i = 0; i < samples; ++i) {
      if (kind == '4')
        out[i] = ((row[i / 8] >> (7 - i % 8)) & 1) ? 0 : 255;
      else if (maxval > 255)
        out[i] = row[2 * i];  // big-endian: the high byte first
      else
        out[i] = row[i];
    }
  }
  return image;
}

}  // namespace scantest
