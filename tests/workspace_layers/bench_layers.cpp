// Speed of the hair layer: tinting and composing a 12-megapixel layer over a
// 12-megapixel photo against a plain copy of the same buffers (the memory
// floor), and one frame at zoom 0.25, as the design view makes it, against
// drawing the pre-scaled photo alone. The ratios are printed after the runs.
#include "tests/workspace_layers/BenchPictures.h"
#include "tests/BenchRatio.h"
#include "tavolin/CChartEditor.h"
#include "workspace/layers/CDiagramImage.h"
#include "workspace/layers/LayerComposition.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr DWORD kWidth = 4000;
constexpr DWORD kHeight = 3000;  // 12 megapixels
constexpr double kZoom = 0.25;

// Everything is made once and shared by all benchmarks.
struct Scene {
  CxImage photo;
  CImageObject model;  // holds the hair picture (its source)
  CChartEditor editor;
  CDiagramImage* layer = nullptr;
  CxImage out;  // the composition
  QImage scaledPhoto;
  QImage scaledHair;  // the hair as QPainter alone would blend it
  QImage frame;
  // A hair layer of a usual size (a quarter of the photo) in its own editor.
  CImageObject smallModel;
  CChartEditor smallEditor;

  Scene() {
    photo = benchpictures::Photo(kWidth, kHeight);
    CxImage hair = benchpictures::Hair(kWidth, kHeight);
    CxImage quarter;
    hair.Crop(0, 0, kWidth / 2, kHeight / 2, &quarter);
    model.SetCxImage(std::move(hair));
    layer = new CDiagramImage;
    layer->SetType(CDiagramImage::kHairType);
    layer->SetContourObject(&model, 1);
    editor.AddObject(layer);
    layers::RenderComposition(&photo, editor, out);  // the floor's copy target
    const QSize view(int(kWidth * kZoom), int(kHeight * kZoom));
    scaledPhoto = QImage(view, QImage::Format_RGB32);
    scaledPhoto.fill(0xFF406080);
    frame = QImage(view, QImage::Format_ARGB32_Premultiplied);
    smallModel.SetCxImage(std::move(quarter));
    auto* small = new CDiagramImage;
    small->SetType(CDiagramImage::kHairType);
    small->SetContourObject(&smallModel, 1);
    small->SetRect(kWidth / 4, kHeight / 8, kWidth / 4 + kWidth / 2, kHeight / 8 + kHeight / 2);
    smallEditor.AddObject(small);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The floor: the same buffers copied, the hair picture (pixels and alpha)
// into the buffer its tinted copy goes to and the photo into the composition.
void BM_CopyFloor(benchmark::State& state) {
  Scene& s = TheScene();
  const CxImage& hair = *s.model.GetCxImage();
  CxImage& edit = *s.model.GetEditCxImage();
  const size_t rows = size_t(hair.GetEffWidth()) * kHeight;
  for (auto _ : state) {
    std::memcpy(edit.GetBits(), hair.GetBits(), rows);
    std::memcpy(edit.AlphaGetPointer(), hair.AlphaGetPointer(), size_t(kWidth) * kHeight);
    std::memcpy(s.out.GetBits(), s.photo.GetBits(), rows);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond);

// The rendering as Save, print and hand-over run it: into a fresh picture,
// freed afterwards.
void ComposeAsTheProgramDoes(Scene& s) {
  CxImage rendered;
  if (!layers::RenderComposition(&s.photo, s.editor, rendered)) std::abort();
  benchmark::DoNotOptimize(rendered.GetBits());
  benchmark::ClobberMemory();
}

// The view's tint command (model tinted, entity given the model again) and
// the rendering for saving.
void BM_TintAndCompose(benchmark::State& state) {
  Scene& s = TheScene();
  COLORREF tints[] = {RGB(160, 80, 40), RGB(60, 60, 170)};
  int i = 0;
  // Once before timing: the first tint allocates the layer's tinted copy,
  // which later tints reuse, as in the program.
  s.layer->SetTint(tints[i++ & 1]);
  for (auto _ : state) {
    s.layer->SetTint(tints[i++ & 1]);
    ComposeAsTheProgramDoes(s);
  }
}
BENCHMARK(BM_TintAndCompose)->Unit(benchmark::kMillisecond);

// The two halves on their own.
void BM_TintOnly(benchmark::State& state) {
  Scene& s = TheScene();
  COLORREF tints[] = {RGB(160, 80, 40), RGB(60, 60, 170)};
  int i = 0;
  s.model.SetTint(tints[i++ & 1]);  // allocates once
  for (auto _ : state) {
    s.model.SetTint(tints[i++ & 1]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TintOnly)->Unit(benchmark::kMillisecond);

void BM_ComposeOnly(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) ComposeAsTheProgramDoes(s);
}
BENCHMARK(BM_ComposeOnly)->Unit(benchmark::kMillisecond);

void DrawPhoto(QPainter& painter, const Scene& s) { painter.drawImage(QPoint(0, 0), s.scaledPhoto); }

void BM_FramePhotoOnly(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    QPainter painter(&s.frame);
    DrawPhoto(painter, s);
  }
}
BENCHMARK(BM_FramePhotoOnly)->Unit(benchmark::kMicrosecond);

// What QPainter itself takes to blend the pre-scaled hair over the photo.
void BM_FrameQtBlendAlone(benchmark::State& state) {
  Scene& s = TheScene();
  if (s.scaledHair.isNull()) s.scaledHair = s.layer->RenderImage(s.frame.size());
  for (auto _ : state) {
    QPainter painter(&s.frame);
    DrawPhoto(painter, s);
    painter.drawImage(QPoint(0, 0), s.scaledHair);
  }
}
BENCHMARK(BM_FrameQtBlendAlone)->Unit(benchmark::kMicrosecond);

void WarmFrame(CChartEditor& editor) {
  Scene& s = TheScene();
  editor.SetZoom(kZoom);
  editor.SetOrigin(QPoint(0, 0));
  QPainter warm(&s.frame);  // the first frame at a new zoom scales the layer once
  editor.Draw(warm, QRect(QPoint(0, 0), s.frame.size()));
}

// The frame as the design view makes it: the photo and the layer written
// in one pass.
void DrawFrames(benchmark::State& state, CChartEditor& editor) {
  Scene& s = TheScene();
  WarmFrame(editor);
  auto& layer = static_cast<CDiagramImage&>(*editor.GetObjectA(0));
  const QRect client(QPoint(0, 0), s.frame.size());
  const QRectF place = editor.PhotoToWindow(layer.GetRect());
  for (auto _ : state) {
    QPainter painter(&s.frame);
    if (!layer.DrawOverOpaque(painter, place, client, s.scaledPhoto, QPoint(0, 0))) {
      state.SkipWithError("the layer was not drawn in one pass with the photo");
      break;
    }
  }
}

// A 12-megapixel hair layer covering the whole photo (the worst case).
void BM_FrameWithHairLayer(benchmark::State& state) { DrawFrames(state, TheScene().editor); }
BENCHMARK(BM_FrameWithHairLayer)->Unit(benchmark::kMicrosecond);

// A 3-megapixel hair layer over a quarter of the photo.
void BM_FrameWithUsualHairLayer(benchmark::State& state) { DrawFrames(state, TheScene().smallEditor); }
BENCHMARK(BM_FrameWithUsualHairLayer)->Unit(benchmark::kMicrosecond);

// The full-size layer drawn by the editor over a photo already drawn, as a
// frame is made where the photo is not copied pixel for pixel (enlarged,
// stretched, under the colour-range preview).
void BM_FrameWithHairLayerOverDrawnPhoto(benchmark::State& state) {
  Scene& s = TheScene();
  WarmFrame(s.editor);
  const QRect client(QPoint(0, 0), s.frame.size());
  for (auto _ : state) {
    QPainter painter(&s.frame);
    DrawPhoto(painter, s);
    s.editor.Draw(painter, client);
  }
}
BENCHMARK(BM_FrameWithHairLayerOverDrawnPhoto)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchratio::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchratio::PrintRatio(reporter, "tint and compose / copy of the same buffers", "BM_TintAndCompose", "BM_CopyFloor", 3);
  benchratio::PrintRatio(reporter, "frame with a full-size hair layer at zoom 0.25 / pre-scaled photo alone",
             "BM_FrameWithHairLayer", "BM_FramePhotoOnly", 2);
  benchratio::PrintRatio(reporter, "frame with a quarter-size hair layer at zoom 0.25 / pre-scaled photo alone",
             "BM_FrameWithUsualHairLayer", "BM_FramePhotoOnly", 2);
  benchratio::PrintReference(reporter, "  (the editor drawing the full-size layer over the photo already drawn / photo alone)",
                             "BM_FrameWithHairLayerOverDrawnPhoto", "BM_FramePhotoOnly");
  benchratio::PrintReference(reporter, "  (QPainter blending the pre-scaled full-size hair over the photo already drawn / photo alone)",
                             "BM_FrameQtBlendAlone", "BM_FramePhotoOnly");
  benchratio::PrintReference(reporter, "  (the editor over the drawn photo / QPainter's blend in its place)",
                             "BM_FrameWithHairLayerOverDrawnPhoto", "BM_FrameQtBlendAlone");
  benchmark::Shutdown();
  return 0;
}
