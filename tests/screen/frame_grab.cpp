// Watches a rectangle of the X screen and reports every frame that differs
// from the one before: when it appeared, its hash, and which coded slice
// (slice_code.h) it shows. What a user sees, counted from the screen.
//   frame_grab <x> <y> <width> <height> <longest ms> [quiet ms]
// stops after <longest ms>, or once the picture has kept still for
// [quiet ms] after it first changed. Output: a first line
//   # start <monotonic clock at the start, ns>
// then one line per new frame (the first is the frame at the start):
//   <microseconds since start> <hash> <slice>
// where <slice> is the decoded index, -1 when no coded grid is in view, -2
// when the grid's bands disagree (a frame in which two slices meet). The
// last line sums up:
//   # frames=<new frames after the first> slices=<distinct slices among them>
//     torn=<frames with -2> gap_ms=<longest time between two new frames>
//     span_ms=<first to last new frame> last=<slice of the last frame>
//
//   frame_grab --locate <x> <y> <width> <height>
// prints where the coded grid is on the screen, "<x> <y> <width> <height>",
// found by its two edge columns: the longest bright vertical runs that start
// at the same height, as far apart as they are long. Exits 1 when none is.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "slice_code.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t hash_of(const XImage* image) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < image->height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
    for (int x = 0; x < image->width; ++x) h = (h ^ (row[x] & 0xffffffu)) * 1099511628211ull;
  }
  return h;
}

// The screen is 24-bit colour in 32-bit pixels (checked at the start).
int green(const XImage* image, int x, int y) {
  const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
  return static_cast<int>((row[x] >> 8) & 0xff);
}

// The slice the coded grid shows: the grid is the bounding box of the bright
// pixels; each block is read at its centre.
int decode(const XImage* image) {
  constexpr int kThreshold = 128;
  int left = image->width, top = image->height, right = -1, bottom = -1;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      if (green(image, x, y) > kThreshold) {
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
      }
  if (right - left < 2 * vx::screen::kColumns || bottom - top < 2 * vx::screen::kRows) return -1;
  double w = right - left + 1, h = bottom - top + 1;
  int index = -1;
  for (int band = 0; band < vx::screen::kRows; ++band) {
    int y = top + static_cast<int>((band + 0.5) * h / vx::screen::kRows);
    int value = 0;
    for (int column = 0; column < vx::screen::kColumns; ++column) {
      int x = left + static_cast<int>((column + 0.5) * w / vx::screen::kColumns);
      bool bright = green(image, x, y) > kThreshold;
      if (column == 0 || column == vx::screen::kColumns - 1) {
        if (!bright) return -2;
        continue;
      }
      bool bit = (band % 2 == 0) ? bright : !bright;
      if (bit) value |= 1 << (column - 1);
    }
    if (index >= 0 && value != index) return -2;
    index = value;
  }
  return index;
}

struct Run {
  int top = 0, length = 0;
};

// The longest run of bright pixels in each column.
std::vector<Run> column_runs(const XImage* image) {
  std::vector<Run> runs(static_cast<std::size_t>(image->width));
  for (int x = 0; x < image->width; ++x) {
    int start = -1;
    for (int y = 0; y <= image->height; ++y) {
      bool bright = y < image->height && green(image, x, y) > 128;
      if (bright && start < 0) start = y;
      if (!bright && start >= 0) {
        if (y - start > runs[static_cast<std::size_t>(x)].length) runs[static_cast<std::size_t>(x)] = {start, y - start};
        start = -1;
      }
    }
  }
  return runs;
}

// The grid: a left edge column whose run is matched by the right edge column
// one run-length further, at the same height. The largest such square.
bool locate(const XImage* image, int* gx, int* gy, int* size) {
  auto runs = column_runs(image);
  constexpr int kSlack = 3, kSmallest = 4 * vx::screen::kColumns;
  int best = 0;
  for (int x = 0; x < image->width; ++x) {
    const Run& left = runs[static_cast<std::size_t>(x)];
    if (left.length < kSmallest || left.length <= best) continue;
    for (int far = x + left.length - 1 - kSlack; far <= x + left.length - 1 + kSlack; ++far) {
      if (far < 0 || far >= image->width) continue;
      const Run& right = runs[static_cast<std::size_t>(far)];
      if (std::abs(right.top - left.top) <= kSlack && std::abs(right.length - left.length) <= kSlack) {
        best = left.length;
        *gx = x;
        *gy = left.top;
        *size = left.length;
        break;
      }
    }
  }
  return best > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each frame is read as it comes
  bool locating = argc == 6 && std::string(argv[1]) == "--locate";
  if (!locating && argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: frame_grab <x> <y> <width> <height> <longest ms> [quiet ms]\n"
                 "       frame_grab --locate <x> <y> <width> <height>\n");
    return 2;
  }
  char** a = locating ? argv + 1 : argv;
  int x = std::stoi(a[1]), y = std::stoi(a[2]);
  unsigned width = static_cast<unsigned>(std::stoi(a[3])), height = static_cast<unsigned>(std::stoi(a[4]));
  auto duration = std::chrono::milliseconds(locating ? 0 : std::stoi(argv[5]));
  auto quiet = std::chrono::milliseconds(argc == 7 ? std::stoi(argv[6]) : 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "frame_grab: no X display with the shared-memory extension\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, &shm, width, height);
  if (image->bits_per_pixel != 32) {
    std::fprintf(stderr, "frame_grab: needs a screen of 32-bit pixels\n");
    return 1;
  }
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(display, &shm);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  Window root = RootWindow(display, screen);

  if (locating) {
    int gx = 0, gy = 0, size = 0;
    bool found = XShmGetImage(display, root, image, x, y, AllPlanes) && locate(image, &gx, &gy, &size);
    if (found) std::printf("%d %d %d %d\n", x + gx, y + gy, size, size);
    XShmDetach(display, &shm);
    shmdt(shm.shmaddr);
    XCloseDisplay(display);
    return found ? 0 : 1;
  }

  auto start = Clock::now();
  std::printf("# start %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                           start.time_since_epoch()).count()));
  auto micros = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  };
  std::uint64_t last_hash = 0;
  long long first_change = -1, last_change = -1, longest_gap = 0;
  int frames = -1, torn = 0, last_slice = -1;
  std::set<int> slices;
  auto last_new = start;
  while (Clock::now() - start < duration) {
    if (quiet.count() > 0 && first_change >= 0 && Clock::now() - last_new > quiet) break;
    if (!XShmGetImage(display, root, image, x, y, AllPlanes)) {
      std::fprintf(stderr, "frame_grab: cannot read the screen at %d,%d %ux%u\n", x, y, width, height);
      return 1;
    }
    long long t = micros();
    std::uint64_t h = hash_of(image);
    if (frames < 0 || h != last_hash) {
      int slice = decode(image);
      std::printf("%lld %016llx %d\n", t, static_cast<unsigned long long>(h), slice);
      if (frames >= 0) {
        if (first_change < 0) first_change = t;
        if (last_change >= 0 && t - last_change > longest_gap) longest_gap = t - last_change;
        last_change = t;
        if (slice >= 0) slices.insert(slice);
        if (slice == -2) ++torn;
      }
      ++frames;
      last_new = Clock::now();
      last_hash = h;
      last_slice = slice;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  std::printf("# frames=%d slices=%zu torn=%d gap_ms=%.1f span_ms=%.1f last=%d\n", frames, slices.size(), torn,
              longest_gap / 1000.0, first_change < 0 ? 0.0 : (last_change - first_change) / 1000.0, last_slice);
  XShmDetach(display, &shm);
  shmdt(shm.shmaddr);
  XCloseDisplay(display);
  return 0;
}
