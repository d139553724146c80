/*
 * Keeps one process-wide codec pointer, read and replaced atomically and never deleted here.
 */
#include "store/PictureCodec.h"

#include <atomic>

namespace pel {
namespace {
std::atomic<IPictureCodec*> g_codec{nullptr};
}
IPictureCodec* pictureCodec() { return g_codec.load(); }
void setPictureCodec(IPictureCodec* codec) { g_codec.store(codec); }
}  // namespace pel
