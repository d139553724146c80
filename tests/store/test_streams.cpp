/*
 * Pins the byte-level behaviour of the streams that pictures pass through, in memory and in the
 * library database. The main picture column is transformed depending on the byte position and
 * starts with the XML declaration, while the left column holds plain bytes. The database tests
 * write through one stream, then read back through another or with SQL. A database stream also
 * writes on destruction, so its scope relative to a transaction decides whether the data is kept.
 */
#include "store/DbFiles.h"
#include "store/Sqlite.h"
#include "store/Stream.h"
#include "tests/store/TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Writes the high half of each byte first, so 0x89 gives "89".
std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// FORMAT: these vectors pin the stored form of [Data]; they must never change.
TEST(DataTransform, GoldenVectors) {
  // Exactly the declaration's 39 bytes, without the terminating zero.
  std::uint8_t header[39];
  std::memcpy(header, pel::kXmlDeclaration, 39);
  pel::TransformDataColumn(header, 39, 0);
  EXPECT_EQ(Hex(header, 39), "99fda79175162515ffd9ae8b6f2319695ba28dec8c68402f3913f9d3eccc5e7c034f47be86e8f9");
  EXPECT_NE(std::memcmp(header, pel::kXmlDeclaration, 39), 0);
  std::uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  pel::TransformDataColumn(png, 8, 39);  // the picture starts at column position 39
  EXPECT_EQ(Hex(png, 8), "2c9291bb143c497a");
}

// Applying the transform twice from the same start gives the plain bytes back. The starts lie
// around 39, where the picture follows the header, and the inequality after the first pass rules
// out a transform that does nothing.
TEST(DataTransform, IsItsOwnInverseAtAnyPosition) {
  auto plain = storetest::Bytes(1000, 3);
  for (std::size_t start : {0u, 1u, 38u, 39u, 40u, 500u}) {
    std::vector<std::uint8_t> v(plain.begin(), plain.end());
    pel::TransformDataColumn(v.data(), v.size(), start);
    EXPECT_NE(std::vector<std::uint8_t>(plain.begin(), plain.end()), v) << start;
    pel::TransformDataColumn(v.data(), v.size(), start);
    EXPECT_EQ(std::vector<std::uint8_t>(plain.begin(), plain.end()), v) << start;
  }
}

TEST(MemStream, ShortReadThenZero) {
  CMemStream s;
  s.Write("abcdef", 6);
  EXPECT_EQ(s.GetLength(), 6);
  char buf[16] = {};
  s.SetPos(2);
  // From position 2 of 6 bytes, 4 are left, so a request for 10 returns 4.
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(s.GetPos(), 6);
  EXPECT_EQ(s.Read(buf, 10), 0);
  s.SetPos(100);
  EXPECT_EQ(s.Read(buf, 1), 0);
  // A negative position is taken as 0, whereas position 100 above is accepted and simply reads
  // nothing.
  s.SetPos(-5);
  EXPECT_EQ(s.GetPos(), 0);
  EXPECT_EQ(s.Read(buf, -1), 0);
}

TEST(MemStream, ReadStringLengths) {
  struct Case {
    const char* label;
    std::uint32_t length;
    std::size_t bytesAfter;  // bytes actually following the prefix
    std::size_t expect;      // length of the string read
  };
  // 65536 is the longest string accepted: a prefix of 65537 gives an empty string although the
  // bytes are there. A permitted length with too little data gives what there is, 10 of 100.
  const Case cases[] = {
      {"0", 0, 10, 0},          {"1", 1, 1, 1},
      {"65536", 65536, 65536, 65536}, {"65537", 65537, 65537, 0},
      {"70000", 70000, 70000, 0},     {"longer than the data", 100, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CMemStream s;
    // The prefix is little-endian: 65537 is written as 01 00 01 00.
    std::uint8_t len[4] = {std::uint8_t(c.length), std::uint8_t(c.length >> 8), std::uint8_t(c.length >> 16),
                           std::uint8_t(c.length >> 24)};
    s.Write(len, 4);
    std::string body(c.bytesAfter, 'x');
    s.Write(body.data(), static_cast<int>(body.size()));
    std::string out = "old";
    // No SetPos comes between the writes and this read, so it relies on Write leaving the read
    // position at the start.
    s.ReadString(out);
    EXPECT_EQ(out.size(), c.expect);
  }
  // A truncated prefix leaves the string empty.
  CMemStream t;
  t.Write("\x05\x00", 2);
  std::string out = "old";
  t.ReadString(out);
  EXPECT_EQ(out, "");
  // Round trip, and a string stops at a zero byte.
  CMemStream r;
  r.WriteString("hello");
  r.WriteString(std::string("ab\0cd", 5));
  std::string a, b;
  r.ReadString(a).ReadString(b);
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(b, "ab");
}

class DbStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    file = dir / "internal.mdb";
    ASSERT_TRUE(pel::CreateEmptyLibraryDb(file));
    db = std::make_unique<pel::db::Connection>(file, pel::db::OpenMode::ReadWrite);
  }
  // Declared before the connection, so it is destroyed after it: the database closes first.
  storetest::TempDir dir;
  std::string file;
  std::unique_ptr<pel::db::Connection> db;
};

TEST_F(DbStreamTest, MainColumnRoundTrips) {
  // The sizes cover an empty picture, lengths around that of the 39-byte header, and one megabyte.
  for (std::size_t n : {0u, 1u, 38u, 39u, 40u, 4096u, 1u << 20}) {
    SCOPED_TRACE(n);
    auto pic = storetest::Bytes(n, static_cast<unsigned>(n));
    int id = -1;
    {
      // Mode 0 with id -1 creates a row, whose id is asked for after Flush. The two writes form
      // one column, so the picture's transform has to go on from position 39.
      CStreamDb w(*db, 0, -1);
      w.Write(pel::kXmlDeclaration, 39);
      w.Write(pic.data(), static_cast<int>(n));
      w.Flush();
      id = w.GetSymbolID();
    }
    EXPECT_EQ(storetest::Sql1(file, "SELECT length([Data]) FROM [Symbol] WHERE [SymbolID]=" + std::to_string(id)),
              std::to_string(n + 39));
    CStreamDb r(*db, 1, id);
    ASSERT_EQ(r.GetLength(), static_cast<int>(n + 39));
    std::vector<unsigned char> back(n + 39);
    EXPECT_EQ(r.Read(back.data(), static_cast<int>(back.size())), static_cast<int>(n + 39));
    EXPECT_EQ(std::memcmp(back.data(), pel::kXmlDeclaration, 39), 0);
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), back.begin() + 39));
  }
  // The stored header is not the plain declaration.
  EXPECT_NE(storetest::Sql1(file, "SELECT substr([Data],1,5) FROM [Symbol] LIMIT 1"), "<?xml");
}

TEST_F(DbStreamTest, MissingRowReadsEmptyAndSideColumnsArePlain) {
  CStreamDbSmall none(*db, 1, 12345);
  EXPECT_EQ(none.GetLength(), 0);
  EXPECT_TRUE(pel::IsPictureAbsent(static_cast<std::size_t>(none.GetLength())));
  // The side stream writes into an existing row, so the row is made first with a one-byte main
  // picture.
  storetest::Sql(file, "INSERT INTO [Symbol]([SymbolID],[Data]) VALUES(5, x'00')");
  {
    CStreamDbLeft w(*db, 0, 5);
    w.Write("side-picture", 12);
  }  // destroyed without Flush: still written
  EXPECT_EQ(storetest::Sql1(file, "SELECT CAST([DataLeft] AS TEXT) FROM [Symbol] WHERE [SymbolID]=5"), "side-picture");
  {
    CStreamDbLeft w(*db, 0, 5);
    w.Write("new", 3);
    w.Flush();
  }
  // Replaced, never appended.
  EXPECT_EQ(storetest::Sql1(file, "SELECT CAST([DataLeft] AS TEXT) FROM [Symbol] WHERE [SymbolID]=5"), "new");
}

TEST_F(DbStreamTest, UnflushedStreamCommitsIntoTheTransactionAndRollsBackWithIt) {
  {
    pel::db::Transaction t(*db);
    // Declared after the transaction and therefore destroyed before it, so the flush still falls
    // inside.
    CStreamDb w(*db, 0, -1);
    w.Write("abc", 3);
  }  // the stream flushes into the transaction, which then rolls back
  EXPECT_EQ(storetest::Sql1(file, "SELECT count(*) FROM [Symbol]"), "0");
  {
    pel::db::Transaction t(*db);
    {
      // The inner scope makes the stream write before the commit; without it the flush would come
      // after the commit.
      CStreamDb w(*db, 0, -1);
      w.Write("abc", 3);
    }
    t.commit();
  }
  EXPECT_EQ(storetest::Sql1(file, "SELECT count(*) FROM [Symbol]"), "1");
}

}  // namespace
