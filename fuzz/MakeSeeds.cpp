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
#include "fuzz/LibraryXmlWriter.h"
#include "imagekit/CxImage.h"
#include "store/Stream.h"
#include "strovik/CClipIndex.h"
#include "strovik/NetFormat.h"
#include "workspace/dialogs/PaletteFile.h"

namespace fs = std::filesystem;

namespace {
// Set by main before the writers run; Put builds each path from it.
fs::path g_root;

// An existing file of the same name is overwritten, so a rerun refreshes the seeds and leaves
// files with other names alone. Empty data still makes a file, of length zero.
void Put(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}
// A literal passed here ends at its first NUL, so seeds that contain zero bytes have to go through
// Put.
void PutText(const std::string& target, const std::string& name, const std::string& text) {
  Put(target, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The colour varies with both coordinates. The factors keep the pictures used here within a byte:
// at width 12 the largest x * 20 is 220.
CxImage Colour(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x)
      img.SetPixelColor(long(x), long(y), RGBQUAD{BYTE(x * 20), BYTE(y * 25), BYTE((x + y) * 9), 0});
  return img;
}
// The depth sets the palette size: 1, 4 and 8 bits give 2, 16 and 256 colours. The remainder keeps
// the index inside it: at 4 bits, x = 8 and y = 4 give 20, which becomes 4. Each row starts three
// further on, so neighbouring rows differ.
CxImage Indexed(DWORD w, DWORD h, DWORD bpp) {
  CxImage img;
  img.Create(w, h, bpp);
  const DWORD colours = 1u << bpp;
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x) img.SetPixelIndex(long(x), long(y), BYTE((x + 3 * y) % colours));
  return img;
}

// An image seed is one lead byte followed by the file. The byte is the type number, 0 for a type
// to be detected, or 16 for a bare DIB.
void Images() {
  // Indexed by type number, so the order has to match the CXIMAGE_TYPE values, and the loop's
  // bound of 16 the number of entries. Entry 0 is a placeholder.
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
    // The metafile seed comes from MakeWmf further down, not from encoding a picture.
    if (type == CXIMAGE_TYPE_WMF) continue;
    for (const auto& p : pictures) {
      CxImage copy = p.img;
      std::vector<BYTE> data;
      // A codec may refuse a picture, for instance for its depth; that pair is then left out, so
      // the set of seeds depends on what the codecs accept.
      if (!copy.Encode(data, type)) continue;
      data.insert(data.begin(), BYTE(type));
      Put("image", std::string(names[type]) + "-" + p.name, data);
      // One detected seed per type is enough, so only the rgb picture gets a second copy.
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
    // Run-length coding in BMP files works on palette indexes, so this option gets an 8-bit
    // picture and the others a 24-bit one.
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
    // One past the loop's last type number, so it cannot be mistaken for one of the encoded types.
    dib.insert(dib.begin(), BYTE(16));
    Put("image", std::string("dib-") + p.name, dib);
  }
}

// The strings cover an ordinary length, one above 255, which a single length byte cannot hold, and
// an empty one.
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
    // The declaration is put in front first, so the transform covers it together with the picture.
    pel::TransformDataColumn(column.data(), column.size(), 0);
    Put("store_stream", "main-column-" + std::to_string(type), column);
    // The JPEG is also stored as encoded, without declaration or transform.
    if (type == CXIMAGE_TYPE_JPG) Put("store_stream", "customer-jpeg", std::vector<std::uint8_t>(data.begin(), data.end()));
  }
}

// The texts cover both line endings, comment lines with either sign, a value that itself holds an
// equals sign, a byte order mark, an empty key, an unclosed section name and a last line without a
// line break.
void Ini() {
  PutText("ini", "config", "[AppConfig]\r\nVideoDir=/home/salon/Video\r\n");
  PutText("ini", "comments", "# settings\n[AppConfig]\n;VideoDir=/old\nVideoDir=/v\n[Other]\nk=a=b\n# end\n");
  PutText("ini", "bom-and-empty-key", "\xEF\xBB\xBF[AppConfig]\n=orphan\n#=x\n  [Odd\nstray line\nlast=1");
}

void Frames() {
  using namespace dp8::wire;
  const GUID app{0x1234, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Takes the finished frame, drops its header and the byte after it, and puts the selector in
  // front. A frame must therefore be longer than kHeaderBytes, or the copied range would be
  // reversed.
  auto frame = [](int selector, Writer w) {
    std::vector<std::uint8_t> f = w.Take();
    std::vector<std::uint8_t> out{std::uint8_t(selector)};
    out.insert(out.end(), f.begin() + long(kHeaderBytes) + 1, f.end());
    return out;
  };
  // Written by hand rather than through Writer: selector 0 and four bytes, which read as a
  // little-endian number give 16.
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
  Put("dplay_frames", "voice-session", frame(10, std::move(Writer(kVoiceSession).U32(1).U32(3).Guid(app))));
}

void FaceModel() {
  // An empty seed is a case of its own: the model without any patch.
  Put("face_model", "unpatched", {});
  Put("face_model", "fit-unpatched", {0xFE});
  Put("face_model", "fit-patched-texture", {0xFE, 0x00, 0x00, 0x40, 0x00, 8, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F});
  // A patch of eight 0xFF bytes (a NaN double) early in the model, one inside
  // the triangle list, and a model cut short.
  Put("face_model", "nan-early", {64, 0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  Put("face_model", "big-index", {0x00, 0x10, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F});
  Put("face_model", "cut", {0xFF, 0x00, 0x00, 0x10, 0x00, 0});
}

// The first seed goes through the library writer. The others are literal text, for spellings and
// damage the writer would not produce.
void Xml() {
  std::vector<pel::LibraryXmlEntry> entries(2);
  for (pel::LibraryXmlEntry& e : entries) e.set.Blank();
  CLibraryStoreSymbol& a = entries[0].set.GetRecord(0);
  // Angle brackets, an ampersand and quotes make the writer escape the text.
  a.Name = "Bob <short> & \"neat\"";
  a.Reference = "ref";
  a.Description = "Bob cut";
  a.NameType = 2;
  a.Info.Direction = 1;
  a.Info.HairGender = 1;
  a.Info.OtherText2 = "10,20,110,220";
  a.Info.OtherText3 = "1";
  a.Fields.push_back(CSymbolField{"F1", "", "def", 0, 0, 10});
  entries[0].set.PPP = 3;
  entries[0].set.ORIENTATION = 1;
  CxImage pic = Colour(5, 4);
  std::vector<BYTE> png;
  pic.Encode(png, CXIMAGE_TYPE_PNG);
  entries[0].pictures[0].assign(png.begin(), png.end());
  // Pictures 1 and 2 stay empty and are skipped, so this entry has only DATA and DATASMALL. Five
  // bytes are no multiple of three, the group uuencoding works in, so the last group is a partial
  // one.
  entries[0].pictures[3] = {1, 2, 3, 4, 5};
  CLibraryStoreSymbol& b = entries[1].set.GetRecord(0);
  // Text outside ASCII, so one character takes several bytes.
  b.Description = "长发";
  entries[1].pictures[0] = {0xFF, 0xD8, 0xFF, 0xD9};
  Put("xml", "library", fuzzsupport::WriteLibraryXml(entries));
  // The single byte E7 is a letter only in the declared encoding; in UTF-8 it would need bytes
  // after it. The escape ends there because o is no hex digit; a letter from a to f would be taken
  // into it.
  PutText("xml", "latin1",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LIBRARY><SYMBOL><DETAILS><DESCRIPTION>Fran\xe7oise</DESCRIPTION>"
          "</DETAILS><DATA><UUENCODE size='3'>\n#86)C\n</UUENCODE></DATA></SYMBOL></LIBRARY>");
  // Collects loose spellings: attributes without quotes, numeric and unknown entities, a reference
  // to character zero and one above 10FFFF, the highest code point, a negative number and an empty
  // element.
  PutText("xml", "entities-comments",
          "<!-- a comment --><LIBRARY a=b c='d' e=\"&#x41;&#66;&lt;\"><SYMBOL><PPP>7</PPP><DETAILS><NAME type=3>"
          "&amp;&bogus;&#0;&#x110000;</NAME><INFO><HAIRTYPE>-5</HAIRTYPE></INFO><FIELD><FT>FFFFFFFF</FT>"
          "<POS>1.5,-2</POS></FIELD></DETAILS><DATA><UUENCODE size='1'>!80``\n</UUENCODE></DATA><X/></SYMBOL></LIBRARY>");
  // Declares a size of 1 GiB for a single short line of data, so the declared size and the data
  // disagree.
  PutText("xml", "big-size", "<LIBRARY><SYMBOL><DATA><UUENCODE size='1073741824'>!80``\n</UUENCODE></DATA></SYMBOL></LIBRARY>");
  // The two closing tags are in the wrong order.
  PutText("xml", "mismatch", "<LIBRARY><SYMBOL><DETAILS></SYMBOL></DETAILS></LIBRARY>");
}

// The names have 13, 300, 0 and 70000 characters. The long ones exceed what one byte (255) and two
// bytes (65535) can count, so each needs a wider length.
void ClipIndex() {
  strovik::CClipIndex index;
  index.AddClip(0, "clip_0001.avi");
  index.AddClip(61000, std::string(300, 'n'));
  index.AddClip(120500, "");
  Put("clip_index", "three-clips", index.Serialize());
  strovik::CClipIndex wide;
  wide.AddClip(7, std::string(70000, 'w'));
  Put("clip_index", "long-name", wide.Serialize());
  // From here on the indexes are written byte by byte, for contents AddClip and Serialize would
  // not give. The first two begin with the same four bytes; other-magic differs in them.
  Put("clip_index", "wide-marker", {0x4E, 0x61, 0xBC, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFE, 0xFF});
  Put("clip_index", "huge-count", {0x4E, 0x61, 0xBC, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 'a'});
  Put("clip_index", "other-magic", {1, 2, 3, 4, 0, 0, 0, 0});
}

void Palettes() {
  RGBQUAD palette[256];
  // Each channel follows its own formula, so entries differ from each other and swapped channels
  // would show.
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), BYTE(i % 7)};
  // The first byte is the number of entries the dialog's palette holds (255 stands for 256).
  auto withSize = [](int n, const QByteArray& file) {
    std::vector<std::uint8_t> out{std::uint8_t(n == 256 ? 255 : n)};
    out.insert(out.end(), file.begin(), file.end());
    return out;
  };
  Put("palette", "riff-16", withSize(16, WriteRiffPalette(palette, 16)));
  Put("palette", "riff-256", withSize(256, WriteRiffPalette(palette, 256)));
  // The dialog's size and the file's count differ on purpose: 4 entries are loaded where 16 are
  // held.
  Put("palette", "riff-4-into-16", withSize(16, WriteRiffPalette(palette, 4)));
  Put("palette", "jasc",
      withSize(4, "JASC-PAL\r\n0100\r\n4\r\n0 0 0\r\n255 128 64\r\n300 -5 7\r\n1 2 3\r\n"));
  // Announces 257 entries, one more than a palette of 256 can hold, and supplies a single line.
  // The seed above it has components outside 0 to 255, namely 300 and -5.
  Put("palette", "jasc-too-many", withSize(2, "JASC-PAL\n0100\n257\n1 2 3\n"));
  Put("palette", "jasc-no-count", withSize(2, "JASC-PAL\n0100"));
  // Only "JASC" is looked at: the rest of the first line and the second line are skipped.
  Put("palette", "jasc-other-header", withSize(3, "JASC palette\r\nv2\r\n2\r\n1 2 3 4 5 6\r\n"));
  // Eight entries of four bytes need 32 bytes, so a file cut to 30 ends before its last entry
  // whatever the header takes.
  Put("palette", "riff-cut", withSize(8, WriteRiffPalette(palette, 8).left(30)));
}

void ScanFrames() {
  // Steps: 0 begin (format, last, depth index, pixels (3), lines (3, signed), kind, length (3)),
  // 1 data (length 2, bytes), 2 end, 3 take the picture (odd operand: reset). Depth index 0 is 8 bits.
  auto begin = [](std::vector<std::uint8_t>& s, int format, int depthIndex, int pixels, int lines, int pad) {
    // A negative line count is stored as its magnitude with bit 23 set: -1 becomes 0x800001. A
    // plain two's complement value would not give that form in three bytes.
    const std::uint32_t l = lines < 0 ? 0x800000u | std::uint32_t(-lines) : std::uint32_t(lines);
    // Numbers go low byte first. A gray frame of 6 pixels, 4 lines and 2 pad bytes becomes 0, 1,
    // 1, 0, then 6, 0, 0, then 4, 0, 0, then 0 and 2, 0, 0. The pad has one byte here, so it must
    // stay below 256.
    const std::uint8_t step[] = {0, std::uint8_t(format + 1), 1, std::uint8_t(depthIndex),
                                 std::uint8_t(pixels), std::uint8_t(pixels >> 8), std::uint8_t(pixels >> 16),
                                 std::uint8_t(l), std::uint8_t(l >> 8), std::uint8_t(l >> 16), 0, std::uint8_t(pad), 0, 0};
    s.insert(s.end(), step, step + sizeof step);
  };
  auto bytes = [](std::vector<std::uint8_t>& s, int n, int seed) {
    // The length has two bytes, so a chunk may hold at most 65535.
    s.insert(s.end(), {1, std::uint8_t(n), std::uint8_t(n >> 8)});
    for (int i = 0; i < n; ++i) s.push_back(std::uint8_t(i * 7 + seed));
  };
  // One frame each: format, depth index, pixels, lines, pad bytes, data chunks, the steps after it.
  const struct {
    const char* name;
    int format, depthIndex, pixels, lines, pad;
    std::vector<int> chunks;
    std::vector<std::uint8_t> tail;
  } frames[] = {{"gray-8", 0, 0, 6, 4, 2, {13, 19}, {2, 3, 0}},
                {"rgb-16", 1, 2, 3, 3, 0, {54}, {2, 3, 1}},
                {"ended-early", 0, 0, 8, 10, 0, {20}, {2, 3, 0}}};
  // The gray rows are 6 + 2 = 8 bytes, so 4 lines need 32 = 13 + 19, and the first chunk ends
  // inside the second row. The colour frame needs 3 pixels * 3 channels * 2 bytes * 3 lines = 54.
  // The last has 20 of its 80 bytes when it ends.
  for (const auto& f : frames) {
    std::vector<std::uint8_t> s;
    begin(s, f.format, f.depthIndex, f.pixels, f.lines, f.pad);
    for (int n : f.chunks) bytes(s, n, n);
    s.insert(s.end(), f.tail.begin(), f.tail.end());
    Put("scan_frames", f.name, s);
  }
  std::vector<std::uint8_t> three;
  // Three frames follow each other, each with its own end step, and the picture is taken once
  // after the last. At 1 bit, 16 pixels are 2 bytes, so the data of 6, 8 and 10 bytes gives 3, 4
  // and 5 lines: the passes differ in height.
  for (int c = 2; c <= 4; ++c) {
    begin(three, c, 1, 16, -1, 0);
    bytes(three, 2 * (c + 1), c);
    three.push_back(2);
  }
  three.insert(three.end(), {3, 0});
  Put("scan_frames", "three-pass-1bit-unknown-lines", three);
}

void NetVideo() {
  using namespace strovik;
  // Messages: a sender byte, a 2-byte length, the bytes.
  auto add = [](std::vector<std::uint8_t>& s, int sender, const std::vector<std::uint8_t>& m) {
    // The length is cut to two bytes, so a message has to be shorter than 65536 bytes to be read
    // back whole.
    s.insert(s.end(), {std::uint8_t(sender), std::uint8_t(m.size()), std::uint8_t(m.size() >> 8)});
    s.insert(s.end(), m.begin(), m.end());
  };
  const std::uint8_t sample[] = {0, 0, 1, 0xB6, 1, 2, 3};
  std::vector<std::uint8_t> session;
  // The order is that of a conversation: sender 1 asks for the format, sender 2 answers with it
  // and then sends a key frame and a shorter sample without the key flag. The repeated request
  // comes while data is already flowing.
  add(session, 1, FormatRequestMessage());
  add(session, 2, FormatMessage(DefaultNetMediaFormat()));
  add(session, 2, MediaDataMessage(kSampleKeyFrame, 0, sample, sizeof sample));
  add(session, 2, MediaDataMessage(0, 333333, sample, 3));
  add(session, 1, FormatRequestMessage());
  Put("net_video", "session", session);
  std::vector<std::uint8_t> formats;
  // Three codecs with unusual numbers: a negative one, a large one and an odd one. The two
  // messages after them are raw bytes, only four and three long.
  add(formats, 3, FormatMessage(MakeNetMediaFormat({FourCC("DIVX"), 640, -480, 0, 0})));
  add(formats, 3, FormatMessage(MakeNetMediaFormat({FourCC("MP43"), 16, 4096, 417083, 1000})));
  add(formats, 3, FormatMessage(MakeNetMediaFormat({FourCC("XVID"), 15, 100, 1, 0})));
  add(formats, 4, {3, 0, 0, 0});
  add(formats, 4, {12, 0, 0});
  Put("net_video", "formats", formats);
}

}  // namespace

int main(int argc, char** argv) {
  // The default is relative, so without an argument the result depends on the working directory.
  // The writers share nothing but this root, so their order does not matter.
  g_root = argc > 1 ? argv[1] : "fuzz/corpus";
  Images();
  Streams();
  Ini();
  Frames();
  FaceModel();
  Xml();
  ClipIndex();
  Palettes();
  ScanFrames();
  NetVideo();
  return 0;
}
