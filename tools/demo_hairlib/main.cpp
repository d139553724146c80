// demo_hairlib <library.mdb>: fills an empty hair library with the
// demonstration hairstyles; a library that holds hairstyles is left alone.
// With --preview it draws them on a portrait into one picture instead.
#include "tools/demo_hairlib/DemoHair.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--preview")
    return pel::demo::RenderDemoPreview(argv[2], argv[3]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_hairlib <HairLib/internal.mdb>\n"
                         "       demo_hairlib --preview <portrait> <out.png>\n");
    return 2;
  }
  std::string error;
  const int n = pel::demo::FillDemoHairLibrary(argv[1], &error);
  if (n < 0) {
    std::fprintf(stderr, "demo_hairlib: %s\n", error.c_str());
    return 1;
  }
  if (n == 0)
    std::printf("demo_hairlib: %s already holds hairstyles; left as it is\n", argv[1]);
  else
    std::printf("demo_hairlib: stored %d demonstration hairstyles in %s\n", n, argv[1]);
  return 0;
}
