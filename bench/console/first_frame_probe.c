/* Preloaded into a Qt program under Xvfb: writes "first-frame-ns <CLOCK_REALTIME ns>" to standard
 * error when the program swaps its first frame onto the screen (GLX), the same way for any
 * program, so that the console and the minimal window are timed alike. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

typedef struct _XDisplay Display;
typedef unsigned long GLXDrawable;

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  static void (*real)(Display*, GLXDrawable);
  static int reported;
  if (!real) real = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
  real(display, drawable);
  if (!reported) {
    struct timespec now;
    reported = 1;
    clock_gettime(CLOCK_REALTIME, &now);
    fprintf(stderr, "first-frame-ns %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fflush(stderr);
  }
}
