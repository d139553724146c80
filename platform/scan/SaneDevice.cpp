#include "scan/SaneDevice.h"

#include "scan/FrameAssembler.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pel::scan {

std::string StatusText(int status) { return sane_strstatus(static_cast<SANE_Status>(status)); }

bool InitLibrary(int& status) {
  SANE_Int version = 0;
  status = sane_init(&version, nullptr);
  return status == SANE_STATUS_GOOD;
}

void ExitLibrary() { sane_exit(); }

std::vector<DeviceInfo> ListDevices(bool localOnly, int& status) {
  std::vector<DeviceInfo> out;
  const SANE_Device** list = nullptr;
  status = sane_get_devices(&list, localOnly ? SANE_TRUE : SANE_FALSE);
  if (status != SANE_STATUS_GOOD || !list) return out;
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  for (int i = 0; list[i]; ++i)
    out.push_back({text(list[i]->name), text(list[i]->vendor), text(list[i]->model), text(list[i]->type)});
  return out;
}

SaneDevice::~SaneDevice() { Close(); }

int SaneDevice::Open(const std::string& name) {
  Close();
  SANE_Handle h = nullptr;
  int status = sane_open(name.c_str(), &h);
  if (status == SANE_STATUS_GOOD && h) {
    m_handle = h;
    m_name = name;
  }
  return status;
}

void SaneDevice::Close() {
  if (!m_handle) return;
  Cancel();
  sane_close(m_handle);
  m_handle = nullptr;
  m_name.clear();
}

namespace {

// The ids of this process's threads.
std::vector<long> ThreadIds() {
  std::vector<long> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ids.push_back(std::strtol(e->d_name, nullptr, 10));
    closedir(dir);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A thread of this process is at rest: ended, or asleep in an interruptible
// wait (a full pipe, a timer, a lock it does not hold). 'R' (running or
// runnable) and 'D' (an uninterruptible wait, such as a page fault inside the
// allocator) are not at rest.
bool AtRest(long tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
  FILE* f = std::fopen(path, "r");
  if (!f) return true;  // ended
  char line[512];
  const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  const char* close = std::strrchr(line, ')');  // the name may hold spaces and brackets
  if (!close || close[1] != ' ') return true;
  const char state = close[2];
  return state != 'R' && state != 'D';
}

}  // namespace

// CONTRACT: sane_cancel runs only when the threads the backend started for the
// scan are at rest, or after waiting kReaderWait for it.
//
// Why: backends built on the SANE thread helpers (the test backend among them)
// produce the picture on a reader thread that runs with asynchronous
// cancellation, and sane_cancel cancels it wherever it is. When the cancel
// lands while the reader is inside malloc or free (allocating its buffer as it
// starts, freeing it after its last write), the reader dies holding the
// allocator's lock, deadlocks on that lock in its own exit, and the join in
// sane_cancel waits forever. A failed transfer made this likely: the first
// sane_read returns the failure at once, and the cancel followed while the
// reader was still starting. A reader at rest is blocked writing into a full
// pipe, sleeping, or gone; cancelling it there is safe. Left alone, a reader
// always comes to rest soon: nobody drains its pipe any more.
//
// The bound keeps a backend whose thread never rests from hanging the worker;
// the cancel then goes ahead as before.
void SaneDevice::WaitForReaders() {
  constexpr auto kReaderWait = std::chrono::seconds(5);
  const auto deadline = std::chrono::steady_clock::now() + kReaderWait;
  for (;;) {
    m_readers.erase(std::remove_if(m_readers.begin(), m_readers.end(), [](long tid) { return AtRest(tid); }),
                    m_readers.end());
    if (m_readers.empty() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  m_readers.clear();
}

void SaneDevice::Cancel() {
  if (!m_handle) return;
  WaitForReaders();
  sane_cancel(m_handle);
}

int SaneDevice::FindOption(const std::string& name) const {
  if (!m_handle) return -1;
  for (int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
    if (!d) return -1;
    if (d->name && name == d->name) return i;
  }
}

namespace {

std::string FormatValue(const SANE_Option_Descriptor* d, const void* value) {
  switch (d->type) {
    case SANE_TYPE_BOOL: return *static_cast<const SANE_Word*>(value) ? "yes" : "no";
    case SANE_TYPE_INT: return std::to_string(*static_cast<const SANE_Word*>(value));
    case SANE_TYPE_FIXED: {
      double v = SANE_UNFIX(*static_cast<const SANE_Word*>(value));
      char b[64];
      std::snprintf(b, sizeof b, "%g", v);
      return b;
    }
    case SANE_TYPE_STRING: {
      const char* s = static_cast<const char*>(value);
      return std::string(s, strnlen(s, static_cast<std::size_t>(std::max(d->size, 0))));
    }
    default: return {};
  }
}

bool Usable(const SANE_Option_Descriptor* d) {
  return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap) && d->type != SANE_TYPE_GROUP &&
         d->type != SANE_TYPE_BUTTON && (d->type == SANE_TYPE_STRING || d->size == int(sizeof(SANE_Word)));
}

}  // namespace

bool SaneDevice::GetOption(const std::string& name, std::string& value) {
  int i = FindOption(name);
  if (i < 0) return false;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
  if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->size <= 0 || d->size > 65536) return false;
  std::vector<unsigned char> buf(static_cast<std::size_t>(d->size) + 1, 0);
  if (sane_control_option(m_handle, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return false;
  value = FormatValue(d, buf.data());
  return true;
}

int SaneDevice::SetOption(const std::string& name, const std::string& value) {
  int i = FindOption(name);
  if (i < 0) return SANE_STATUS_INVAL;
  const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
  if (!Usable(d)) return SANE_STATUS_INVAL;
  SANE_Word word = 0;
  std::vector<char> text;
  void* arg = &word;
  switch (d->type) {
    case SANE_TYPE_BOOL: word = (value == "yes" || value == "true" || value == "1") ? SANE_TRUE : SANE_FALSE; break;
    case SANE_TYPE_INT: word = static_cast<SANE_Word>(std::strtol(value.c_str(), nullptr, 10)); break;
    case SANE_TYPE_FIXED: word = SANE_FIX(std::strtod(value.c_str(), nullptr)); break;
    case SANE_TYPE_STRING:
      if (d->size <= 0 || value.size() + 1 > std::size_t(d->size)) return SANE_STATUS_INVAL;
      text.assign(std::size_t(d->size), '\0');
      std::memcpy(text.data(), value.data(), value.size());
      arg = text.data();
      break;
    default: return SANE_STATUS_INVAL;
  }
  SANE_Int info = 0;
  return sane_control_option(m_handle, i, SANE_ACTION_SET_VALUE, arg, &info);
}

std::vector<OptionInfo> SaneDevice::Options(const std::vector<std::string>& names) {
  std::vector<OptionInfo> out;
  for (const std::string& name : names) {
    int i = FindOption(name);
    if (i < 0) continue;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
    if (!Usable(d)) continue;
    OptionInfo o;
    o.name = name;
    o.title = d->title ? d->title : name;
    o.kind = d->type == SANE_TYPE_INT     ? OptionInfo::Integer
             : d->type == SANE_TYPE_FIXED ? OptionInfo::Fixed
             : d->type == SANE_TYPE_BOOL  ? OptionInfo::Bool
                                          : OptionInfo::Text;
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
      for (int k = 0; d->constraint.string_list[k]; ++k) o.choices.emplace_back(d->constraint.string_list[k]);
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
      const SANE_Word* w = d->constraint.word_list;
      for (int k = 1; k <= w[0] && k <= 4096; ++k) o.choices.push_back(FormatValue(d, &w[k]));
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
      const SANE_Range* r = d->constraint.range;
      o.min = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(r->min) : r->min;
      o.max = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(r->max) : r->max;
    }
    GetOption(name, o.value);
    out.push_back(std::move(o));
  }
  return out;
}

int SaneDevice::ScanPage(QImage& image, std::string& detail, const std::function<void(int)>& progress,
                         const std::atomic<bool>* stop) {
  image = QImage();
  if (!m_handle) return SANE_STATUS_INVAL;
  FrameAssembler frames;
  m_buffer.resize(kReadSize);
  const auto stopped = [&] {
    if (!stop || !stop->load()) return false;
    Cancel();
    return true;
  };
  for (;;) {
    if (stopped()) return SANE_STATUS_CANCELLED;
    const std::vector<long> before = ThreadIds();
    int status = sane_start(m_handle);
    m_readers.clear();
    for (long tid : ThreadIds())
      if (!std::binary_search(before.begin(), before.end(), tid)) m_readers.push_back(tid);
    if (status != SANE_STATUS_GOOD) return status;
    SANE_Parameters p{};
    status = sane_get_parameters(m_handle, &p);
    if (status != SANE_STATUS_GOOD) return status;
    FrameParams fp;
    fp.format = static_cast<int>(p.format);
    fp.lastFrame = p.last_frame != SANE_FALSE;
    fp.bytesPerLine = p.bytes_per_line;
    fp.pixelsPerLine = p.pixels_per_line;
    fp.lines = p.lines;
    fp.depth = p.depth;
    if (!frames.BeginFrame(fp, detail)) return SANE_STATUS_IO_ERROR;
    const long long expected = p.lines > 0 ? static_cast<long long>(p.lines) * p.bytes_per_line : -1;
    long long got = 0;
    int lastPercent = -1;
    for (;;) {
      if (stopped()) return SANE_STATUS_CANCELLED;
      // The read that completes the frame makes the backend cancel its reader
      // itself: the last byte is read alone, once the reader is at rest (it
      // has written everything and is ending).
      SANE_Int want = kReadSize;
      if (expected > 0 && expected - got <= kReadSize) {
        if (expected - got > 1) {
          want = static_cast<SANE_Int>(expected - got - 1);
        } else {
          WaitForReaders();
          want = 1;
        }
      }
      SANE_Int len = 0;
      status = sane_read(m_handle, m_buffer.data(), want, &len);
      if (status == SANE_STATUS_EOF) break;
      if (status != SANE_STATUS_GOOD) return status;
      if (len < 0 || len > want) {
        detail = "the scanner returned a wrong length";
        return SANE_STATUS_IO_ERROR;
      }
      if (!frames.Append(m_buffer.data(), static_cast<std::size_t>(len), detail)) return SANE_STATUS_IO_ERROR;
      got += len;
      if (progress && expected > 0) {
        int percent = static_cast<int>(std::min<long long>(100, got * 100 / expected));
        if (percent != lastPercent) progress(lastPercent = percent);
      }
    }
    if (!frames.EndFrame(detail)) return SANE_STATUS_IO_ERROR;
    if (fp.lastFrame || frames.Complete()) break;
  }
  if (!frames.Complete()) {
    detail = "the scan ended before its last frame";
    return SANE_STATUS_IO_ERROR;
  }
  image = frames.Image();
  if (image.isNull()) {
    detail = "the picture could not be made";
    return SANE_STATUS_NO_MEM;
  }
  return SANE_STATUS_GOOD;
}

}  // namespace pel::scan
