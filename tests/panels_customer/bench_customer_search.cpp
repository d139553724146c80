// One keystroke in the customer page's search box with 10,000 customers, to the
// updated grid; beside it the bare SQLite query of the same customers and a
// plain QTableWidget filled with them. Goal: within 1.3 x the bare path, and
// under 50 ms a keystroke.
#include "tests/BenchRatio.h"
#include "tools/demo_customers/DemoCustomers.h"

#include "panels/customer/CustomerWnd.h"

#include "store/CustomerStore.h"
#include "store/LibraryCollection.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kCustomers = 10000;
// The keystrokes alternate between two texts: 9,999 and 1,000 matches.
const char* const kTexts[] = {"customer 0", "customer 01"};

// Fills a customer database in a temporary folder and adds it to CCustomerLibCollection. The
// destructor body runs before the members are destroyed, so the collection is cleared before
// QTemporaryDir removes the folder under it.
struct Fixture {
  Fixture() {
    const std::string file = dir.filePath(QStringLiteral("Customer.mdb")).toStdString();
    std::string error;
    if (!pel::demo::FillGeneratedCustomers(file, kCustomers, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    auto db = std::make_unique<CCustomerStoreDB>();
    // Attach gets the path without its last four characters: ".../Customer.mdb" becomes
    // ".../Customer". The bare benchmark opens the file itself and so needs the full name kept in
    // path.
    db->Attach(file.substr(0, file.size() - 4));
    CCustomerLibCollection::Add(std::move(db));
    path = file;
  }
  ~Fixture() { CCustomerLibCollection::Clear(); }
  QTemporaryDir dir;
  std::string path;
};

// Built on the first call and shared by both benchmarks. Each calls it ahead of its timed loop, so
// filling the database is not measured.
Fixture& fixture() {
  static Fixture f;
  return f;
}

class NoHost : public ICustomerPageHost {
public:
  bool StoreCustomer(CCustomerStoreNameSet&) override { return false; }
  void OpenCustomerPicture(const CxImage&) override {}
  bool PromptForImageFileName(QString&, int&) override { return false; }
  void OpenImageFile(const QString&) override {}
};

void BM_CustomerPageKeystroke(benchmark::State& state) {
  fixture();
  NoHost host;
  CCustomerWnd page(&host);
  page.resize(280, 600);
  page.show();
  QLineEdit* edit = page.Form()->FindText();
  int i = 0;
  for (auto _ : state) {
    // A line edit signals a change only when its text differs, so setting one text repeatedly
    // would stop triggering searches after the first.
    edit->setText(QLatin1String(kTexts[i++ % 2]));  // the page queries and fills its grid
    benchmark::DoNotOptimize(page.Form()->GridModel()->rowCount());
    QCoreApplication::processEvents();  // the grid repaints what it shows
  }
}

// Does by hand what a keystroke needs: query, copy to strings, fill a table, repaint. The
// statement is prepared once, outside the timing.
void BM_BareQueryAndTable(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(fixture().path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT [NameID], [Name], [ShortCut], [QQ] FROM [CustomerInfor] WHERE [Name] LIKE ? "
                     "ORDER BY [NameID]",
                     -1, &stmt, nullptr);
  QTableWidget table;
  table.setColumnCount(4);
  table.resize(256, 130);
  table.show();
  int i = 0;
  for (auto _ : state) {
    const std::string pattern = std::string("%") + kTexts[i++ % 2] + "%";
    // SQLITE_TRANSIENT makes SQLite copy the pattern, since the string ends with this iteration
    // while the binding outlives it.
    sqlite3_bind_text(stmt, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::array<QString, 4>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::array<QString, 4> row;
      row[0] = QString::number(sqlite3_column_int(stmt, 0));
      for (int c = 1; c < 4; ++c)
        row[c] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
      rows.push_back(std::move(row));
    }
    // A statement that has been stepped must be reset before the next round can bind a new pattern
    // to it.
    sqlite3_reset(stmt);
    // With updates off, thousands of setItem calls lead to one repaint instead of many. Dropping
    // to zero rows first deletes the previous items; the table owns the new ones.
    table.setUpdatesEnabled(false);
    table.setRowCount(0);
    table.setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
      for (int c = 0; c < 4; ++c) table.setItem(r, c, new QTableWidgetItem(rows[r][c]));
    table.setUpdatesEnabled(true);
    benchmark::DoNotOptimize(table.rowCount());
    QCoreApplication::processEvents();
  }
  // Finalize comes first: sqlite3_close refuses a connection that still has open statements.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// main looks the results up by these function names as strings, so a rename has to be made there
// too.
BENCHMARK(BM_CustomerPageKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQueryAndTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this has to be set before.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "customer keystroke / bare query and table", "BM_CustomerPageKeystroke",
                         "BM_BareQueryAndTable", 1.3);
  const auto it = reporter.times.find("BM_CustomerPageKeystroke");
  // A benchmark filter on the command line can leave this one out, and then there is no time to
  // report.
  if (it != reporter.times.end()) {
    // Times are held in seconds: 0.042 prints as 42.0 ms and meets the goal, while exactly 50 does
    // not. A missed goal is only printed; main still returns 0.
    const double ms = it->second * 1e3;
    std::printf("customer keystroke: %.1f ms (goal under 50 ms) %s\n", ms, ms < 50.0 ? "met" : "NOT MET");
  }
  benchmark::Shutdown();
  return 0;
}
