// The kit's JPEG and PNG decode and encode and its resampling, each beside the
// same library called directly on the same data, with the ratios printed at the
// end. A 12-megapixel photo by default; the short smoke run (min time below
// 0.01 s) uses 1 megapixel so that it stays fast.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <string>

#include <jpeglib.h>
#include <opencv2/imgproc.hpp>
#include <png.h>

#include "imagekit/CxImage.h"
#include "tests/imagekit/BareJpeg.h"
#include "tests/imagekit/BenchPhoto.h"

namespace {

int g_width = 4000, g_height = 3000;

// A photo-like picture: smooth gradients with some texture, so that both
// codecs work as on a real portrait.
const CxImage& Photo() {
  // Built on the first call from the sizes at that moment and kept, so main must set g_width and
  // g_height before anything calls this.
  static const CxImage img = benchphoto::Make(g_width, g_height);
  return img;
}

// Encodes the photo once per type with the kit, so the bare and kit decoders read identical bytes.
// References stay valid when another type is added, because std::map does not move its elements.
const std::vector<BYTE>& Encoded(int type) {
  static std::map<int, std::vector<BYTE>> cache;
  auto it = cache.find(type);
  if (it == cache.end()) {
    std::vector<BYTE> data;
    Photo().Encode(data, type);
    it = cache.emplace(type, std::move(data)).first;
  }
  return it->second;
}

// ---- the bare libraries -------------------------------------------------------------

bool BareJpegEncode(const BYTE* pixels, int w, int h, std::vector<BYTE>& out) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  // jpeg_std_error fills in all the handlers, so error_exit is replaced after it. The default
  // handler ends the process; JpegFail jumps back to the setjmp below instead.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegFail;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buf);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // Starting from a null buffer makes the library allocate one. jpeg_destroy_compress does not
  // release it, hence the separate free on both ways out.
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  // Needs the input colour space set above, and resets the compression settings, so the quality
  // has to come after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and occupy 16. At 4000 or
  // 1200 pixels the padding is zero.
  const size_t stride = ((size_t(w) * 3 + 3) / 4) * 4;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<BYTE*>(pixels) + stride * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the last data and stores the final buf and size, so the copy to out can only follow
  // it.
  jpeg_finish_compress(&cinfo);
  out.assign(buf, buf + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buf);
  return true;
}

bool BarePngDecode(const std::vector<BYTE>& data, std::vector<BYTE>& out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data.data(), data.size())) return false;
  // Reading the header sets the format to the file's own; overriding it here asks for BGR
  // conversion. The size below depends on this format.
  img.format = PNG_FORMAT_BGR;
  out.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means rows without padding, which matches the size just reserved: 4000 x
  // 3000 x 3 = 36,000,000 bytes.
  const bool ok = png_image_finish_read(&img, nullptr, out.data(), 0, nullptr);
  png_image_free(&img);
  return ok;
}

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  // The pointer is the vector given to png_set_write_fn. Data is appended, so the caller must
  // empty the vector before each encode.
  auto* v = static_cast<std::vector<BYTE>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}
// Nothing is buffered here, but passing null instead would make libpng use its default flush,
// which treats the pointer as a FILE.
void PngFlush(png_structp) {}

bool BarePngEncode(const BYTE* pixels, int w, int h, std::vector<BYTE>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp to this point, so a failure in any later call ends here and
  // returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  // PNG stores red first while the buffer holds blue first; libpng swaps the bytes as each row is
  // written.
  png_set_bgr(png);
  const size_t stride = ((size_t(w) * 3 + 3) / 4) * 4;
  for (int y = 0; y < h; ++y) png_write_row(png, pixels + stride * size_t(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- benchmarks ---------------------------------------------------------------------

void SetBytes(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * g_width * g_height); }

// Both sides decode into new memory, as a caller that keeps the picture must
// (on a busy machine the first touch of fresh pages can cost more than the
// decoding itself).
void BM_JpegDecode_Bare(benchmark::State& state) {
  const auto& data = Encoded(CXIMAGE_TYPE_JPG);
  for (auto _ : state) {
    std::vector<BYTE> out;
    benchmark::DoNotOptimize(BareJpegDecode(data, out));
  }
  // Counts pixels: 10 iterations at 4000 x 3000 make 120,000,000 items.
  SetBytes(state);
}
void BM_JpegDecode_Kit(benchmark::State& state) {
  const auto& data = Encoded(CXIMAGE_TYPE_JPG);
  for (auto _ : state) {
    CxImage img;
    benchmark::DoNotOptimize(img.Decode(data.data(), data.size(), CXIMAGE_TYPE_JPG));
  }
  SetBytes(state);
}
void BM_JpegEncode_Bare(benchmark::State& state) {
  const CxImage& p = Photo();
  std::vector<BYTE> out;
  for (auto _ : state) benchmark::DoNotOptimize(BareJpegEncode(p.GetBits(), g_width, g_height, out));
  SetBytes(state);
}
void BM_JpegEncode_Kit(benchmark::State& state) {
  const CxImage& p = Photo();
  std::vector<BYTE> out;
  for (auto _ : state) benchmark::DoNotOptimize(p.Encode(out, CXIMAGE_TYPE_JPG));
  SetBytes(state);
}
void BM_PngDecode_Bare(benchmark::State& state) {
  const auto& data = Encoded(CXIMAGE_TYPE_PNG);
  for (auto _ : state) {
    std::vector<BYTE> out;
    benchmark::DoNotOptimize(BarePngDecode(data, out));
  }
  SetBytes(state);
}
void BM_PngDecode_Kit(benchmark::State& state) {
  const auto& data = Encoded(CXIMAGE_TYPE_PNG);
  for (auto _ : state) {
    CxImage img;
    benchmark::DoNotOptimize(img.Decode(data.data(), data.size(), CXIMAGE_TYPE_PNG));
  }
  SetBytes(state);
}
void BM_PngEncode_Bare(benchmark::State& state) {
  const CxImage& p = Photo();
  std::vector<BYTE> out;
  for (auto _ : state) {
    // PngWrite appends, so without this the output would grow with every iteration. Clearing keeps
    // the capacity, so later iterations need not allocate it again.
    out.clear();
    benchmark::DoNotOptimize(BarePngEncode(p.GetBits(), g_width, g_height, out));
  }
  SetBytes(state);
}
void BM_PngEncode_Kit(benchmark::State& state) {
  const CxImage& p = Photo();
  std::vector<BYTE> out;
  for (auto _ : state) benchmark::DoNotOptimize(p.Encode(out, CXIMAGE_TYPE_PNG));
  SetBytes(state);
}
// Halving and enlarging by 1.5, bilinear and bicubic.
void BM_Resample_OpenCV(benchmark::State& state) {
  const CxImage& p = Photo();
  // Wraps the photo's memory without copying, with the kit's row length as the step. The
  // const_cast is only there because cv::Mat takes a non-const pointer.
  const cv::Mat src(g_height, g_width, CV_8UC3, const_cast<BYTE*>(p.GetBits()), p.GetEffWidth());
  // The first argument is a percentage: 50 turns 4000 x 3000 into 2000 x 1500, and 150 into 6000 x
  // 4500.
  const double k = state.range(0) / 100.0;
  const int flags = state.range(1) == IM_BICUBIC ? cv::INTER_CUBIC : cv::INTER_LINEAR;
  for (auto _ : state) {
    cv::Mat dst;
    cv::resize(src, dst, cv::Size(int(g_width * k), int(g_height * k)), 0, 0, flags);
    benchmark::DoNotOptimize(dst.data);
  }
  // Items are still source pixels: enlarging to 150 percent counts 12 million while 27 million are
  // written.
  SetBytes(state);
}
void BM_Resample_Kit(benchmark::State& state) {
  const CxImage& p = Photo();
  const double k = state.range(0) / 100.0;
  for (auto _ : state) {
    CxImage out;
    // The photo is shared by all the benchmarks, so the result is requested in out rather than in
    // place.
    benchmark::DoNotOptimize(const_cast<CxImage&>(p).Resample2(long(g_width * k), long(g_height * k),
                                                               int(state.range(1)), OM_REPEAT, &out, true));
  }
  SetBytes(state);
}

// Keeps every run's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Single runs, or the median when repetitions are asked for.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // Stored under the run name without an aggregate suffix, so main finds it with or without
      // repetitions. Once a median is stored, single runs no longer overwrite it.
      if (r.run_type == Run::RT_Iteration && !medians.count(r.run_name.str())) times[r.run_name.str()] = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[r.run_name.str()] = r.GetAdjustedRealTime();
        medians.insert(r.run_name.str());
      }
    }
    // The base class still has to print the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

}  // namespace

BENCHMARK(BM_JpegDecode_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Kit)->Unit(benchmark::kMillisecond);
// The arguments become part of the benchmark's name, and the keys in main spell them out. Change
// both together, or the ratio is silently left out.
BENCHMARK(BM_Resample_OpenCV)->Args({50, IM_BILINEAR})->Args({150, IM_BICUBIC})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample_Kit)->Args({50, IM_BILINEAR})->Args({150, IM_BICUBIC})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Has to come before Initialize, which removes the flags it recognises from argv, and before the
  // first Photo() call, which fixes the size.
  benchphoto::SizeFromArgs(argc, argv, g_width, g_height);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Photo();  // fixture outside the timings
  Encoded(CXIMAGE_TYPE_JPG);
  Encoded(CXIMAGE_TYPE_PNG);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The goals are only printed; missing them does not change the exit code.
  std::printf("\nKit / bare library on %d x %d (goal: decode <= 1.15, resample <= 1.20)\n", g_width, g_height);
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_JpegDecode_Kit", "BM_JpegDecode_Bare"},
      {"BM_JpegEncode_Kit", "BM_JpegEncode_Bare"},
      {"BM_PngDecode_Kit", "BM_PngDecode_Bare"},
      {"BM_PngEncode_Kit", "BM_PngEncode_Bare"},
      {"BM_Resample_Kit/50/2", "BM_Resample_OpenCV/50/2"},
      {"BM_Resample_Kit/150/4", "BM_Resample_OpenCV/150/4"},
  };
  for (const auto& [kit, bare] : pairs) {
    const auto a = reporter.times.find(kit), b = reporter.times.find(bare);
    // A benchmark left out by a filter or ended by an error has no time, so its pair is skipped.
    // The last test prevents division by zero.
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
    // Both sides are wall times in milliseconds, so the unit cancels: 115 over 100 prints 1.150.
    std::printf("  %-24s / %-26s = %.3f\n", kit, bare, a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
