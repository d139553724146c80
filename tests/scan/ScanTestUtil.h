#pragma once
// Shared by the scanner tests: the fixture configuration and scanimage's PNM output.
#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace scantest {

using Options = std::vector<std::pair<std::string, std::string>>;

// Points the scanner library at the fixture configuration (only the test backend).
inline void UseFixture() { setenv("SANE_CONFIG_DIR", SANE_FIXTURE_DIR, 1); }

// scanimage's picture for the options, 8 bits a sample like ours (16-bit
// samples keep their high byte, a PBM set bit is black); null when it fails.
inline QImage Scanimage(const Options& options) {
  // The reference tool now and then hangs inside the test backend (seen with
  // three-pass scans): each run gets a minute, and a hung run is tried again.
  std::string cmd = "timeout -k 5 60 scanimage -d test:0 --format=pnm";
  for (const auto& [name, value] : options) cmd += " '--" + name + "=" + value + "'";
  cmd += " 2>/dev/null";
  std::string data;
  bool done = false;
  for (int attempt = 0; attempt < 3 && !done; ++attempt) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    data.clear();
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) data.append(buf, n);
    const int status = pclose(p);
    done = status == 0;
    // Any failure but the time limit's (exit code 124, or 137 after the kill) is final.
    if (!done && !(WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137))) return {};
  }
  if (!done) return {};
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
