#pragma once
// Shared by the video tests: fake devices and the message log in a temporary
// folder, event pumping, and answers for modal dialogs.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace videotest {

namespace fs = std::filesystem;

inline void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(2000);
  }
}

// Pumps until cond holds or ms pass; the final value of cond.
inline bool PumpUntil(const std::function<bool()>& cond, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (cond()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(2000);
  }
  return cond();
}

// Runs act on the next modal dialog once it is shown (accept, reject, or
// anything that inspects it first).
inline void OnNextModal(std::function<void(QDialog*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start();
}

// A temporary folder per test, with the component's environment pointed into it.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("video-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("STROVIK_MESSAGE_LOG", (dir_ / "messages.log").c_str(), 1);
    ::setenv("STROVIK_DEVICES", "Cam A=videotestsrc:640x480;Cam B=videotestsrc:any", 1);
    ::unsetenv("STROVIK_FILTERS");
  }
  void TearDown() override {
    ::unsetenv("STROVIK_MESSAGE_LOG");
    ::unsetenv("STROVIK_DEVICES");
    ::unsetenv("STROVIK_FILTERS");
    fs::remove_all(dir_);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    std::ifstream in(dir_ / "messages.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static std::vector<unsigned char> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::uint32_t U32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
  }
  fs::path dir_;
};

// What a finished MPEG-4 AVI file must have: RIFF/AVI, the MP42 FourCC, a
// frame count in the main header and the idx1 index. Empty when all hold.
inline std::string AviProblems(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 0x40) return "too short";
  if (b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "AVI ") != 0) return "not RIFF/AVI";
  if (b.find("MP42") == std::string::npos) return "no MP42";
  const auto u = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
  };
  if (u(0x30) == 0) return "no frames counted";
  if (b.find("idx1") == std::string::npos) return "no idx1";
  return {};
}

// A shown window with a black background, for finding where video lands.
inline QWidget* BlackOwner(int w, int h) {
  auto* owner = new QWidget;
  owner->resize(w, h);
  QPalette pal = owner->palette();
  pal.setColor(QPalette::Window, Qt::black);
  owner->setPalette(pal);
  owner->setAutoFillBackground(true);
  owner->show();
  return owner;
}

// Share of pixels in rect brighter than a threshold on any channel.
inline double BrightShare(const QImage& img, const QRect& rect, int threshold = 80) {
  int bright = 0, all = 0;
  const QRect r = rect.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x, ++all) {
      const QRgb c = img.pixel(x, y);
      if (qRed(c) > threshold || qGreen(c) > threshold || qBlue(c) > threshold) ++bright;
    }
  return all ? double(bright) / all : 0.0;
}

}  // namespace videotest
