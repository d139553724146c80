// The XML reader and writer on a generated hair-library export (records and
// UU-encoded pictures). Reading is compared with libxml2's reader walking the
// same file in the same run (goal: within 2x); writing the same records with a
// bare buffered writer putting out the same bytes (goal: within 1.5x).
// PELMONT_BENCH_FULL=1 generates the full 20 MB export; by default a 2 MB one
// keeps the smoke run short.
#include "tests/BenchRatio.h"
#include "store/Stream.h"
#include "store/SymbolInfo.h"
#include "store/Xml.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPictureBytes = 48 * 1024;
constexpr std::size_t kSmallBytes = 4 * 1024;

struct Hairstyle {
  CLibraryStoreNameSet set;
  std::vector<BYTE> main, small;
};

struct Export {
  std::string dir, file;
  std::vector<Hairstyle> hairstyles;
  std::size_t bytes = 0;

  Export() {
    const char* full = std::getenv("PELMONT_BENCH_FULL");
    const std::size_t target = full && std::string(full) == "1" ? 20u << 20 : 2u << 20;
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmont-xml-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    file = dir + "/export.xml";
    // UU coding and the escaping of its characters take about 1.85 bytes a byte.
    const std::size_t count = target / ((kPictureBytes + kSmallBytes) * 185 / 100) + 1;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (std::size_t i = 0; i < count; ++i) {
      Hairstyle h;
      h.set.Blank();
      for (int r = 0; r < 2; ++r) {
        CLibraryStoreSymbol rec;
        rec.Description = "Hairstyle " + std::to_string(i) + (r ? " & side" : " <front>");
        rec.Info.HairGender = 1 + r;
        rec.Info.HairType = static_cast<int>(i % 4) + 1;
        rec.Info.OtherText2 = "120,80,520,610";
        rec.Info.OtherText3 = "135";
        if (r == 0)
          h.set.SetRecords({rec});
        else
          h.set.PushBackRecord(rec);
      }
      h.main.resize(kPictureBytes);
      h.small.resize(kSmallBytes);
      for (auto& b : h.main) b = static_cast<BYTE>(next() >> 24);
      for (auto& b : h.small) b = static_cast<BYTE>(next() >> 24);
      hairstyles.push_back(std::move(h));
    }
    CFileStream out(file, CFileStream::Mode::Write);
    Write(out);
    out.Close();
    bytes = std::filesystem::file_size(file);
  }
  ~Export() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void Write(CStream& out) const {
    CXMLWriter w(&out);
    w.addTag("LIBRARY");
    w.addAttribute("name", std::string("bench"));
    for (const Hairstyle& h : hairstyles) {
      w.addTag("SYMBOL");
      h.set.SaveXML(w);
      w.addTag("DATA");
      w.addChildDataUUencode(h.main.data(), static_cast<unsigned>(h.main.size()));
      w.closeTag();
      w.addTag("DATASMALL");
      w.addChildDataUUencode(h.small.data(), static_cast<unsigned>(h.small.size()));
      w.closeTag();
      w.closeTag();
    }
    w.closeTag();
  }
};

Export& Data() {
  static Export e;
  return e;
}

// Reads the export as the library import does: every record, every picture decoded.
void BM_Read_Ours(benchmark::State& state) {
  const Export& e = Data();
  for (auto _ : state) {
    CFileStream in(e.file, CFileStream::Mode::Read);
    CXMLReader r(&in);
    std::string name;
    std::size_t sets = 0, pictureBytes = 0;
    while (r.nextTag(name)) {
      r.intoTag();
      while (r.nextTag(name)) {
        CLibraryStoreNameSet set;
        std::vector<BYTE> picture;
        set.LoadXML(r, [&](const std::string&) {
          std::string inner;
          r.intoTag();
          while (r.nextTag(inner)) {
            unsigned length = 0;
            r.getChildDataUUdecode(picture, length);
            pictureBytes += length;
          }
          r.outofTag();
        });
        ++sets;
      }
      r.outofTag();
    }
    if (sets != e.hairstyles.size()) state.SkipWithError("not every hairstyle was read");
    benchmark::DoNotOptimize(pictureBytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.bytes));
}
BENCHMARK(BM_Read_Ours)->Unit(benchmark::kMillisecond);

// libxml2's reader walking every node of the same file, taking names and text.
void BM_Read_Libxml2(benchmark::State& state) {
  const Export& e = Data();
  for (auto _ : state) {
    xmlTextReaderPtr reader = xmlReaderForFile(e.file.c_str(), nullptr, 0);
    std::size_t elements = 0, text = 0;
    while (xmlTextReaderRead(reader) == 1) {
      const int type = xmlTextReaderNodeType(reader);
      if (type == XML_READER_TYPE_ELEMENT) {
        benchmark::DoNotOptimize(xmlTextReaderConstName(reader));
        ++elements;
      } else if (type == XML_READER_TYPE_TEXT) {
        const xmlChar* v = xmlTextReaderConstValue(reader);
        text += v ? xmlStrlen(v) : 0;
      }
    }
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(elements);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.bytes));
}
BENCHMARK(BM_Read_Libxml2)->Unit(benchmark::kMillisecond);

// The writer putting out the whole export into a file.
void BM_Write_Ours(benchmark::State& state) {
  const Export& e = Data();
  const std::string file = e.dir + "/written.xml";
  for (auto _ : state) {
    CFileStream out(file, CFileStream::Mode::Write);
    e.Write(out);
    out.Flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.bytes));
}
BENCHMARK(BM_Write_Ours)->Unit(benchmark::kMillisecond);

// The same bytes through a bare buffered writer: one fwrite per line.
void BM_Write_Bare(benchmark::State& state) {
  const Export& e = Data();
  static std::vector<std::string> lines;
  if (lines.empty()) {
    std::FILE* f = std::fopen(e.file.c_str(), "rb");
    char buf[8192];
    std::string line;
    while (std::fgets(buf, sizeof buf, f)) lines.emplace_back(buf);
    std::fclose(f);
  }
  const std::string file = e.dir + "/bare.xml";
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::setvbuf(f, nullptr, _IOFBF, 64 * 1024);
    for (const std::string& l : lines) std::fwrite(l.data(), 1, l.size(), f);
    std::fflush(f);
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.bytes));
}
BENCHMARK(BM_Write_Bare)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("export: %zu hairstyles, %zu bytes\n", Data().hairstyles.size(), Data().bytes);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "XML read, ours / libxml2 reader", "BM_Read_Ours", "BM_Read_Libxml2", 2.0);
  benchratio::PrintRatio(reporter, "XML write, ours / bare buffered writer", "BM_Write_Ours", "BM_Write_Bare", 1.5);
  benchmark::Shutdown();
  return 0;
}
