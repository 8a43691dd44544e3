// Preloaded into a program, stops it at its first XMapWindow and says what CPU it took until
// then: start-up to the moment the window goes to the screen, without the slack of a watcher
// that polls for it (bench/startup.py --at-map).
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <X11/Xlib.h>

extern "C" int XMapWindow(Display* display, Window window) {
    using Map = int (*)(Display*, Window);
    static const auto real = reinterpret_cast<Map>(dlsym(RTLD_NEXT, "XMapWindow"));
    const int mapped = real(display, window);
    XFlush(display);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::fprintf(stderr, "cpu at map: %.2f ms, peak %.1f MiB\n", ms, usage.ru_maxrss / 1024.0);
    std::fflush(stderr);
    _exit(0);
    return mapped;
}
