// The demonstration customers: stored once, with their pictures readable, and
// never added to a database that holds customers.
#include "tests/panels_customer/CustomerFixture.h"

#include "tools/demo_customers/DemoCustomers.h"

namespace {

// Fills a database file through the demo helpers, then attaches a store to that file and checks
// what its snapshot returns. The fill has to come first, because the store reads only what the
// file already holds. Both tests end their setup on a hard assertion, so the per-customer checks
// run only on a snapshot of the expected size.
class DemoCustomers : public custtest::CustomerStoreTest {};

TEST_F(DemoCustomers, AreStoredOnceWithReadablePictures) {
  const std::string file = dir.filePath(QStringLiteral("Demo.mdb")).toStdString();
  std::string error;
  ASSERT_EQ(pel::demo::FillDemoCustomers(file, &error), pel::demo::DemoCustomerCount()) << error;
  // The second fill of the same file reports 0 added; the snapshot size below confirms it, since a
  // repeated insert would show up as extra customers.
  EXPECT_EQ(pel::demo::FillDemoCustomers(file, &error), 0);
  CCustomerStoreDB db;
  // Attach is given the path without its last four characters, so a path ending in "Demo.mdb" goes
  // in ending in "Demo".
  ASSERT_TRUE(db.Attach(file.substr(0, file.size() - 4)));
  const auto snapshot = db.GetSnapshot();
  ASSERT_EQ(static_cast<int>(snapshot->size()), pel::demo::DemoCustomerCount());
  int pictures = 0;
  for (const auto& [id, set] : *snapshot) {
    EXPECT_FALSE(set->GetCustomerInfor().Name.empty());
    for (int i = 0; i < set->GetCustomerImageNum(); ++i, ++pictures) {
      CxImage image;
      EXPECT_TRUE(set->GetCustomerImage(image, i));
    }
    for (int i = 0; i < set->GetHistoryImageNum(); ++i, ++pictures) {
      CxImage image;
      EXPECT_TRUE(set->GetHistoryImage(image, i));
    }
  }
  // The counter runs on through both loops and across customers, so more than one picture per
  // customer is needed on average. Without this check a database holding no pictures would pass,
  // as the loop bodies would never run.
  EXPECT_GT(pictures, pel::demo::DemoCustomerCount());
}

TEST_F(DemoCustomers, GeneratedCustomersAreAllThere) {
  const std::string file = dir.filePath(QStringLiteral("Many.mdb")).toStdString();
  std::string error;
  ASSERT_TRUE(pel::demo::FillGeneratedCustomers(file, 1500, &error)) << error;
  CCustomerStoreDB db;
  ASSERT_TRUE(db.Attach(file.substr(0, file.size() - 4)));
  const auto snapshot = db.GetSnapshot();
  ASSERT_EQ(snapshot->size(), 1500u);
  // The snapshot is keyed by number: key 7 must hold symbol 7 and a name padded to five digits.
  EXPECT_EQ(snapshot->at(7)->GetCustomerInfor().Name, "Customer 00007");
  EXPECT_EQ(snapshot->at(7)->GetSymbolID(), 7);
}

}  // namespace
