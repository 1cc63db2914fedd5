// The viewer's whole frame, in frames per second: the program is started as
// `orvane` starts (the assembly, the application, its window and the engine
// with the world), and each iteration is one turn of the program's own frame
// loop (pending window messages, then the frame step: input, events, motion,
// scripts, render, sort, drawing and present). The frame-period wait is left
// out, so the figure is what the frame costs. Measured on the built-in
// default world and on a world of 600 boxes written through the container
// writer, with the window made for a view of 640 x 480 (the view fits itself
// to the nearest size the display driver takes: the figures give it).
//
// Beside it the same 600 boxes are drawn by Mesa's software renderer
// (OSMesa, llvmpipe on one thread, with a depth buffer), from the viewer's
// own camera and at the same size, so the two figures compare in one run.
//
// Needs an X display, as the viewer does (DISPLAY; scripts/bench-style runs
// under Xvfb); without one the viewer's benchmarks are skipped with a reason.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/engine_startup.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "render/render_state.h"
#include "shell/application.h"
#include "shell/shell_state.h"
#include "shell/view.h"
#include "shell/view_engine.h"
#include "shell/viewer_assembly.h"
#include "world/tests/world_container_files.h"
#include "world/world_load.h"

namespace {

constexpr int kBoxes = 600;
constexpr int kBoxSize = 400;
constexpr int kColumns = 30;

// The boxes: 30 to a row, 20 rows, each row further off and higher, all
// ahead of the default viewpoint (at x 2,010,000, height 10,000 and z
// 1,978,000, looking along +z), below its eye.
struct Box {
  std::int32_t x, y, z;
};
std::vector<Box> BoxPlaces() {
  std::vector<Box> boxes;
  for (int n = 0; n < kBoxes; ++n) {
    const int column = n % kColumns;
    const int row = n / kColumns;
    boxes.push_back(Box{2010000 - 9000 + 600 * column, 200 + 350 * row, 1982000 + 900 * row});
  }
  return boxes;
}

// The program's folder of windows settings and the 600-box world, made once.
struct Folders {
  std::filesystem::path root;
  std::string world;
};

const Folders& BenchFolders() {
  static const Folders folders = [] {
    Folders f;
    f.root = std::filesystem::temp_directory_path() / ("orvane-frame-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(f.root / "win");
    // The window is sized so that its view is 640 x 480. The benchmark is not
    // in the program folder, so the libraries' folder is named as trusted.
    std::ofstream(f.root / "win" / "Orvane.INI")
        << "[preferences]\npath=" ORVANE_PROGRAM_DIR "\nlibraryfolders=" ORVANE_PROGRAM_DIR
           "\nposition=0,0,639,547\n";
    std::vector<TestObject> children;
    std::uint16_t number = 1;
    for (const Box& b : BoxPlaces()) children.push_back(Cube(number++, kBoxSize, b.x, b.y, b.z));
    WorldFileParts parts;
    parts.world = WorldPartWith(children);
    f.world = (f.root / "BOXES.ZWD").string();
    if (!WriteWorldContainer(f.world, parts)) f.world.clear();
    return f;
  }();
  return folders;
}

void RemoveBenchFolders() { std::filesystem::remove_all(BenchFolders().root); }

// Starts the viewer as its main does, once; false (with the reason) when it
// cannot run here.
bool StartViewer(std::string* why) {
  static std::string failure;
  static const bool started = [] {
    if (std::getenv("DISPLAY") == nullptr) {
      failure = "no X display (set DISPLAY, e.g. to an Xvfb server)";
      return false;
    }
    const Folders& f = BenchFolders();
    std::atexit(RemoveBenchFolders);
    setenv("ORVANE_WINDOWS_DIR", (f.root / "win").c_str(), 1);
    setenv("ORVANE_DATA_DIR", (f.root / "data").c_str(), 1);
    setenv("ORVANE_SOUND_DEVICE", "null", 1);
    AssembleViewer();
    static CWinZWDApp app;
    if (!app.OpenWindows(ViewerCommandLine{}) || StartViewEngine("") == 0) {
      failure = "the viewer did not start";
      return false;
    }
    StartWorld();
    BeginViewing();
    if (!ConnectWebLink()) {
      failure = "the viewer's web link did not connect";
      return false;
    }
    app.ShowWindows();
    return true;
  }();
  *why = failure;
  return started;
}

// One turn of the program's frame loop.
void ViewerFrame() {
  PumpPendingMessages();
  StepView(LastViewPointer.x, LastViewPointer.y);
}

void ReportView(benchmark::State& state) {
  state.counters["view_w"] = 2.0 * CameraRecord.xwinsize;
  state.counters["view_h"] = 2.0 * CameraRecord.ywinsize;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The world the viewer runs for the benchmark that follows; loaded only when
// it changes, through the loader the Open command uses.
bool ShowWorld(const std::string& path, std::string* why) {
  static std::string shown;
  if (shown == path) return true;
  const std::int32_t result = path.empty() ? ResetToDefaultWorld() : LoadWorld(path.c_str());
  if (result != 0) {
    *why = "the world " + path + " did not load";
    return false;
  }
  shown = path;
  // Frames first, for a third of a second: the window takes its size from
  // the display server's answers and the view fits itself to the world's
  // viewpoints.
  const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (int i = 0; i < 5 || std::chrono::steady_clock::now() < settled; ++i) ViewerFrame();
  return true;
}

void BM_ViewerFrame_DefaultWorld(benchmark::State& state) {
  std::string why;
  if (!StartViewer(&why) || !ShowWorld("", &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) ViewerFrame();
  ReportView(state);
}
BENCHMARK(BM_ViewerFrame_DefaultWorld)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ViewerFrame_600Boxes(benchmark::State& state) {
  std::string why;
  if (!StartViewer(&why) || BenchFolders().world.empty() || !ShowWorld(BenchFolders().world, &why)) {
    state.SkipWithError(why.empty() ? "the 600-box world was not written" : why.c_str());
    return;
  }
  for (auto _ : state) ViewerFrame();
  ReportView(state);
  // A frame that draws none of the boxes would be measured fast for nothing.
  state.counters["facets"] = static_cast<double>(TriangleCount);
  if (TriangleCount == 0) state.SkipWithError("the viewer drew no facet of the boxes");
}
BENCHMARK(BM_ViewerFrame_600Boxes)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The peer: the same boxes through OSMesa ----

// The camera and view size the viewer drew its last frame of the 600-box
// world with.
struct PeerCamera {
  double eye[3];
  double matrix[9];  // view from world, rows
  double zoom;       // depth is scaled by it before the division, as the viewer does
  int width, height;
};

PeerCamera CameraOfTheViewer() {
  PeerCamera c{};
  c.width = 2 * CameraRecord.xwinsize;
  c.height = 2 * CameraRecord.ywinsize;
  c.eye[0] = CameraRecord.xview;
  c.eye[1] = CameraRecord.yview;
  c.eye[2] = CameraRecord.zview;
  for (int i = 0; i < 9; ++i) c.matrix[i] = ViewMatrix[i] / 16384.0;
  c.zoom = CameraRecord.zoom > 0 ? CameraRecord.zoom / 16384.0 : 1.0;
  return c;
}

// The twelve triangles of each box, in view space (x right, y up, depth
// ahead), with one colour per face as the viewer's cube has.
struct PeerScene {
  std::vector<float> positions;
  std::vector<std::uint8_t> colours;
};

PeerScene BoxTriangles(const PeerCamera& camera) {
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  static const std::uint8_t kShades[6] = {200, 200, 170, 170, 140, 140};
  PeerScene scene;
  for (const Box& b : BoxPlaces()) {
    double corner[8][3];
    for (int k = 0; k < 8; ++k) {
      const double world[3] = {b.x + ((k & 4) != 0 ? kBoxSize : 0) - camera.eye[0],
                               b.y + ((k & 2) != 0 ? kBoxSize : 0) - camera.eye[1],
                               b.z + ((k & 1) != 0 ? kBoxSize : 0) - camera.eye[2]};
      for (int r = 0; r < 3; ++r) {
        corner[k][r] = camera.matrix[3 * r] * world[0] + camera.matrix[3 * r + 1] * world[1] +
                       camera.matrix[3 * r + 2] * world[2];
      }
    }
    for (int f = 0; f < 6; ++f) {
      for (const int t : {0, 1, 2, 0, 2, 3}) {
        const double* p = corner[kFaces[f][t]];
        // GL looks along -z.
        scene.positions.insert(scene.positions.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]),
                                                       static_cast<float>(-p[2] * camera.zoom)});
        scene.colours.insert(scene.colours.end(), {kShades[f], kShades[f], 255, 255});
      }
    }
  }
  return scene;
}

void BM_OSMesaFrame_600Boxes(benchmark::State& state) {
  // The same boxes from the same camera at the same size as the viewer's.
  std::string why;
  if (!StartViewer(&why) || BenchFolders().world.empty() || !ShowWorld(BenchFolders().world, &why)) {
    state.SkipWithError(why.empty() ? "the 600-box world was not written" : why.c_str());
    return;
  }
  const PeerCamera camera = CameraOfTheViewer();
  // llvmpipe on the calling thread alone, as the viewer draws on one.
  setenv("LP_NUM_THREADS", "0", 1);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (context == nullptr) {
    state.SkipWithError("OSMesa made no context");
    return;
  }
  const int width = camera.width, height = camera.height;
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 4);
  if (!OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, width, height)) {
    OSMesaDestroyContext(context);
    state.SkipWithError("OSMesa did not take the frame buffer");
    return;
  }
  const PeerScene scene = BoxTriangles(camera);
  glViewport(0, 0, width, height);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The viewer maps x / depth and y / depth across the whole view: a
  // frustum one unit wide each way at depth 1.
  glFrustum(-10.0, 10.0, -10.0, 10.0, 10.0, 4.0e6);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glClearColor(0.3f, 0.4f, 0.5f, 1.0f);
  const GLsizei vertices = static_cast<GLsizei>(scene.positions.size() / 3);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glVertexPointer(3, GL_FLOAT, 0, scene.positions.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, scene.colours.data());
    glDrawArrays(GL_TRIANGLES, 0, vertices);
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = vertices / 3;
  state.counters["view_w"] = width;
  state.counters["view_h"] = height;
  // A peer that drew nothing would be measured fast for nothing.
  std::size_t covered = 0;
  for (std::size_t i = 0; i + 3 < frame.size(); i += 4) covered += frame[i + 2] == 255 ? 1 : 0;
  state.counters["box_pixels"] = static_cast<double>(covered);
  if (covered == 0) state.SkipWithError("the peer drew no box");
  if (const char* dump = std::getenv("ORVANE_BENCH_PEER_PICTURE")) {
    // The peer's picture as a PPM, to compare with the viewer's by eye.
    std::ofstream out(dump, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) out.write(reinterpret_cast<const char*>(&frame[4 * (y * width + x)]), 3);
    }
  }
  OSMesaDestroyContext(context);
}
BENCHMARK(BM_OSMesaFrame_600Boxes)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
