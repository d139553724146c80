// The hair library's XML export and import.
#include "store/LibraryXml.h"
#include "store/LibraryStore.h"
#include "store/Sqlite.h"
#include "store/Stream.h"
#include "store/Xml.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <unistd.h>

namespace {

// Ties an element name in the XML to the picture column it is written from.
struct PictureElement {
  const char* tag;
  pel::PictureColumn column;
};
// The order is a contract with the import: ReadLibraryXml stores the bytes of entry i in
// pictures[i], and CLibraryDb::LoadXML takes index 0 as main, 1 as side, 2 as back and 3 as small.
// Reordering the rows alone would swap pictures without any error.
const PictureElement kPictures[] = {{"DATA", pel::PictureColumn::Main},
                                    {"DATALEFT", pel::PictureColumn::Left},
                                    {"DATABACK", pel::PictureColumn::Back},
                                    {"DATASMALL", pel::PictureColumn::Small}};

}  // namespace

void CLibraryStore::SaveXML(const std::string& path, int withPictures) {
  auto snapshot = GetSnapshot();
  // The temporary name lies in the target's own folder, so the final rename stays on one file
  // system; the process id keeps two running programs apart.
  const std::string tmp = path + ".part" + std::to_string(getpid());
  try {
    CFileStream out(tmp, CFileStream::Mode::Write);
    CXMLWriter w(&out);
    w.addTag("LIBRARY");
    w.addAttribute("name", GetName());
    for (const auto& [id, set] : *snapshot) {
      w.addTag("SYMBOL");
      set->SaveXML(w);
      const std::span<const PictureElement> pictures =
          withPictures ? std::span<const PictureElement>(kPictures) : std::span<const PictureElement>();
      for (const PictureElement& p : pictures) {
        std::unique_ptr<CStream> s = OpenPictureStream(id, p.column);
        if (!s) throw pel::StoreError("The hair library is not open.");
        std::vector<BYTE> bytes = pel::ReadAllBytes(s.get());
        std::size_t skip = 0;
        if (p.column == pel::PictureColumn::Main) {
          if (pel::IsPictureAbsent(bytes.size())) continue;
          // The stored main picture starts with an XML declaration, which the export leaves out.
          skip = pel::kXmlDeclarationSize;
        }
        // Also guards the unsigned subtraction below, which would wrap round if the picture were
        // shorter than skip.
        if (bytes.size() <= skip) continue;
        w.addTag(p.tag);
        w.addChildDataUUencode(bytes.data() + skip, static_cast<unsigned>(bytes.size() - skip));
        w.closeTag();
      }
      w.closeTag();
    }
    w.closeTag();
    // Closed inside the try, so an exception from closing still removes the temporary file and
    // never reaches the rename.
    out.Close();
  } catch (const CXMLException& e) {
    std::remove(tmp.c_str());
    throw pel::StoreError(e.what());
  } catch (...) {
    std::remove(tmp.c_str());
    throw;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // The error text is taken first because remove may overwrite errno.
    std::string error = std::strerror(errno);
    std::remove(tmp.c_str());
    throw pel::StoreError("Cannot write " + path + ": " + error);
  }
}

int CLibraryStore::LoadXML(const std::string&) { return 0; }

std::vector<pel::LibraryXmlEntry> pel::ReadLibraryXml(CStream& in, const std::string& path) {
  std::vector<LibraryXmlEntry> entries;
  try {
    CXMLReader r(&in);
    std::string name;
    bool library = false;
    while (r.nextTag(name)) {
      if (name != "LIBRARY") continue;
      library = true;
      r.intoTag();
      while (r.nextTag(name)) {
        if (name != "SYMBOL") continue;
        LibraryXmlEntry e;
        // The callback gets a child element's name and reads the pictures itself; a name not in
        // kPictures is left alone.
        e.set.LoadXML(r, [&](const std::string& child) {
          for (std::size_t i = 0; i < std::size(kPictures); ++i)
            if (child == kPictures[i].tag) {
              // The picture is the element's first UUENCODE child.
              e.pictures[i].clear();
              // Later UUENCODE children are passed over, but a repeated picture element starts
              // again from empty bytes, so the last one counts.
              bool decoded = false;
              std::string inner;
              r.intoTag();
              while (r.nextTag(inner)) {
                if (inner != "UUENCODE" || decoded) continue;
                unsigned length = 0;
                r.getChildDataUUdecode(e.pictures[i], length);
                decoded = true;
              }
              r.outofTag();
            }
        });
        entries.push_back(std::move(e));
      }
      r.outofTag();
    }
    // An empty LIBRARY element is accepted and gives an empty list.
    if (!library) throw pel::StoreError("The file " + path + " holds no hair library.");
  } catch (const CXMLException& e) {
    throw pel::StoreError(e.what());
  }
  for (const LibraryXmlEntry& e : entries)
    if (e.pictures[0].empty())
      throw pel::StoreError("The hairstyle \"" + e.set.GetRecord(0).Description + "\" in " + path +
                            " has no picture.");
  return entries;
}

int CLibraryDb::LoadXML(const std::string& path) {
  std::vector<pel::LibraryXmlEntry> entries;
  {
    // The inner block closes the file before the database lock is taken.
    CFileStream in(path, CFileStream::Mode::Read);
    entries = pel::ReadLibraryXml(in, path);
  }
  {
    // The lock is declared before the transaction and so is released after it: a rollback still
    // runs under the lock.
    std::lock_guard lock(m_dbMutex);
    pel::db::Transaction t(Writable());
    for (pel::LibraryXmlEntry& e : entries) {
      pel::HairstylePictures p;
      // These pointers borrow from entries, which outlives the transaction. A missing side, back
      // or small picture has length 0 and counts as absent.
      p.main = e.pictures[0].data();
      p.mainLength = static_cast<int>(e.pictures[0].size());
      p.side = e.pictures[1].data();
      p.sideLength = static_cast<int>(e.pictures[1].size());
      p.back = e.pictures[2].data();
      p.backLength = static_cast<int>(e.pictures[2].size());
      p.small = e.pictures[3].data();
      p.smallLength = static_cast<int>(e.pictures[3].size());
      // An ID of -1 marks a set as not stored, so each entry goes in as a new hairstyle.
      e.set.SetSymbolID(-1);
      WriteHairstyle(e.set, p);
    }
    t.commit();
  }
  // Reached only after the commit; an exception above leaves the old snapshot in place.
  ReRead();
  return static_cast<int>(entries.size());
}
