#pragma once
// A thin layer over the scanner library (SANE). Not thread-safe: every call
// belongs to one thread (the scanner worker of CTwain); another thread stops a
// scan under way through the flag ScanPage watches.
#include <QImage>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace pel::scan {

// Status values as the library numbers them.
enum Status : int {
  kGood = 0, kUnsupported = 1, kCancelled = 2, kDeviceBusy = 3, kInval = 4, kEof = 5, kJammed = 6,
  kNoDocs = 7, kCoverOpen = 8, kIoError = 9, kNoMem = 10, kAccessDenied = 11
};
// The library's own text for a status.
std::string StatusText(int status);

struct DeviceInfo {
  std::string name, vendor, model, type;
};

// A settable option as the dialog offers it.
struct OptionInfo {
  std::string name, title;
  enum Kind { Text, Integer, Fixed, Bool } kind = Text;
  std::vector<std::string> choices;  // the values the option allows (empty: any within the range)
  double min = 0, max = 0;           // a range, when there are no choices
  std::string value;                 // the current value as text
};

// sane_init / sane_exit; Init may be called again after Exit.
bool InitLibrary(int& status);
void ExitLibrary();
// The devices the library finds (local ones only when localOnly).
std::vector<DeviceInfo> ListDevices(bool localOnly, int& status);

class SaneDevice {
public:
  SaneDevice() = default;
  ~SaneDevice();
  SaneDevice(const SaneDevice&) = delete;
  SaneDevice& operator=(const SaneDevice&) = delete;

  int Open(const std::string& name);
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }
  const std::string& Name() const { return m_name; }

  // The options named (those the device has, active and settable), in that order.
  std::vector<OptionInfo> Options(const std::vector<std::string>& names);
  // Sets an option from text ("yes"/"no" for a switch); the library's status
  // (kInval for an unknown or inactive option or a value it refuses).
  int SetOption(const std::string& name, const std::string& value);
  bool GetOption(const std::string& name, std::string& value);

  // Scans one picture (all its frames). kGood with the picture; otherwise the
  // status that ended it (kNoDocs: the feeder is empty; kCancelled: stop was
  // seen set, the scan is then already cancelled), with detail for an
  // assembly failure (kIoError). progress gets 0..100 when the size is known.
  // stop, when given, may be set from any thread; it is read between reads.
  int ScanPage(QImage& image, std::string& detail, const std::function<void(int)>& progress,
               const std::atomic<bool>* stop = nullptr);
  // Ends a scan (after the last page, or after a failure). Waits first, for a
  // bounded time, until the threads the backend started for this scan are at
  // rest (see the note in the source).
  void Cancel();

  // Bytes asked for per read.
  static constexpr int kReadSize = 32 * 1024;

private:
  int FindOption(const std::string& name) const;
  void WaitForReaders();
  void* m_handle = nullptr;
  std::vector<long> m_readers;  // ids of the threads the backend started in the last sane_start
  std::string m_name;
  std::vector<unsigned char> m_buffer;
};

}  // namespace pel::scan
