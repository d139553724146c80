#pragma once
// Byte streams of the data stores: the abstract CStream, a memory stream, and
// the database streams over one picture column of one row.
//
// Layout of the main hair picture column [Symbol].[Data]: bytes 0..38 are the
// XML declaration (kXmlDeclaration, 39 bytes with its line feed), the picture
// file bytes follow. The whole column passes through TransformDataColumn; every
// other picture column holds plain file bytes. A column of 39 bytes or fewer
// counts as absent (IsPictureAbsent).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pel {
namespace db {
class Connection;
}

// The picture columns the stores read and write.
enum class PictureColumn : int {
  Main,      // [Symbol].[Data], transformed
  Left,      // [Symbol].[DataLeft]
  Back,      // [Symbol].[DataBack]
  Small,     // [Symbol].[DataSmall]
  Customer,  // [CustomerSymbol].[Data]
};

inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
inline constexpr int kXmlDeclarationSize = 39;
static_assert(sizeof(kXmlDeclaration) - 1 == kXmlDeclarationSize);

inline bool IsPictureAbsent(std::size_t columnLength) { return columnLength <= kXmlDeclarationSize; }

// The reversible byte transform of [Data], applied in place to bytes that stand
// at column positions columnPos, columnPos+1, ... It is its own inverse.
// FORMAT: databases outlive builds; the key must never change. Key index i is
// the column position for the declaration (positions 0..38) and position - 39
// for the picture, so a picture written right after the declaration is keyed
// from its own first byte; key(i) = (0xA5 + 29 * (i mod 256)) mod 256, XORed in.
void TransformDataColumn(std::uint8_t* bytes, std::size_t count, std::size_t columnPos);

}  // namespace pel

class CStream {
public:
  virtual ~CStream() = default;
  // Commits written bytes (database streams); does nothing for a read stream.
  virtual void Flush() = 0;
  // Flush, then position 0.
  virtual void Close() = 0;
  virtual int GetOrientation() { return 0; }
  // Appends count bytes.
  virtual void Write(const void* data, int count) = 0;
  // Copies at most count bytes from the position, advances it, returns the number copied.
  virtual int Read(void* buffer, int count) = 0;
  virtual void SetPos(int position) = 0;
  virtual int GetPos() = 0;
  // A 4-byte little-endian length, then the bytes, both through Write.
  virtual void WriteString(const std::string& text);
  // Empties text; reads a length; a length of 1..65536 is followed by that many
  // bytes (kept up to a first zero byte); any other length leaves text empty.
  virtual CStream& ReadString(std::string& text);
  virtual int GetLength() = 0;
};

// A stream over bytes held in memory.
class CMemStream : public CStream {
public:
  CMemStream() = default;
  explicit CMemStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  void Flush() override {}
  void Close() override { m_pos = 0; }
  void Write(const void* data, int count) override;
  int Read(void* buffer, int count) override;
  void SetPos(int position) override;
  int GetPos() override { return m_pos; }
  int GetLength() override { return static_cast<int>(m_bytes.size()); }

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

protected:
  std::vector<std::uint8_t> m_bytes;
  int m_pos = 0;
};

// A stream over a file, read or written through the C library's buffer.
// Write mode creates (or empties) the file. Flush and Close throw
// pel::StoreError when the file cannot be written; the destructor closes the
// file and swallows errors, so writers call Close themselves.
class CFileStream : public CStream {
public:
  enum class Mode { Read, Write };
  // Throws pel::StoreError when the file cannot be opened.
  CFileStream(const std::string& path, Mode mode);
  ~CFileStream() override;
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;
  void Flush() override;
  // Flush, then the bytes are on the disk (write mode); position 0.
  void Close() override;
  void Write(const void* data, int count) override;
  int Read(void* buffer, int count) override;
  void SetPos(int position) override;
  int GetPos() override;
  int GetLength() override;

private:
  std::FILE* m_file = nullptr;
  std::string m_path;
  bool m_writing;
  long m_length = 0;  // read mode: the file's size
};

// A database stream: one picture column of one row, held in memory.
// Read mode (1) loads the column once, when the stream is made; a missing row
// reads as an empty column. Write mode (0) collects the bytes and writes them at
// Flush, inside the caller's transaction: the main and customer columns get a
// new row (the old row of the id, when it is not -1, is deleted when the stream
// is made); the side, back and small columns replace the column of the existing
// row. After Flush the stream reads as the committed column. The destructor
// flushes a stream that was not flushed and swallows any error; store operations
// call Flush themselves, so errors reach them. ASSUMPTION: a read-mode stream
// (and a flushed one) never touches the connection again, so the streams a
// store hands out may outlive the store.
class CStreamDbColumn : public CMemStream {
public:
  CStreamDbColumn(pel::db::Connection& db, int mode, int symbolId, pel::PictureColumn column);
  ~CStreamDbColumn() override;
  void Flush() override;
  void Close() override;
  void Write(const void* data, int count) override;
  // The row's id; after Flush of a new row, the id the database gave it.
  int GetSymbolID() const { return m_symbolId; }

private:
  pel::db::Connection& m_db;
  pel::PictureColumn m_column;
  int m_symbolId;
  bool m_writing;
};

class CStreamDb : public CStreamDbColumn {
public:
  CStreamDb(pel::db::Connection& db, int mode, int symbolId)
      : CStreamDbColumn(db, mode, symbolId, pel::PictureColumn::Main) {}
};
class CStreamDbLeft : public CStreamDbColumn {
public:
  CStreamDbLeft(pel::db::Connection& db, int mode, int symbolId)
      : CStreamDbColumn(db, mode, symbolId, pel::PictureColumn::Left) {}
};
class CStreamDbBack : public CStreamDbColumn {
public:
  CStreamDbBack(pel::db::Connection& db, int mode, int symbolId)
      : CStreamDbColumn(db, mode, symbolId, pel::PictureColumn::Back) {}
};
class CStreamDbSmall : public CStreamDbColumn {
public:
  CStreamDbSmall(pel::db::Connection& db, int mode, int symbolId)
      : CStreamDbColumn(db, mode, symbolId, pel::PictureColumn::Small) {}
};
class CStreamImageDb : public CStreamDbColumn {
public:
  CStreamImageDb(pel::db::Connection& db, int mode, int symbolId)
      : CStreamDbColumn(db, mode, symbolId, pel::PictureColumn::Customer) {}
};

namespace pel {

// The whole of a stream from its start (empty for a null stream).
std::vector<std::uint8_t> ReadAllBytes(CStream* stream);

// A read-only connection of its own to a store's file, for a thread that loads
// pictures (thumbnail loaders). One reader belongs to one thread at a time.
class CPictureReader {
public:
  // Throws StoreError when the file cannot be opened.
  explicit CPictureReader(const std::string& file);
  ~CPictureReader();
  CPictureReader(const CPictureReader&) = delete;
  CPictureReader& operator=(const CPictureReader&) = delete;
  // A read stream over one picture column; an empty stream for a missing row.
  // Throws StoreError when the file cannot be read.
  std::unique_ptr<CStream> Open(PictureColumn column, int symbolId);

private:
  std::unique_ptr<db::Connection> m_db;
};

}  // namespace pel
