// demo_customers <Customer.mdb>: fills an empty customer database with the
// demonstration customers; a database that holds customers is left alone.
// With --generate <n> it adds n generated customers instead.
#include "tools/demo_customers/DemoCustomers.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  // Drawing text needs a Gui application; no window is shown.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  std::string error;
  if (argc == 4 && std::string(argv[1]) == "--generate") {
    if (!pel::demo::FillGeneratedCustomers(argv[3], std::atoi(argv[2]), &error)) {
      std::fprintf(stderr, "demo_customers: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_customers <HairLib/Customer.mdb>\n"
                         "       demo_customers --generate <n> <Customer.mdb>\n");
    return 2;
  }
  const int n = pel::demo::FillDemoCustomers(argv[1], &error);
  if (n < 0) {
    std::fprintf(stderr, "demo_customers: %s\n", error.c_str());
    return 1;
  }
  if (n == 0)
    std::printf("demo_customers: %s already holds customers; left as it is\n", argv[1]);
  else
    std::printf("demo_customers: stored %d demonstration customers in %s\n", n, argv[1]);
  return 0;
}
