// A stand-in for the program whose first paint comes late, for the end-to-end runner's own
// test: it writes the program's launch line to "diagnostics.log" under HOME, shows a window
// titled "Jorv Studio" over the whole screen in one flat colour (a screenshot taken before
// its first paint is blank), and draws on it only SECONDS later, as a loaded machine's
// first paint comes seconds after the window is mapped. It runs until it is stopped.
//
//   jorv_e2e_latepaint [SECONDS]     (3 unless given)
//
// Exit: 3 no display or no HOME.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

void writeLaunchLine()
{
    const char* home = std::getenv("HOME");
    const std::filesystem::path support = std::filesystem::path(home) / ".config" / "Jorv Studio";
    std::error_code ignored;
    std::filesystem::create_directories(support, ignored);
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::ofstream(support / "diagnostics.log", std::ios::app) << stamp << "  ---- Jorv Studio (late-paint stand-in)\n";
}

void paint(Display* d, Window w, GC gc, int width, int height)
{
    for (int i = 0; i < 8; ++i) {
        XSetForeground(d, gc, 0x204080UL + 0x1e0000UL * static_cast<unsigned long>(i));
        XFillRectangle(
            d, w, gc, 40 + i * (width / 9), 60, static_cast<unsigned>(width / 12), static_cast<unsigned>(height - 120));
    }
    XFlush(d);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 3.0;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), seconds);
    if (std::getenv("HOME") == nullptr) {
        std::fprintf(stderr, "latepaint: no HOME\n");
        return 3;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "latepaint: no display\n");
        return 3;
    }
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    const Window w = XCreateSimpleWindow(
        d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0x202020UL);
    XStoreName(d, w, "Jorv Studio");
    XSelectInput(d, w, ExposureMask);
    XMapWindow(d, w);
    XSync(d, False);
    writeLaunchLine();

    const GC gc = XCreateGC(d, w, 0, nullptr);
    const auto paintAt
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    bool painted = false;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == Expose && painted)
                paint(d, w, gc, width, height);
        }
        if (!painted && std::chrono::steady_clock::now() >= paintAt) {
            painted = true;
            paint(d, w, gc, width, height);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
