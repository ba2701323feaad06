// Watches a region of the X screen and reports what a user would see there:
// every change of its picture, with the wall-clock time (ms since 1970), a
// hash of the pixels and the share of pixels that are mid-grey (the soft
// tissue of a CT image at a soft-tissue window: neither a dark page, a
// window frame's grey, a light theme nor coloured controls).
// Stops after the given time, or as soon as the grey share reaches the given
// level when one is given.
//   screen_probe <x> <y> <width> <height> <every ms> <for ms> [stop at grey share]
// Output lines: "<ms> <hash> <grey share>".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
  struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
  nanosleep(&t, NULL);
}

int main(int argc, char** argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: %s x y width height every_ms for_ms [stop_at_grey_share]\n", argv[0]);
    return 2;
  }
  int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
  double every = atof(argv[5]), span = atof(argv[6]);
  double stop_at = argc > 7 ? atof(argv[7]) : 2.0;
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "screen_probe: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  double end = now_ms() + span;
  uint64_t last = 0;
  int first = 1;
  while (now_ms() < end) {
    double at = now_ms();
    XImage* image = XGetImage(display, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!image) return 1;
    uint64_t hash = 1469598103934665603ull;
    long grey = 0;
    for (int row = 0; row < h; row++) {
      for (int col = 0; col < w; col++) {
        unsigned long p = XGetPixel(image, col, row);
        int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        hash = (hash ^ (p & 0xffffff)) * 1099511628211ull;
        int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
        int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
        if (hi - lo <= 12 && lo >= 90 && hi <= 200) grey++;
      }
    }
    XDestroyImage(image);
    double share = (double)grey / ((double)w * h);
    if (first || hash != last) {
      printf("%.1f %016llx %.3f\n", at, (unsigned long long)hash, share);
      fflush(stdout);
      last = hash;
      first = 0;
    }
    if (share >= stop_at) break;
    double left = every - (now_ms() - at);
    if (left > 0) sleep_ms(left);
  }
  XCloseDisplay(display);
  return 0;
}
