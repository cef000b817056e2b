// Starts a command and reports the milliseconds until the screen first shows a colour: the time
// to first paint of a page with that background, measured the same way for any browser.
//   first_paint <rrggbb>[/<tolerance>] <timeout-seconds> <command> [args...]
// A tolerance (0 to 255, default 0) lets each channel differ by that much: a background with a
// picture blended over it (the application's start page: a faint photograph over dark brown) has
// no two pixels alike, yet none near the window's blank white or the empty screen's black.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int near(unsigned long pixel, unsigned long want, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    int a = (int)((pixel >> shift) & 0xff), b = (int)((want >> shift) & 0xff);
    if (abs(a - b) > tolerance) return 0;
  }
  return 1;
}

static int row_matches(Display* d, Window root, int y, int width, unsigned long want,
                       int tolerance) {
  XImage* row = XGetImage(d, root, 0, y, (unsigned)width, 1, AllPlanes, ZPixmap);
  if (!row) return 0;
  int hits = 0;
  for (int x = 0; x < width; x += 4) {
    if (near(XGetPixel(row, x, 0) & 0xffffff, want, tolerance)) hits++;
  }
  XDestroyImage(row);
  return hits > 40;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s rrggbb timeout command [args...]\n", argv[0]);
    return 2;
  }
  char* rest = NULL;
  unsigned long want = strtoul(argv[1], &rest, 16);
  int tolerance = (rest && *rest == '/') ? atoi(rest + 1) : 0;
  double timeout = atof(argv[2]) * 1e3;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));

  double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    setsid();
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  double painted = -1;
  while (now_ms() - start < timeout) {
    if (row_matches(d, root, height / 2, width, want, tolerance) ||
        row_matches(d, root, height / 4, width, want, tolerance)) {
      painted = now_ms() - start;
      break;
    }
    usleep(1000);
  }
  kill(-child, SIGKILL);
  waitpid(child, NULL, 0);
  if (painted < 0) {
    fprintf(stderr, "no paint within the time-out\n");
    return 1;
  }
  printf("%.1f\n", painted);
  return 0;
}
