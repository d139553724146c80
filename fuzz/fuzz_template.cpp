// The page-layout template reader: a whole template file from bytes. A
// template that loads must save, load again and save the same bytes.
#include <QGuiApplication>

#include <cstdlib>

#include "fuzz/FuzzTarget.h"
#include "ruvex/DiagramEntityContainer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication* app = new QGuiApplication(*argc, *argv);  // fonts for the text entities
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  CDiagramEntityContainer container;
  QString error;
  if (!container.LoadFromBytes(bytes, &error)) {
    if (error.isEmpty()) FuzzFailure("a refused template has no reason");
    if (container.GetSize() != 0) FuzzFailure("a refused template left objects behind");
    return 0;
  }
  const QByteArray saved = container.SaveToBytes();
  CDiagramEntityContainer again;
  if (!again.LoadFromBytes(saved, &error)) FuzzFailure("a saved template does not load");
  if (again.SaveToBytes() != saved) FuzzFailure("a saved template saves differently after loading");
  return 0;
}
