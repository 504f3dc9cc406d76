// quarnix-x-helper: what the end-to-end tests need of an X display that
// xdotool and xprop do not do.
//
//   quarnix-x-helper drop WINDOW uri|text DATA
//       drags DATA onto the middle of WINDOW as another program would
//       (XDND version 5): as a list of URIs (text/uri-list) or as plain
//       text. Prints "accepted" or "refused" and the action the window
//       answered; exit code 0 when the drop was accepted and finished, 2
//       when the window refused it, 1 on any other failure.
//   quarnix-x-helper state WINDOW add|remove maximized
//       asks the window manager to maximize or restore WINDOW, as a
//       taskbar or a key binding would (_NET_WM_STATE).
//   quarnix-x-helper icon WINDOW SIZE OUT.pam
//       writes the SIZE x SIZE picture of WINDOW's _NET_WM_ICON as a PAM
//       file (RGBA); exit code 1 when the window has no such picture.
//   quarnix-x-helper keysym KEYSYM
//       gives a key the server's keyboard lacks the symbol KEYSYM (a name
//       such as U2603) for good, on a key code that has none, so that
//       xdotool types it without changing the keyboard for each key: a
//       program that reads the changed keyboard late would otherwise miss
//       the key.
//   quarnix-x-helper above WINDOW OTHER
//       exit code 0 when WINDOW is stacked above OTHER (each as the window
//       of the root it lies in, the window manager's frame around it if
//       any), 2 when below, 1 on any failure.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr long XDND_VERSION = 5;
constexpr auto ANSWER_TIMEOUT = std::chrono::seconds(10);

Display* display = nullptr;

Atom atom(const char* name) { return XInternAtom(display, name, False); }

int usage()
{
    std::fprintf(stderr,
                 "usage: quarnix-x-helper drop WINDOW uri|text DATA\n"
                 "       quarnix-x-helper state WINDOW add|remove maximized\n"
                 "       quarnix-x-helper icon WINDOW SIZE OUT.pam\n"
                 "       quarnix-x-helper keysym KEYSYM\n"
                 "       quarnix-x-helper above WINDOW OTHER\n");
    return 1;
}

void sendClientMessage(Window to, Window about, Atom type, const std::vector<long>& data, long mask)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(display, to, False, mask, &event);
    XFlush(display);
}

// A server time for the selection: the time stamp of a change to one of our
// own properties.
Time serverTime(Window window)
{
    XSelectInput(display, window, PropertyChangeMask);
    const Atom stamp = atom("QUARNIX_TIME_STAMP");
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
        XWindowEvent(display, window, PropertyChangeMask, &event);
    } while (event.xproperty.atom != stamp);
    return event.xproperty.time;
}

// Waits for the next event of the source window that `wanted` takes, answering
// requests for the dragged data meanwhile.
template <typename Wanted>
bool waitFor(Window source, Atom selection, const std::string& type, const std::string& data, Wanted wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + ANSWER_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!XPending(display)) {
            struct timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest && event.xselectionrequest.selection == selection) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == atom(type.c_str())) {
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, 0, &reply);
            XFlush(display);
            continue;
        }
        if (event.type == ClientMessage && event.xclient.window == source && wanted(event.xclient))
            return true;
    }
    return false;
}

int drop(Window target, const std::string& kind, const std::string& payload)
{
    const std::string type = kind == "uri" ? "text/uri-list" : "text/plain";
    const std::string data = kind == "uri" ? payload + "\r\n" : payload;
    const Window root = DefaultRootWindow(display);
    const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Time time = serverTime(source);
    const Atom selection = atom("XdndSelection");
    XSetSelectionOwner(display, selection, source, time);

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, target, &attributes)) {
        std::fprintf(stderr, "quarnix-x-helper: no window 0x%lx\n", target);
        return 1;
    }
    int x = 0;
    int y = 0;
    Window child;
    XTranslateCoordinates(display, target, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);

    const Atom copy = atom("XdndActionCopy");
    sendClientMessage(target, target, atom("XdndEnter"),
                      {static_cast<long>(source), XDND_VERSION << 24, static_cast<long>(atom(type.c_str())), 0, 0},
                      NoEventMask);
    sendClientMessage(target, target, atom("XdndPosition"),
                      {static_cast<long>(source), 0, (static_cast<long>(x) << 16) | y, static_cast<long>(time),
                       static_cast<long>(copy)},
                      NoEventMask);
    bool accepted = false;
    long action = None;
    const Atom status = atom("XdndStatus");
    if (!waitFor(source, selection, type, data, [&](const XClientMessageEvent& e) {
            if (e.message_type != status)
                return false;
            accepted = (e.data.l[1] & 1) != 0;
            action = e.data.l[4];
            return true;
        })) {
        std::fprintf(stderr, "quarnix-x-helper: the window gave no XdndStatus\n");
        return 1;
    }
    if (!accepted) {
        sendClientMessage(target, target, atom("XdndLeave"), {static_cast<long>(source)}, NoEventMask);
        std::printf("refused\n");
        return 2;
    }
    sendClientMessage(target, target, atom("XdndDrop"), {static_cast<long>(source), 0, static_cast<long>(time)},
                      NoEventMask);
    const Atom finished = atom("XdndFinished");
    if (!waitFor(source, selection, type, data,
                 [&](const XClientMessageEvent& e) { return e.message_type == finished; })) {
        std::fprintf(stderr, "quarnix-x-helper: the window did not finish the drop\n");
        return 1;
    }
    char* actionName = action != None ? XGetAtomName(display, static_cast<Atom>(action)) : nullptr;
    std::printf("accepted %s\n", actionName ? actionName : "None");
    if (actionName)
        XFree(actionName);
    return 0;
}

int changeState(Window window, const std::string& how)
{
    constexpr long REMOVE = 0;
    constexpr long ADD = 1;
    constexpr long FROM_PAGER = 2;
    sendClientMessage(DefaultRootWindow(display), window, atom("_NET_WM_STATE"),
                      {how == "add" ? ADD : REMOVE, static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                       static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), FROM_PAGER, 0},
                      SubstructureNotifyMask | SubstructureRedirectMask);
    XSync(display, False);
    return 0;
}

// _NET_WM_ICON: width, height, then width x height ARGB values, picture
// after picture.
int writeIcon(Window window, long size, const char* out)
{
    Atom type;
    int format;
    unsigned long count;
    unsigned long after;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, atom("_NET_WM_ICON"), 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &after, &raw) != Success ||
        !raw) {
        std::fprintf(stderr, "quarnix-x-helper: the window has no _NET_WM_ICON\n");
        return 1;
    }
    // Xlib hands 32-bit values out as longs.
    const auto* values = reinterpret_cast<const long*>(raw);
    int result = 1;
    for (unsigned long i = 0; i + 2 <= count;) {
        const long width = values[i];
        const long height = values[i + 1];
        const unsigned long pixels = static_cast<unsigned long>(width * height);
        if (width == size && height == size && i + 2 + pixels <= count) {
            FILE* file = std::fopen(out, "wb");
            if (!file)
                break;
            std::fprintf(file, "P7\nWIDTH %ld\nHEIGHT %ld\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width,
                         height);
            for (unsigned long p = 0; p < pixels; ++p) {
                const auto argb = static_cast<unsigned long>(values[i + 2 + p]);
                const unsigned char rgba[4] = {static_cast<unsigned char>(argb >> 16),
                                               static_cast<unsigned char>(argb >> 8), static_cast<unsigned char>(argb),
                                               static_cast<unsigned char>(argb >> 24)};
                std::fwrite(rgba, 1, 4, file);
            }
            result = std::fclose(file) == 0 ? 0 : 1;
            break;
        }
        i += 2 + pixels;
    }
    if (result != 0)
        std::fprintf(stderr, "quarnix-x-helper: no %ldx%ld picture in _NET_WM_ICON\n", size, size);
    XFree(raw);
    return result;
}

}  // namespace

int mapKeysym(const char* name)
{
    const KeySym keysym = XStringToKeysym(name);
    if (keysym == NoSymbol)
        return usage();
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
    int result = 1;
    for (int code = last; code >= first && map; --code) {
        const KeySym* symbols = map + static_cast<std::ptrdiff_t>(code - first) * perCode;
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && symbols[i] == NoSymbol;
        if (!empty)
            continue;
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, code, 2, both, 1);
        XSync(display, False);
        result = 0;
        break;
    }
    if (map)
        XFree(map);
    return result;
}

// The child of the root that holds `window`: the window itself, or the
// frame a window manager put around it.
Window topLevelOf(Window window)
{
    for (;;) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return window;
        window = parent;
    }
}

int above(Window window, Window other)
{
    const Window top = topLevelOf(window);
    const Window otherTop = topLevelOf(other);
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (top == None || otherTop == None || !XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 1;
    // The root's children come bottom first.
    int placeOf = -1;
    int placeOfOther = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == top)
            placeOf = static_cast<int>(i);
        if (children[i] == otherTop)
            placeOfOther = static_cast<int>(i);
    }
    if (children)
        XFree(children);
    if (placeOf < 0 || placeOfOther < 0)
        return 1;
    return placeOf > placeOfOther ? 0 : 2;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "keysym") {
        display = XOpenDisplay(nullptr);
        if (!display)
            return 1;
        const int result = mapKeysym(argv[2]);
        XCloseDisplay(display);
        return result;
    }
    if (argc < 4)
        return usage();
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "quarnix-x-helper: cannot open the display\n");
        return 1;
    }
    const std::string command = argv[1];
    const Window window = std::strtoul(argv[2], nullptr, 0);
    int result = 1;
    if (command == "drop" && argc == 5)
        result = drop(window, argv[3], argv[4]);
    else if (command == "state" && argc == 5 && std::string(argv[4]) == "maximized")
        result = changeState(window, argv[3]);
    else if (command == "icon" && argc == 5)
        result = writeIcon(window, std::strtol(argv[3], nullptr, 10), argv[4]);
    else if (command == "above" && argc == 4)
        result = above(window, std::strtoul(argv[3], nullptr, 0));
    else
        result = usage();
    XCloseDisplay(display);
    return result;
}
