// first-page-watch: starts a program and reports, from outside it, when its
// window first shows a given picture on the X server.
//
//   first-page-watch save REFERENCE TITLE -- PROGRAM [ARGS...]
//       waits for the window titled TITLE, lets it settle and keeps its
//       picture in REFERENCE;
//   first-page-watch time REFERENCE TITLE -- PROGRAM [ARGS...]
//       prints "first_page_us=N peak_kib=M": microseconds from just before
//       the program was started to the moment the X server held the picture
//       of REFERENCE in the window titled TITLE, and the program's peak
//       resident memory (VmHWM) at that moment.
// Either way the program is then ended. For a change in a window already
// shown, without starting its program:
//   first-page-watch keep REFERENCE TITLE ROWS
//       keeps the bottom ROWS rows of the window titled TITLE in REFERENCE;
//   first-page-watch after REFERENCE TITLE ROWS -- COMMAND [ARGS...]
//       runs COMMAND (a key sent with xdotool, say) and prints "shown_us=N":
//       microseconds from just before COMMAND was started to the moment the
//       bottom ROWS rows of the window titled TITLE were REFERENCE's, to the
//       pixel, after a change reported since COMMAND began (a status line
//       that tells a search has ended).
//
// Nothing is polled: the X server reports every change of the screen (the
// DAMAGE extension on the root window), and each report is followed by a
// look at the window. The time is that of the report, so it is exact to the
// moment the drawing reached the server rather than to a picture's period.
// A look first compares only the window's top rows, and the whole window
// only when they match. The pictures come through a shared memory segment
// when the server offers one: the whole window then costs the server a
// tenth of a millisecond instead of XGetImage's two and more, time in which
// it draws nothing for the program being timed. A short look also keeps
// the time true when more drawing is reported during it, since the look's
// end is the time taken then. The flashing cell cursor may differ: up to
// MAX_DIFFERING pixels.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr long MAX_DIFFERING = 16 * 32;  // one cell of the largest font
constexpr int TOP_ROWS = 24;             // the first text line and more
constexpr int SETTLE_MS = 1500;
constexpr int TIMEOUT_MS = 60000;

long long nowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

[[noreturn]] void die(const std::string& message)
{
    std::fprintf(stderr, "first-page-watch: %s\n", message.c_str());
    std::exit(1);
}

// Pixels as 0x00RRGGBB, rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

std::optional<std::string> windowName(Display* display, Window window)
{
    static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        std::string name(reinterpret_cast<char*>(data), count);
        XFree(data);
        return name;
    }
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain != nullptr) {
        std::string name(plain);
        XFree(plain);
        return name;
    }
    return std::nullopt;
}

// The viewable window titled `title`, searched from `under` down (under a
// window manager the program's window is a child of the manager's frame).
Window findWindow(Display* display, Window under, const std::string& title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (windowName(display, children[i]) == title)
            found = children[i];
        else
            found = findWindow(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// One image in a shared memory segment, made for the window's size the
// first time it is looked at and again only when that size changes.
struct SharedImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool refused = false;  // the server could not attach a segment
};

void release(Display* display, SharedImage& shared)
{
    if (shared.image == nullptr)
        return;
    XShmDetach(display, &shared.segment);
    XDestroyImage(shared.image);
    shmdt(shared.segment.shmaddr);
    shared = {};
}

// The whole window in `shared`; false when the server has no shared memory
// for this client, and the picture must be taken with XGetImage.
bool takeShared(Display* display, Window window, const XWindowAttributes& attributes, SharedImage& shared)
{
    static const bool offered = XShmQueryExtension(display);
    if (!offered || shared.refused)
        return false;
    if (shared.image != nullptr && (shared.image->width != attributes.width || shared.image->height != attributes.height))
        release(display, shared);
    if (shared.image == nullptr) {
        XImage* image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                        nullptr, &shared.segment, static_cast<unsigned>(attributes.width),
                                        static_cast<unsigned>(attributes.height));
        if (image == nullptr)
            return false;
        shared.segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
                                      IPC_CREAT | 0600);
        void* address = shared.segment.shmid >= 0 ? shmat(shared.segment.shmid, nullptr, 0) : nullptr;
        if (address == nullptr || address == reinterpret_cast<void*>(-1)) {
            if (shared.segment.shmid >= 0)
                shmctl(shared.segment.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            return false;
        }
        shared.segment.shmaddr = image->data = static_cast<char*>(address);
        shared.segment.readOnly = False;
        shared.image = image;
        const bool attached = XShmAttach(display, &shared.segment) != 0;
        XSync(display, False);
        // Gone once both sides have let go of it, whatever ends the watcher.
        shmctl(shared.segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            XDestroyImage(image);
            shmdt(address);
            shared = {};
            shared.refused = true;
            return false;
        }
    }
    return XShmGetImage(display, window, shared.image, 0, 0, AllPlanes) != 0;
}

// The window's top `rows` rows (all of them with rows 0); nothing when the
// window is gone or not `width` x `height` (when those are given).
std::optional<Picture> pictureOf(Display* display, Window window, int rows = 0, int width = 0, int height = 0)
{
    static SharedImage shared;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return std::nullopt;
    if (width != 0 && (attributes.width != width || attributes.height != height))
        return std::nullopt;
    Picture picture{attributes.width, rows != 0 ? std::min(rows, attributes.height) : attributes.height, {}};
    const bool fromShared = takeShared(display, window, attributes, shared);
    XImage* image = fromShared ? shared.image
                               : XGetImage(display, window, 0, 0, static_cast<unsigned>(picture.width),
                                           static_cast<unsigned>(picture.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        std::uint32_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
        if (image->bits_per_pixel == 32) {
            std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                        static_cast<std::size_t>(picture.width) * sizeof *row);
            for (int x = 0; x < picture.width; ++x)
                row[x] &= 0xFFFFFF;
        } else {
            for (int x = 0; x < picture.width; ++x)
                row[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    if (!fromShared)
        XDestroyImage(image);
    return picture;
}

// The pixels in which `part` differs from the top rows of `whole`.
long differingPixels(const Picture& part, const Picture& whole)
{
    long differing = 0;
    for (std::size_t i = 0; i < part.pixels.size(); ++i)
        differing += part.pixels[i] != whole.pixels[i];
    return differing;
}

// The bottom `rows` rows of `picture`.
Picture bottomRows(const Picture& picture, int rows)
{
    Picture part{picture.width, std::min(rows, picture.height), {}};
    const auto from = picture.pixels.end() - static_cast<std::ptrdiff_t>(part.width) * part.height;
    part.pixels.assign(from, picture.pixels.end());
    return part;
}

void savePicture(const std::string& path, const Picture& picture)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&picture.width), sizeof picture.width);
    out.write(reinterpret_cast<const char*>(&picture.height), sizeof picture.height);
    out.write(reinterpret_cast<const char*>(picture.pixels.data()),
              static_cast<std::streamsize>(picture.pixels.size() * sizeof(std::uint32_t)));
    if (!out)
        die("cannot write " + path);
}

Picture loadPicture(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Picture picture;
    in.read(reinterpret_cast<char*>(&picture.width), sizeof picture.width);
    in.read(reinterpret_cast<char*>(&picture.height), sizeof picture.height);
    if (!in || picture.width <= 0 || picture.height <= 0)
        die("cannot read " + path);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    in.read(reinterpret_cast<char*>(picture.pixels.data()),
            static_cast<std::streamsize>(picture.pixels.size() * sizeof(std::uint32_t)));
    if (!in)
        die("cannot read " + path);
    return picture;
}

pid_t startProgram(char** argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    return pid;
}

long peakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void endProgram(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

bool programEnded(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// Waits up to `ms` for a report; true when one came.
bool waitReport(Display* display, int ms)
{
    if (XPending(display) > 0)
        return true;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    return poll(&fd, 1, ms) > 0 && XPending(display) > 0;
}

void dropReports(Display* display, Damage damage)
{
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    XDamageSubtract(display, damage, None, None);
}

Display* openDisplay()
{
    // A server busy with the end of the last run may not take a connection
    // at once.
    Display* display = XOpenDisplay(nullptr);
    for (int tries = 0; display == nullptr && tries < 40; ++tries) {
        usleep(50000);
        display = XOpenDisplay(nullptr);
    }
    if (display == nullptr)
        die("cannot open the display");
    XSetErrorHandler(ignoreErrors);  // a window may go while it is looked at
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError))
        die("the X server has no DAMAGE extension");
    return display;
}

int rowsOf(const char* text)
{
    const int rows = std::atoi(text);
    if (rows <= 0)
        die("ROWS is a number of rows above 0");
    return rows;
}

// keep: the window's bottom rows as they are (the caller has let it
// settle: a flashing text cursor elsewhere would never leave it quiet).
int keepBottom(const std::string& referencePath, const std::string& title, int rows)
{
    Display* display = openDisplay();
    const Window window = findWindow(display, DefaultRootWindow(display), title);
    if (window == 0)
        die("no window titled " + title);
    const std::optional<Picture> picture = pictureOf(display, window);
    if (!picture)
        die("the window went");
    savePicture(referencePath, bottomRows(*picture, rows));
    return 0;
}

// after: the time from the command to the bottom rows of the reference.
int timeAfter(const std::string& referencePath, const std::string& title, int rows, char** command)
{
    Display* display = openDisplay();
    const Window root = DefaultRootWindow(display);
    const Window window = findWindow(display, root, title);
    if (window == 0)
        die("no window titled " + title);
    const Picture reference = loadPicture(referencePath);
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XSync(display, False);
    dropReports(display, damage);
    const long long started = nowUs();
    const pid_t pid = startProgram(command);
    while (nowUs() - started < TIMEOUT_MS * 10 * 1000LL) {
        if (!waitReport(display, 50))
            continue;
        const long long at = nowUs();
        dropReports(display, damage);
        const std::optional<Picture> picture = pictureOf(display, window);
        if (!picture)
            die("the window went");
        const Picture bottom = bottomRows(*picture, rows);
        if (bottom.width != reference.width || bottom.height != reference.height ||
            differingPixels(bottom, reference) != 0)
            continue;
        const long long shown = XPending(display) > 0 ? nowUs() : at;
        std::printf("shown_us=%lld\n", shown - started);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    waitpid(pid, nullptr, 0);
    die("the window never showed the reference's rows within " + std::to_string(TIMEOUT_MS * 10 / 1000) + " s");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "keep") == 0)
        return keepBottom(argv[2], argv[3], rowsOf(argv[4]));
    if (argc >= 7 && std::strcmp(argv[1], "after") == 0 && std::strcmp(argv[5], "--") == 0)
        return timeAfter(argv[2], argv[3], rowsOf(argv[4]), argv + 6);
    if (argc < 6 || std::strcmp(argv[4], "--") != 0)
        die("usage: first-page-watch save|time REFERENCE TITLE -- PROGRAM [ARGS...],\n"
            "       first-page-watch keep REFERENCE TITLE ROWS,\n"
            "       first-page-watch after REFERENCE TITLE ROWS -- COMMAND [ARGS...]");
    const std::string mode = argv[1];
    const std::string referencePath = argv[2];
    const std::string title = argv[3];
    if (mode != "save" && mode != "time")
        die("the mode is save or time");

    Display* display = openDisplay();
    const Window root = DefaultRootWindow(display);
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XSync(display, False);
    const std::optional<Picture> reference =
        mode == "time" ? std::optional(loadPicture(referencePath)) : std::nullopt;

    const long long started = nowUs();
    const pid_t pid = startProgram(argv + 5);
    Window window = 0;
    long long windowSeen = 0;
    long lastDiffering = -1;  // at the last look of the window at its page's size
    while (nowUs() - started < TIMEOUT_MS * 1000LL) {
        const bool reported = waitReport(display, 50);
        const long long at = nowUs();
        dropReports(display, damage);
        if (programEnded(pid))
            die("the program ended before its first page");
        if (window == 0 && (window = findWindow(display, root, title)) != 0)
            windowSeen = at;
        if (window == 0)
            continue;
        if (mode == "save") {
            if (at - windowSeen < SETTLE_MS * 1000LL)
                continue;
            const std::optional<Picture> picture = pictureOf(display, window);
            if (!picture)
                die("the window went");
            savePicture(referencePath, *picture);
            endProgram(pid);
            return 0;
        }
        if (!reported && at != windowSeen)
            continue;
        const std::optional<Picture> top = pictureOf(display, window, TOP_ROWS, reference->width, reference->height);
        if (!top || (lastDiffering = differingPixels(*top, *reference)) > MAX_DIFFERING)
            continue;
        const std::optional<Picture> whole = pictureOf(display, window, 0, reference->width, reference->height);
        if (whole && (lastDiffering = differingPixels(*whole, *reference)) <= MAX_DIFFERING) {
            // Drawing reported while the window was looked at may be part of
            // what was seen: then the page was there only by the end.
            const long long shown = XPending(display) > 0 ? nowUs() : at;
            std::printf("first_page_us=%lld peak_kib=%ld\n", shown - started, peakKiB(pid));
            endProgram(pid);
            return 0;
        }
    }
    // What the window showed last, for a look at what went wrong.
    if (window != 0)
        if (const std::optional<Picture> last = pictureOf(display, window))
            savePicture(referencePath + ".last", *last);
    endProgram(pid);
    die("no first page within " + std::to_string(TIMEOUT_MS / 1000) + " s (window " +
        (window != 0 ? "found" : "not found") + ", last look " + std::to_string(lastDiffering) +
        " pixels off; its picture is in " + referencePath + ".last)");
}
