// Measures how long a windowed program takes from its process start until its top-level window is
// on the screen with its first picture in it, and how much memory the program held at its peak.
//
// Usage: startup_probe [--settle-ms N] [--timeout-ms N] [--log FILE] [--snapshot FILE.ppm]
//                      -- PROGRAM [ARGS...]
// Prints one line: map_ms=... paint_ms=... hwm_kib=... maxrss_kib=...
// --snapshot keeps the grab that counted as painted, to check by eye what the probe accepted.
//
// How it decides, and why:
// - Start: the clock is read just before fork(), so the figure holds everything the user waits
//   for: exec, the dynamic loader, static initialisers, the toolkit and the program's own set-up.
// - Mapped: the probe watches the root window for SubstructureNotify before the program starts, so
//   no MapNotify can slip past. Without a window manager (Xvfb) top-level windows are children of
//   the root. The first mapped one that is not override-redirect (menus, tooltips) and whose
//   _NET_WM_PID is the program's process id is its window; other clients of the same server are
//   ignored.
// - Painted: mapping only promises that pixels will come. Qt creates its windows with no
//   background pixmap, so right after the map the window's area still shows what was there before
//   (the root's pattern), and the X server fills nothing in. The probe grabs the whole screen
//   before the start and, from the map on, grabs the window's area from the root every
//   millisecond. The window counts as painted once its area differs from that earlier screen and
//   is not a single colour: the second condition keeps a server-side background fill (a window
//   created with a background pixel) from passing for a picture. Qt paints its first frame into a
//   backing store and puts it to the server in one request, and the server runs one request at a
//   time, so a grab sees either none or all of that frame. The grabs cost the server a fraction
//   of a millisecond each and start only once the window is mapped.
// - Memory: after the paint the probe waits --settle-ms (default 500) so that work the program
//   defers until its event loop runs is counted too, reads VmHWM from /proc/PID/status, ends the
//   program with SIGTERM and takes ru_maxrss from wait4() (the figure `/usr/bin/time -v` reports
//   as "Maximum resident set size"). Both are peak resident sizes in KiB.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "startup_probe: %s\n", message.c_str());
    std::exit(2);
}

// Windows may vanish between an event and our request about them; that is not our failure.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::optional<pid_t> windowPid(Display* display, Window window)
{
    static const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) != Success ||
        data == nullptr)
        return std::nullopt;
    std::optional<pid_t> pid;
    if (type == XA_CARDINAL && format == 32 && items == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return pid;
}

long statusKib(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

struct Rect {
    int x, y, width, height;
};

// The window's area on the root, clipped to the screen.
std::optional<Rect> screenArea(Display* display, Window root, Window window, int screenWidth,
                               int screenHeight)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return std::nullopt;
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    const int right = std::min(screenWidth, x + attributes.width);
    const int bottom = std::min(screenHeight, y + attributes.height);
    if (right <= left || bottom <= top)
        return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

// Pixels compared without the padding bits of a 24-bit visual stored in 32.
unsigned long pixelAt(XImage* image, int x, int y, unsigned long mask)
{
    return XGetPixel(image, x, y) & mask;
}

bool looksPainted(XImage* now, XImage* before, const Rect& area, unsigned long mask)
{
    const unsigned long first = pixelAt(now, 0, 0, mask);
    bool changed = false;
    bool uniform = true;
    for (int y = 0; y < area.height && (!changed || uniform); ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long pixel = pixelAt(now, x, y, mask);
            if (pixel != first)
                uniform = false;
            if (pixel != pixelAt(before, area.x + x, area.y + y, mask))
                changed = true;
            if (changed && !uniform)
                return true;
        }
    }
    return false;
}

// Plain PPM, written with the visual's masks so any true-colour depth comes out right.
void writeSnapshot(const std::string& path, XImage* image)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image->width << ' ' << image->height << "\n255\n";
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return char(0);
        const int shift = __builtin_ctzl(mask);
        const unsigned long max = mask >> shift;
        return char(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const char rgb[3] = {channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                 channel(pixel, image->blue_mask)};
            out.write(rgb, 3);
        }
}

struct Options {
    int settleMs = 500;
    int timeoutMs = 30000;
    std::string log = "/dev/null";
    std::string snapshot;
    char** command = nullptr;
};

Options parse(int argc, char** argv)
{
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            fail("missing value for " + arg);
        if (arg == "--settle-ms")
            options.settleMs = std::atoi(argv[++i]);
        else if (arg == "--timeout-ms")
            options.timeoutMs = std::atoi(argv[++i]);
        else if (arg == "--log")
            options.log = argv[++i];
        else if (arg == "--snapshot")
            options.snapshot = argv[++i];
        else
            fail("unknown option " + arg);
    }
    if (i >= argc)
        fail("usage: startup_probe [--settle-ms N] [--timeout-ms N] [--log FILE] "
             "[--snapshot FILE.ppm] -- PROGRAM [ARGS...]");
    options.command = argv + i;
    return options;
}

pid_t start(const Options& options)
{
    const pid_t pid = fork();
    if (pid < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        const int log = open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            close(log);
        }
        execvp(options.command[0], options.command);
        std::fprintf(stderr, "startup_probe: cannot start %s: %s\n", options.command[0],
                     std::strerror(errno));
        _exit(127);
    }
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        fail("cannot open the X display (is DISPLAY set?)");
    XSetErrorHandler(ignoreXErrors);
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    const unsigned long mask =
        (DefaultDepth(display, screen) >= 32) ? ~0UL : ((1UL << DefaultDepth(display, screen)) - 1);

    XSelectInput(display, root, SubstructureNotifyMask);
    XImage* before = XGetImage(display, root, 0, 0, static_cast<unsigned>(screenWidth),
                               static_cast<unsigned>(screenHeight), AllPlanes, ZPixmap);
    if (before == nullptr)
        fail("cannot read the screen");
    XSync(display, False);

    const auto started = Clock::now();
    const pid_t pid = start(options);

    auto childGone = [&] {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == pid;
    };

    // Wait for the program's top-level window to be mapped.
    Window window = None;
    double mappedMs = 0;
    while (window == None) {
        if (msSince(started) > options.timeoutMs) {
            kill(pid, SIGKILL);
            fail("no window within the time limit");
        }
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 5);
            if (XPending(display) == 0 && childGone())
                fail("the program ended before showing a window");
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect)
            continue;
        if (windowPid(display, event.xmap.window) == pid) {
            window = event.xmap.window;
            mappedMs = msSince(started);
        }
    }

    // Wait for its first picture.
    double paintedMs = 0;
    for (;;) {
        if (msSince(started) > options.timeoutMs) {
            kill(pid, SIGKILL);
            fail("the window was never painted within the time limit");
        }
        const auto area = screenArea(display, root, window, screenWidth, screenHeight);
        if (!area)
            fail("the window has no area on the screen");
        XImage* now = XGetImage(display, root, area->x, area->y, static_cast<unsigned>(area->width),
                                static_cast<unsigned>(area->height), AllPlanes, ZPixmap);
        const double grabbedMs = msSince(started);
        const bool painted = now != nullptr && looksPainted(now, before, *area, mask);
        if (painted && !options.snapshot.empty())
            writeSnapshot(options.snapshot, now);
        if (now != nullptr)
            XDestroyImage(now);
        if (painted) {
            paintedMs = grabbedMs;
            break;
        }
        if (childGone())
            fail("the program ended before painting its window");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
    const long hwmKib = statusKib(pid, "VmHWM");
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        fail(std::string("wait4: ") + std::strerror(errno));

    // Leave the screen as we found it for the next run: wait until the server has let the window
    // go.
    const auto ended = Clock::now();
    bool destroyed = false;
    while (!destroyed && msSince(ended) < 2000) {
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        destroyed = event.type == DestroyNotify && event.xdestroywindow.window == window;
    }

    std::printf("map_ms=%.1f paint_ms=%.1f hwm_kib=%ld maxrss_kib=%ld\n", mappedMs, paintedMs,
                hwmKib, usage.ru_maxrss);
    XDestroyImage(before);
    XCloseDisplay(display);
    return 0;
}
