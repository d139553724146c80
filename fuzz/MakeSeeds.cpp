// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from our
// own codecs and writers. Run once after a format changes:
//   build/fuzz/fuzz_make_seeds fuzz/corpus
// Files that found faults (named "regress-*") are kept by hand beside them.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/imagekit/TestMetafiles.h"
#include "dplay/Frames.h"
#include "imagekit/CxImage.h"
#include "store/Stream.h"

namespace fs = std::filesystem;

namespace {
fs::path g_root;

void Put(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}
void PutText(const std::string& target, const std::string& name, const std::string& text) {
  Put(target, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

CxImage Colour(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x)
      img.SetPixelColor(long(x), long(y), RGBQUAD{BYTE(x * 20), BYTE(y * 25), BYTE((x + y) * 9), 0});
  return img;
}
CxImage Indexed(DWORD w, DWORD h, DWORD bpp) {
  CxImage img;
  img.Create(w, h, bpp);
  const DWORD colours = 1u << bpp;
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) img.SetPixelIndex(long(x), long(y), BYTE((x + 3 * y) % colours));
  return img;
}

void Images() {
  const char* names[] = {"", "bmp", "gif", "jpg", "png", "ico", "tif", "tga", "pcx", "wbmp", "wmf", "jp2", "jpc", "pgx", "pnm", "ras"};
  CxImage alpha = Colour(9, 7);
  alpha.AlphaCreate();
  alpha.AlphaSet(2, 2, 40);
  const struct {
    const char* name;
    CxImage img;
  } pictures[] = {{"rgb", Colour(11, 7)}, {"pal8", Indexed(10, 6, 8)}, {"pal4", Indexed(9, 5, 4)},
                  {"bw", Indexed(13, 4, 1)}, {"alpha", alpha}};
  for (int type = 1; type < 16; ++type) {
    if (type == CXIMAGE_TYPE_WMF) continue;
    for (const auto& p : pictures) {
      CxImage copy = p.img;
      std::vector<BYTE> data;
      if (!copy.Encode(data, type)) continue;
      data.insert(data.begin(), BYTE(type));
      Put("image", std::string(names[type]) + "-" + p.name, data);
      if (std::string(p.name) == "rgb") {
        data[0] = 0;  // the same file with its type detected
        Put("image", std::string("detect-") + names[type], data);
      }
    }
  }
  // Options that take other paths through the codecs.
  const struct {
    int type;
    DWORD option;
    const char* name;
  } options[] = {{CXIMAGE_TYPE_JPG, 16, "jpg-progressive"}, {CXIMAGE_TYPE_TIF, 32773, "tif-packbits"},
                 {CXIMAGE_TYPE_TIF, 7, "tif-jpeg"},        {CXIMAGE_TYPE_PNG, 1, "png-interlaced"},
                 {CXIMAGE_TYPE_TGA, 1, "tga-rle"},         {CXIMAGE_TYPE_BMP, 1, "bmp-rle"}};
  for (const auto& o : options) {
    CxImage copy = o.type == CXIMAGE_TYPE_BMP ? Indexed(12, 6, 8) : Colour(12, 6);
    copy.SetCodecOption(o.option, o.type);
    std::vector<BYTE> data;
    if (!copy.Encode(data, o.type)) continue;
    data.insert(data.begin(), BYTE(o.type));
    Put("image", o.name, data);
  }
  std::vector<BYTE> wmf = testmeta::MakeWmf();
  wmf.insert(wmf.begin(), BYTE(CXIMAGE_TYPE_WMF));
  Put("image", "wmf-rect", wmf);
  for (const auto& p : pictures) {
    std::vector<BYTE> dib = p.img.CopyToDIB();
    dib.insert(dib.begin(), BYTE(16));
    Put("image", std::string("dib-") + p.name, dib);
  }
}

void Streams() {
  CMemStream s;
  s.WriteString("Bob cut");
  s.WriteString(std::string(300, 'x'));
  s.WriteString("");
  Put("store_stream", "strings", s.Bytes());
  CxImage pic = Colour(8, 6);
  for (int type : {CXIMAGE_TYPE_PNG, CXIMAGE_TYPE_JPG, CXIMAGE_TYPE_GIF}) {
    std::vector<BYTE> data;
    pic.Encode(data, type);
    std::vector<std::uint8_t> column(pel::kXmlDeclaration, pel::kXmlDeclaration + pel::kXmlDeclarationSize);
    column.insert(column.end(), data.begin(), data.end());
    pel::TransformDataColumn(column.data(), column.size(), 0);
    Put("store_stream", "main-column-" + std::to_string(type), column);
    if (type == CXIMAGE_TYPE_JPG) Put("store_stream", "customer-jpeg", std::vector<std::uint8_t>(data.begin(), data.end()));
  }
}

void Ini() {
  PutText("ini", "config", "[AppConfig]\r\nVideoDir=/home/salon/Video\r\n");
  PutText("ini", "comments", "# settings\n[AppConfig]\n;VideoDir=/old\nVideoDir=/v\n[Other]\nk=a=b\n# end\n");
  PutText("ini", "bom-and-empty-key", "\xEF\xBB\xBF[AppConfig]\n=orphan\n#=x\n  [Odd\nstray line\nlast=1");
}

void Frames() {
  using namespace dp8::wire;
  const GUID app{0x1234, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  auto frame = [](int selector, Writer w) {
    std::vector<std::uint8_t> f = w.Take();
    std::vector<std::uint8_t> out{std::uint8_t(selector)};
    out.insert(out.end(), f.begin() + long(kHeaderBytes) + 1, f.end());
    return out;
  };
  Put("dplay_frames", "length", {0, 16, 0, 0, 0});
  Put("dplay_frames", "enum-query", frame(1, std::move(Writer(kEnumQuery).Guid(app).U32(7))));
  std::uint8_t proof[kProofBytes] = {};
  Put("dplay_frames", "join", frame(2, std::move(Writer(kJoin).Guid(app).Bytes(proof, sizeof proof).Text(u"Anna", 261))));
  Put("dplay_frames", "enum-response",
      frame(3, std::move(Writer(kEnumResponse).U32(7).Guid(app).Guid(app).U32(0x80).U32(4).U32(1).Text(u"Salon", 259))));
  Put("dplay_frames", "accept",
      frame(4, std::move(Writer(kAccept).U32(3).U32(1).Guid(app).U32(2).U32(1).Text(u"host", 261).U32(2).Text(u"B", 261))));
  Put("dplay_frames", "reject", frame(5, std::move(Writer(kReject).U32(0x80158530u))));
  Put("dplay_frames", "data", frame(6, std::move(Writer(kData).U32(1).Bytes("hello", 5))));
  Put("dplay_frames", "voice", frame(7, std::move(Writer(kVoiceFrom).U32(2).Bytes("\x01\x02", 2))));
  Put("dplay_frames", "joined", frame(8, std::move(Writer(kPlayerJoined).U32(4).Text(u"Carla", 261))));
  Put("dplay_frames", "left", frame(9, std::move(Writer(kPlayerLeft).U32(4))));
}

void FaceModel() {
  Put("face_model", "unpatched", {});
  Put("face_model", "fit-unpatched", {0xFE});
  Put("face_model", "fit-patched-texture", {0xFE, 0x00, 0x00, 0x40, 0x00, 8, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F});
  // A patch of eight 0xFF bytes (a NaN double) early in the model, one inside
  // the triangle list, and a model cut short.
  Put("face_model", "nan-early", {64, 0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  Put("face_model", "big-index", {0x00, 0x10, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F});
  Put("face_model", "cut", {0xFF, 0x00, 0x00, 0x10, 0x00, 0});
}

}  // namespace

int main(int argc, char** argv) {
  g_root = argc > 1 ? argv[1] : "fuzz/corpus";
  Images();
  Streams();
  Ini();
  Frames();
  FaceModel();
  return 0;
}
