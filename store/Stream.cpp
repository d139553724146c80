/*
 * Moves picture bytes between callers and database columns, memory or files behind one stream
 * interface. A read stream over a column loads it whole when made; a write stream collects bytes
 * in memory and runs its SQL at Flush. Only the main column is transformed, on load and on store,
 * so stream users see plain bytes. The destructors report nothing, so a writer has to call Flush
 * or Close itself to learn of a StoreError.
 */
#include "store/Stream.h"

#include "store/Sqlite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace pel {

void TransformDataColumn(std::uint8_t* bytes, std::size_t count, std::size_t columnPos) {
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t pos = columnPos + k;
    // The index restarts after the declaration: position 38 has index 38, position 39 has index 0
    // again. A column handled in pieces comes out as in one call if each piece passes its true
    // position.
    std::size_t i = pos < kXmlDeclarationSize ? pos : pos - kXmlDeclarationSize;
    // The cast keeps the low byte of the sum: index 4 gives 165 + 116 = 281, so the key is 25.
    bytes[k] ^= static_cast<std::uint8_t>(0xA5 + 29 * (i & 0xFF));
  }
}

namespace {

// One of insert and update is set for each column, and deleteRow goes with insert. CStreamDbColumn
// tests insert to choose between replacing the row and updating it.
struct ColumnSql {
  const char* select;
  const char* insert;  // null: the column is updated in place
  const char* update;
  const char* deleteRow;
};

// The statements of each column (cached per connection by address).
const ColumnSql& SqlFor(PictureColumn c) {
  static const ColumnSql main{"SELECT [Data] FROM [Symbol] WHERE [SymbolID]=?",
                              "INSERT INTO [Symbol]([Data]) VALUES(?)", nullptr,
                              "DELETE FROM [Symbol] WHERE [SymbolID]=?"};
  static const ColumnSql left{"SELECT [DataLeft] FROM [Symbol] WHERE [SymbolID]=?", nullptr,
                              "UPDATE [Symbol] SET [DataLeft]=? WHERE [SymbolID]=?", nullptr};
  static const ColumnSql back{"SELECT [DataBack] FROM [Symbol] WHERE [SymbolID]=?", nullptr,
                              "UPDATE [Symbol] SET [DataBack]=? WHERE [SymbolID]=?", nullptr};
  static const ColumnSql small{"SELECT [DataSmall] FROM [Symbol] WHERE [SymbolID]=?", nullptr,
                               "UPDATE [Symbol] SET [DataSmall]=? WHERE [SymbolID]=?", nullptr};
  static const ColumnSql customer{"SELECT [Data] FROM [CustomerSymbol] WHERE [SymbolID]=?",
                                  "INSERT INTO [CustomerSymbol]([Data]) VALUES(?)", nullptr,
                                  "DELETE FROM [CustomerSymbol] WHERE [SymbolID]=?"};
  switch (c) {
    case PictureColumn::Main: return main;
    case PictureColumn::Left: return left;
    case PictureColumn::Back: return back;
    case PictureColumn::Small: return small;
    case PictureColumn::Customer: return customer;
  }
  return main;
}

// The column's plain bytes (the main column untransformed); empty for a missing row.
std::vector<std::uint8_t> LoadColumn(db::Connection& db, PictureColumn column, int symbolId) {
  std::vector<std::uint8_t> bytes;
  db::Stmt s = db.query(SqlFor(column).select);
  s.bind(1, symbolId);
  if (s.step()) {
    std::size_t n = 0;
    const std::uint8_t* p = s.columnBlob(0, n);
    // A column longer than a stream can address is refused rather than cut.
    if (n > static_cast<std::size_t>(INT32_MAX)) throw StoreError("The picture is too large.");
    if (n) bytes.assign(p, p + n);
  }
  if (column == PictureColumn::Main) TransformDataColumn(bytes.data(), bytes.size(), 0);
  return bytes;
}

}  // namespace

// Leaves the stream's position after the last byte read, not where the caller had it. A short read
// shrinks the result to the bytes that arrived.
std::vector<std::uint8_t> ReadAllBytes(CStream* stream) {
  std::vector<std::uint8_t> bytes;
  if (!stream) return bytes;
  bytes.resize(static_cast<std::size_t>(std::max(stream->GetLength(), 0)));
  stream->SetPos(0);
  const int got = bytes.empty() ? 0 : stream->Read(bytes.data(), static_cast<int>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
  return bytes;
}

CPictureReader::CPictureReader(const std::string& file)
    : m_db(std::make_unique<db::Connection>(file, db::OpenMode::ReadOnly)) {}

CPictureReader::~CPictureReader() = default;

std::unique_ptr<CStream> CPictureReader::Open(PictureColumn column, int symbolId) {
  return std::make_unique<CMemStream>(LoadColumn(*m_db, column, symbolId));
}

}  // namespace pel

// ---------------------------------------------------------------- CStream

void CStream::WriteString(const std::string& text) {
  std::uint32_t n = static_cast<std::uint32_t>(text.size());
  std::uint8_t len[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                         static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  Write(len, 4);
  Write(text.data(), static_cast<int>(text.size()));
}

CStream& CStream::ReadString(std::string& text) {
  text.clear();
  std::uint8_t len[4];
  if (Read(len, 4) != 4) return *this;
  std::uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<std::uint32_t>(len[3]) << 24);
  // The position stays just after the four length bytes here; the bytes of a refused text are not
  // skipped.
  if (n < 1 || n > 65536) return *this;
  std::string buf(n, '\0');
  int got = Read(buf.data(), static_cast<int>(n));
  buf.resize(static_cast<std::size_t>(std::max(got, 0)));
  // The position has moved past all the bytes read even when a zero byte cuts the text, so the
  // next field still lines up.
  text.assign(buf.c_str());  // up to a first zero byte
  return *this;
}

// ---------------------------------------------------------------- CMemStream

void CMemStream::Write(const void* data, int count) {
  if (count <= 0 || !data) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Goes to the end whatever m_pos is, and leaves m_pos alone.
  m_bytes.insert(m_bytes.end(), p, p + count);
}

int CMemStream::Read(void* buffer, int count) {
  if (count <= 0 || !buffer || m_pos >= GetLength()) return 0;
  int n = std::min(count, GetLength() - m_pos);
  std::memcpy(buffer, m_bytes.data() + m_pos, static_cast<std::size_t>(n));
  m_pos += n;
  return n;
}

void CMemStream::SetPos(int position) { m_pos = std::clamp(position, 0, GetLength()); }

// ---------------------------------------------------------------- CStreamDbColumn

CStreamDbColumn::CStreamDbColumn(pel::db::Connection& db, int mode, int symbolId, pel::PictureColumn column)
    : m_db(db), m_column(column), m_symbolId(symbolId), m_writing(mode == 0) {
  const auto& sql = pel::SqlFor(column);
  if (!m_writing) {
    m_bytes = pel::LoadColumn(db, column, symbolId);
  } else if (sql.insert && symbolId != -1) {
    // The old row goes now and its replacement comes only at Flush, so both must fall in one
    // transaction or a failure in between would lose the picture. An id of -1 means there is no
    // old row.
    db.query(sql.deleteRow).bind(1, symbolId).run();
  }
}

CStreamDbColumn::~CStreamDbColumn() {
  try {
    // A write stream not flushed yet still uses m_db here, so the connection must outlive it.
    Flush();
  } catch (...) {
    // A destructor cannot report; the store operation that made this stream
    // flushes it itself and reports its errors.
  }
}

void CStreamDbColumn::Write(const void* data, int count) {
  // Flush also clears m_writing, so bytes written after it are dropped silently.
  if (!m_writing) return;
  CMemStream::Write(data, count);
}

void CStreamDbColumn::Flush() {
  if (!m_writing) return;
  m_writing = false;  // one attempt only: a failed flush is reported once, by the caller
  const auto& sql = pel::SqlFor(m_column);
  // Transformed in a copy, because m_bytes stays readable as plain bytes after the flush.
  std::vector<std::uint8_t> stored = m_bytes;
  if (m_column == pel::PictureColumn::Main) pel::TransformDataColumn(stored.data(), stored.size(), 0);
  if (sql.insert) {
    m_db.query(sql.insert).bindBlob(1, stored.data(), stored.size()).run();
    m_symbolId = static_cast<int>(m_db.lastInsertRowid());
  } else {
    m_db.query(sql.update).bindBlob(1, stored.data(), stored.size()).bind(2, m_symbolId).run();
    // An UPDATE that matches no row is no SQL error, so the row count is what shows that the row
    // is gone.
    if (m_db.changes() == 0) throw pel::StoreError("The hairstyle is no longer in the library.");
  }
}

void CStreamDbColumn::Close() {
  Flush();
  m_pos = 0;
}

// ---------------------------------------------------------------- CFileStream

CFileStream::CFileStream(const std::string& path, Mode mode) : m_path(path), m_writing(mode == Mode::Write) {
  m_file = std::fopen(path.c_str(), m_writing ? "wb" : "rb");
  if (!m_file) throw pel::StoreError("Cannot open " + path + ": " + std::strerror(errno));
  // The buffer has to be set before any other operation on the file.
  std::setvbuf(m_file, nullptr, _IOFBF, 64 * 1024);
  if (!m_writing) {
    std::fseek(m_file, 0, SEEK_END);
    m_length = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_SET);
    // Streams address at most 2 GiB.
    if (m_length < 0 || m_length > INT32_MAX) {
      // The destructor does not run when a constructor throws, so the file is closed here.
      std::fclose(m_file);
      m_file = nullptr;
      throw pel::StoreError("The file " + path + " is too large.");
    }
  }
}

CFileStream::~CFileStream() {
  if (m_file) std::fclose(m_file);
}

void CFileStream::Flush() {
  if (!m_writing || !m_file) return;
  // Write ignores fwrite's result; a failure there leaves the file's error flag set, and this test
  // reports it.
  if (std::fflush(m_file) != 0 || std::ferror(m_file))
    throw pel::StoreError("Cannot write " + m_path + ": " + std::strerror(errno));
}

void CFileStream::Close() {
  Flush();
  // fflush in Flush hands the bytes to the system and fsync then forces them to the disk, so the
  // order matters.
  if (m_writing && m_file && fsync(fileno(m_file)) != 0)
    throw pel::StoreError("Cannot write " + m_path + ": " + std::strerror(errno));
  SetPos(0);
}

void CFileStream::Write(const void* data, int count) {
  if (!m_writing || !m_file || count <= 0 || !data) return;
  std::fwrite(data, 1, static_cast<std::size_t>(count), m_file);
}

int CFileStream::Read(void* buffer, int count) {
  if (m_writing || !m_file || count <= 0 || !buffer) return 0;
  return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(count), m_file));
}

void CFileStream::SetPos(int position) {
  if (m_file) std::fseek(m_file, std::max(position, 0), SEEK_SET);
}

int CFileStream::GetPos() { return m_file ? static_cast<int>(std::ftell(m_file)) : 0; }

// While writing there is no stored length; the position stands in for it and equals the bytes
// written until SetPos is called.
int CFileStream::GetLength() { return m_writing ? GetPos() : static_cast<int>(m_length); }
