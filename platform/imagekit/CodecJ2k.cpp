// JPEG 2000 (JP2 files and J2K/JPC code streams) through OpenJPEG, in memory.
#include <algorithm>
#include <cmath>
#include <memory>

#include <openjpeg.h>

#include "imagekit/CodecUtil.h"

namespace cxcodec {
namespace {

// The state behind the OpenJPEG callbacks. Reading uses data and size; writing sets out and leaves
// size 0. The callbacks tell the two modes apart by whether out is null.
struct MemStream {
  const BYTE* data = nullptr;
  std::vector<BYTE>* out = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

// Delivers what is left when fewer than n bytes remain. OpenJPEG takes -1, not 0, as the end of
// the stream.
OPJ_SIZE_T ReadFn(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  if (s->pos >= s->size) return OPJ_SIZE_T(-1);
  const size_t take = std::min(size_t(n), s->size - s->pos);
  std::memcpy(buf, s->data + s->pos, take);
  s->pos += take;
  return take;
}
// Writes at pos and grows the vector only past its end. After a seek backwards it thus overwrites
// in place, which the JP2 encoder needs to fill in a box length once it is known.
OPJ_SIZE_T WriteFn(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  if (s->pos + n > s->out->size()) s->out->resize(s->pos + n);
  std::memcpy(s->out->data() + s->pos, buf, n);
  s->pos += n;
  return n;
}
// Moves relative to pos. When reading, a skip past the end parks pos at the end and reports -1;
// when writing, the vector is extended with zero bytes up to the target.
OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  const std::int64_t target = std::int64_t(s->pos) + n;
  if (target < 0) return -1;
  const size_t limit = s->out ? SIZE_MAX : s->size;
  if (size_t(target) > limit) {
    s->pos = s->size;
    return -1;
  }
  if (s->out && size_t(target) > s->out->size()) s->out->resize(size_t(target));
  s->pos = size_t(target);
  return n;
}
// Moves to an absolute position. A reader may go to the end but not beyond it; a writer may, and
// the gap is filled with zeros.
OPJ_BOOL SeekFn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  if (n < 0) return OPJ_FALSE;
  if (!s->out && size_t(n) > s->size) return OPJ_FALSE;
  if (s->out && size_t(n) > s->out->size()) s->out->resize(size_t(n));
  s->pos = size_t(n);
  return OPJ_TRUE;
}

// Keeps the first message only and strips its line breaks, so it can be appended to the codec's
// own text. If it stays empty, the callers use a general text instead.
void OnError(const char* msg, void* user) {
  auto* e = static_cast<std::string*>(user);
  if (e->empty() && msg) {
    *e = msg;
    while (!e->empty() && (e->back() == '\n' || e->back() == '\r')) e->pop_back();
  }
}
void OnQuiet(const char*, void*) {}

// These deleters let unique_ptr release the OpenJPEG objects on every early return below.
struct CodecDel {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDel {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDel {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// The stream keeps a pointer to m and does not own it, so m must outlive the stream. Both callers
// declare m first, which makes it the last of the two to be destroyed.
opj_stream_t* MakeStream(MemStream& m, bool input) {
  opj_stream_t* s = opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
  if (!s) return nullptr;
  opj_stream_set_user_data(s, &m, nullptr);
  // OpenJPEG works out from this length how many bytes are left to read; for output there is
  // nothing to announce.
  opj_stream_set_user_data_length(s, input ? m.size : 0);
  if (input) opj_stream_set_read_function(s, ReadFn);
  else opj_stream_set_write_function(s, WriteFn);
  opj_stream_set_skip_function(s, SkipFn);
  opj_stream_set_seek_function(s, SeekFn);
  return s;
}

// Checks the code stream's image and tile sizes (its SIZ segment) before the
// decoder sets up its tiles: a few bytes can promise millions of tiles, and the
// decoder allocates and works through each. The standard numbers tiles from
// 0 to 65534.
// Returns an empty text when the sizes are sound or no SIZ segment is found
// (then the decoder reports what is wrong).
std::string CheckCodestreamSize(const BYTE* data, size_t size, bool codestream) {
  Reader r(data, size);
  if (!codestream) {
    // JP2: boxes (u32 length, type; length 1: u64 follows; 0: to the end) until the code stream box.
    bool found = false;
    while (!found && r.left() >= 8) {
      const size_t start = r.pos();
      std::uint64_t length = r.u32be();
      const DWORD type = r.u32be();
      if (length == 1) length = (std::uint64_t(r.u32be()) << 32) | r.u32be();
      else if (length == 0) length = size - start;
      // A box must cover at least the header just read and end within the data. The first
      // condition makes each step move forward, so the walk cannot loop on one box.
      if (!r.ok() || length < r.pos() - start || length > size - start) return {};
      if (type == 0x6A703263u) found = true;  // "jp2c"
      else r.seek(start + size_t(length));
    }
    if (!found) return {};
  }
  // 0xFF4F starts a code stream and 0xFF51 its SIZ segment, which has to come directly after.
  if (r.u16be() != 0xFF4F || r.u16be() != 0xFF51) return {};
  r.u16be();  // segment length
  r.u16be();  // capabilities
  // The sizes are far edges on the reference grid, so the picture's width is xsiz - xo. Holding
  // the 32-bit fields in 64 bits keeps the sums and products below from wrapping.
  const std::uint64_t xsiz = r.u32be(), ysiz = r.u32be(), xo = r.u32be(), yo = r.u32be();
  const std::uint64_t xt = r.u32be(), yt = r.u32be(), xto = r.u32be(), yto = r.u32be();
  if (!r.ok()) return {};
  // The order matters: only once xsiz > xo and ysiz > yo hold are the differences meaningful. The
  // area limit of 2^28 equals 16384 x 16384 pixels.
  if (xsiz <= xo || ysiz <= yo || xsiz - xo > kMaxSide || ysiz - yo > kMaxSide ||
      (xsiz - xo) * (ysiz - yo) > (std::uint64_t(1) << 28))
    return "invalid picture size";
  // Refusing zero tile sizes here also keeps the division below from dividing by zero.
  if (xt == 0 || yt == 0 || xto > xo || yto > yo) return "invalid tile size";
  // Divisions round up, so a partial tile at an edge counts. With 256 x 256 tiles and no offsets,
  // 1000 x 600 gives 4 * 3 = 12 tiles.
  const std::uint64_t tiles = ((xsiz - xto + xt - 1) / xt) * ((ysiz - yto + yt - 1) / yt);
  if (tiles > 65535) return "too many tiles";
  // Every tile has at least one tile part in the stream (a 12-byte SOT segment
  // and a 2-byte SOD marker); the decoder would otherwise work through tiles
  // that the file cannot hold.
  if (tiles > size / 14 + 1) return "the data is too short for its tiles";
  return {};
}

}  // namespace

bool DecodeJ2k(const BYTE* data, size_t size, CxImage& img, bool codestream) {
  // The two containers differ only in their first bytes; follow the data.
  const int detected = CxImage::DetectType(data, size);
  if (detected == CXIMAGE_TYPE_JP2) codestream = false;
  else if (detected == CXIMAGE_TYPE_JPC) codestream = true;
  if (const std::string bad = CheckCodestreamSize(data, size, codestream); !bad.empty())
    return Fail(img, "JPEG-2000: " + bad);
  std::string error;
  MemStream m;
  m.data = data;
  m.size = size;
  std::unique_ptr<opj_stream_t, StreamDel> stream(MakeStream(m, true));
  std::unique_ptr<opj_codec_t, CodecDel> codec(opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!stream || !codec) return Fail(img, "JPEG-2000: cannot start the decoder");
  // Set before the first call that can fail with a message, so that error can explain it.
  opj_set_error_handler(codec.get(), OnError, &error);
  opj_set_warning_handler(codec.get(), OnQuiet, nullptr);
  opj_set_info_handler(codec.get(), OnQuiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec.get(), &params)) return Fail(img, "JPEG-2000: cannot start the decoder");
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw) || !raw)
    return Fail(img, "JPEG-2000: " + (error.empty() ? std::string("invalid header") : error));
  std::unique_ptr<opj_image_t, ImageDel> image(raw);
  const std::uint64_t w = std::uint64_t(image->x1) - image->x0, h = std::uint64_t(image->y1) - image->y0;
  // Checked again on the decoder's own numbers, because CheckCodestreamSize also returns an empty
  // text when it finds no sizes. The order tests also reject a w or h that wrapped in the
  // subtraction above.
  if (image->x1 <= image->x0 || image->y1 <= image->y0 || w > kMaxSide || h > kMaxSide || w * h > (1ull << 28))
    return Fail(img, "JPEG-2000: invalid picture size");
  if (image->numcomps < 1 || image->numcomps > 16384) return Fail(img, "JPEG-2000: invalid component count");
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
    return Fail(img, "JPEG-2000: " + (error.empty() ? std::string("cannot decode the data") : error));
  const OPJ_UINT32 nc = image->numcomps;
  // Only the first four components are ever sampled, so only they are checked. The conditions keep
  // sample from dividing by zero, shifting by a negative count or computing w - 1 from 0.
  for (OPJ_UINT32 c = 0; c < std::min<OPJ_UINT32>(nc, 4); ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0 || comp.prec == 0 || comp.prec > 31)
      return Fail(img, "JPEG-2000: invalid component");
  }
  // One component is grey, two are grey and alpha, three are colour, four are colour and alpha.
  // Components past the fourth are ignored.
  const bool colour = nc >= 3;
  const bool alpha = nc == 2 || nc >= 4;
  if (!img.Create(DWORD(w), DWORD(h), colour ? 24 : 8, codestream ? CXIMAGE_TYPE_JPC : CXIMAGE_TYPE_JP2)) return false;
  if (alpha) img.AlphaCreate();
  // Sample of component c at picture pixel (x, y), top-down, scaled to 8 bits.
  auto sample = [&](OPJ_UINT32 c, std::uint64_t x, std::uint64_t y) -> BYTE {
    const opj_image_comp_t& comp = image->comps[c];
    // Maps a pixel to the component's own grid, which may be coarser: at dx = 2 and no offsets,
    // pixels 6 and 7 share sample 3. With image->x0 = 1, dx = 2 and comp.x0 = 1, pixel 0 gives 0,
    // below comp.x0, and takes the first sample. Positions past the last sample use the last.
    std::uint64_t cx = (x + image->x0) / comp.dx, cy = (y + image->y0) / comp.dy;
    cx = cx >= comp.x0 ? cx - comp.x0 : 0;
    cy = cy >= comp.y0 ? cy - comp.y0 : 0;
    cx = std::min<std::uint64_t>(cx, comp.w - 1);
    cy = std::min<std::uint64_t>(cy, comp.h - 1);
    std::int64_t v = comp.data[cy * comp.w + cx];
    // Shifts signed samples to start at zero: at 8 bits, -128 becomes 0 and 127 becomes 255.
    if (comp.sgnd) v += std::int64_t(1) << (comp.prec - 1);
    // Scales by the largest value of the precision, here with rounding: at 12 bits, 4095 gives 255
    // and 2048 gives 128. Below 8 bits the division truncates: at 4 bits, 8 gives 136.
    if (comp.prec > 8) v = (v * 255 + ((std::int64_t(1) << comp.prec) - 1) / 2) / ((std::int64_t(1) << comp.prec) - 1);
    else if (comp.prec < 8) v = v * 255 / ((std::int64_t(1) << comp.prec) - 1);
    return BYTE(std::clamp<std::int64_t>(v, 0, 255));
  };
  for (std::uint64_t y = 0; y < h; ++y) {
    // Samples come top-down while the picture's rows are bottom-up, so the first line goes to row
    // h - 1.
    const DWORD row = DWORD(h - 1 - y);
    BYTE* d = img.GetBits(row);
    BYTE* a = img.AlphaGetPointer(0, long(row));
    for (std::uint64_t x = 0; x < w; ++x) {
      if (colour) {
        // Pixels are stored blue, green, red, hence component 2 first.
        d[3 * x] = sample(2, x, y);
        d[3 * x + 1] = sample(1, x, y);
        d[3 * x + 2] = sample(0, x, y);
        if (a) a[x] = sample(3, x, y);
      } else {
        d[x] = sample(0, x, y);
        if (a) a[x] = sample(1, x, y);
      }
    }
  }
  return true;
}

bool EncodeJ2k(const CxImage& src, std::vector<BYTE>& out, bool codestream) {
  CxImage& errImg = const_cast<CxImage&>(src);
  const DWORD w = src.GetWidth(), h = src.GetHeight();
  const bool grey = src.IsIndexed() && src.GetBpp() == 8 && src.IsGrayScale();
  const bool alpha = src.AlphaIsValid();
  // Pictures that are not 8-bit grey are widened to three colour components. Alpha is always the
  // last component, so DecodeJ2k can recognise it from the count alone.
  const OPJ_UINT32 nc = (grey ? 1 : 3) + (alpha ? 1 : 0);
  opj_image_cmptparm_t cp[4] = {};
  for (OPJ_UINT32 c = 0; c < nc; ++c) {
    cp[c].dx = cp[c].dy = 1;
    cp[c].w = w;
    cp[c].h = h;
    cp[c].prec = 8;
    cp[c].sgnd = 0;
  }
  std::unique_ptr<opj_image_t, ImageDel> image(
      opj_image_create(nc, cp, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!image) return Fail(errImg, "JPEG-2000: cannot allocate the picture");
  image->x0 = image->y0 = 0;
  image->x1 = w;
  image->y1 = h;
  // From this flag OpenJPEG marks the component as opacity in a JP2 file; a bare code stream has
  // no place for it.
  if (alpha) image->comps[nc - 1].alpha = 1;
  for (DWORD y = 0; y < h; ++y) {
    const DWORD row = h - 1 - y;
    for (DWORD x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const RGBQUAD c = src.GetPixelColor(long(x), long(row), true);
      if (grey) {
        image->comps[0].data[i] = c.rgbRed;
      } else {
        image->comps[0].data[i] = c.rgbRed;
        image->comps[1].data[i] = c.rgbGreen;
        image->comps[2].data[i] = c.rgbBlue;
      }
      if (alpha) image->comps[nc - 1].data[i] = c.rgbReserved;
    }
  }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  // Each resolution level halves the picture; small pictures need fewer
  // (a code block of the lowest level must still have a pixel).
  int levels = 1;
  // The count includes the full-size level. A shorter side of 16 gives 5 levels, that is 16, 8, 4,
  // 2 and 1 pixels; from 32 on the limit of 6 applies.
  for (DWORD side = std::min(w, h); side >= 2 && levels < 6; side /= 2) ++levels;
  params.numresolution = levels;
  params.tcp_numlayers = 1;
  const int q = src.GetJpegQuality();
  if (q >= 100) {
    params.irreversible = 0;  // lossless 5/3 wavelet
    // Rate 0 sets no size limit on the layer, so nothing is cut off and the reversible wavelet
    // stays lossless.
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
  } else {
    // Quality q asks for a peak signal-to-noise ratio of 20 + 0.3 q dB.
    params.irreversible = 1;
    params.cp_fixed_quality = 1;
    // Quality 75 asks for 42.5 dB. The clamp lifts values below 1 to 20.3 dB.
    params.tcp_distoratio[0] = 20.0f + 0.3f * float(std::clamp(q, 1, 99));
  }
  // The colour transform mixes the first three components, which a grey picture does not have;
  // alpha is left out of it.
  params.tcp_mct = grey ? 0 : 1;
  std::string error;
  std::unique_ptr<opj_codec_t, CodecDel> codec(opj_create_compress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) return Fail(errImg, "JPEG-2000: cannot start the encoder");
  opj_set_error_handler(codec.get(), OnError, &error);
  opj_set_warning_handler(codec.get(), OnQuiet, nullptr);
  opj_set_info_handler(codec.get(), OnQuiet, nullptr);
  if (!opj_setup_encoder(codec.get(), &params, image.get()))
    return Fail(errImg, "JPEG-2000: " + (error.empty() ? std::string("cannot set up the encoder") : error));
  MemStream m;
  // out should come in empty: writing starts at position 0 and never shrinks the vector, and the
  // final test takes an empty vector as failure.
  m.out = &out;
  std::unique_ptr<opj_stream_t, StreamDel> stream(MakeStream(m, false));
  if (!stream) return Fail(errImg, "JPEG-2000: cannot start the encoder");
  if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
      !opj_end_compress(codec.get(), stream.get()))
    return Fail(errImg, "JPEG-2000: " + (error.empty() ? std::string("cannot encode the picture") : error));
  stream.reset();
  return !out.empty() || Fail(errImg, "JPEG-2000: empty result");
}

}  // namespace cxcodec
