// quarnix.exe: the program in a real window.
//
// Its command line is the program's own (one optional file), with "--help"
// and "--version" before it and "--" to end them.
//
// Before anything is shown the entry point makes sure there is a display to
// show it on and that the fonts the program draws with are installed; either
// failing gives one line on standard error and exit code 1, and nothing is
// written. A display that goes away later ends the program the same way.
//
// Index:
//   1. what is said on standard error, and the program's own path
//   2. the display: an X server that answers, or Wayland
//   3. what is made beside Qt's start: its platform plugin; Qt's messages
//   4. the fonts the program draws with
//   5. the options, and main: the checks, Qt, the device and the program
#include "devices/qt/qt_device.h"
#include "fonts/fonts.h"
#include "shell/font.h"
#include "shell/main.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QImageReader>
#include <QLibraryInfo>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// --- 1. Problems and the program's path -------------------------------------

void sayProblem(const std::string& line)
{
    const char* prefix = line.rfind("quarnix:", 0) == 0 ? "" : "quarnix: ";
    std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
}

std::string envText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The program's own file, whatever link or relative path started it: the
// settings file is found beside it.
std::string resolvedProgramPath(const char* fallback)
{
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return fallback;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// --- 2. The display ---------------------------------------------------------

// Opens and closes a connection to the X server through libxcb, the library
// Qt's own X support is built on. Asking Qt instead would end the process
// with Qt's multi-line fatal error when the server cannot be reached.
std::string xDisplayProblem(const std::string& display)
{
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return "cannot load libxcb.so.1 to reach the X display " + display;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    std::string problem;
    if (!connect || !hasError || !disconnect) {
        problem = "libxcb.so.1 lacks the calls to reach the X display " + display;
    } else {
        void* connection = connect(display.c_str(), nullptr);
        if (hasError(connection) != 0)
            problem = "cannot open the display " + display;
        disconnect(connection);
    }
    dlclose(xcb);
    return problem;
}

bool qtHasWaylandSupport()
{
    QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

// Empty when there is a display Qt can show the window on. An X display is
// preferred and, once checked, also used, so Qt opens the display checked.
std::string displayProblem()
{
    const std::string platform = envText("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        return "";  // a platform chosen by hand (offscreen, vnc) needs no display
    const std::string display = envText("DISPLAY");
    if (!display.empty()) {
        std::string problem = xDisplayProblem(display);
        if (problem.empty() && platform.empty())
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        return problem;
    }
    if (!envText("WAYLAND_DISPLAY").empty() && platform.empty()) {
        if (qtHasWaylandSupport())
            return "";
        return "no X display to show the window on (DISPLAY is not set, and Qt has no Wayland support here)";
    }
    return "no display to show the window on (DISPLAY is not set)";
}

// --- 3. Beside Qt's start, and Qt's messages --------------------------------

// Qt loads its X platform plugin, and the twenty libraries under it, inside
// QApplication's constructor after a few milliseconds of setting up; loaded
// beside that, the plugin is there when Qt asks for it. Only for the plugin
// Qt will take: on X, with no plugin path of the user's own. Qt keeps the
// plugin for the whole run, and so does this.
std::jthread preloadPlatformPlugin()
{
    if (envText("QT_QPA_PLATFORM").rfind("xcb", 0) != 0 || !envText("QT_PLUGIN_PATH").empty() ||
        !envText("QT_QPA_PLATFORM_PLUGIN_PATH").empty())
        return {};
    const QByteArray plugin =
        (QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqxcb.so")).toLocal8Bit();
    return std::jthread([plugin] { dlopen(plugin.constData(), RTLD_LAZY | RTLD_LOCAL); });
}

// Qt reports a lost X connection with a warning and then exits with code 1.
// That warning becomes the program's one line; the rest of Qt's chatter
// about a display that is gone would only bury it.
bool displayLost = false;

// A scale factor asked for by hand (QT_SCALE_FACTOR) is rounded to a whole
// one, as Qt rounds the screen's: at 1.5 every other pixel of a glyph would
// be doubled, and the bitmap fonts' strokes would be one pixel wide here
// and two there. The fonts then stay crisp at any scale, in whole pixels.
void roundScaleFactor()
{
    const std::string asked = envText("QT_SCALE_FACTOR");
    if (asked.empty())
        return;
    char* end = nullptr;
    const double factor = std::strtod(asked.c_str(), &end);
    if (end == asked.c_str() || *end != '\0' || !(factor > 0))
        return;
    const long whole = std::max(1L, std::lround(factor));
    if (static_cast<double>(whole) != factor)
        setenv("QT_SCALE_FACTOR", std::to_string(whole).c_str(), 1);
}

void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (displayLost)
        return;
    if (message.contains(QStringLiteral("X11 connection broke"))) {
        displayLost = true;
        sayProblem("the connection to the display was lost");
        return;
    }
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "quarnix: qt: %s\n", message.toLocal8Bit().constData());
}

// --- 4. The fonts -----------------------------------------------------------

// Empty when the fonts the program draws with are there; otherwise what is
// missing and the Debian package that brings it.
std::string missingFontProblem()
{
    const std::optional<pm::MissingFont> missing = pm::missingFont();
    if (!missing)
        return "";
    switch (missing->what) {
    case pm::MissingFont::What::AnyFont:
        return "fontconfig found no fonts in " + missing->lookedFor;
    case pm::MissingFont::What::DefaultFace:
        return "the font package xfonts-terminus is not installed (" + missing->lookedFor + " not found)";
    case pm::MissingFont::What::FallbackFace:
        return "the font package fonts-dejavu-core is not installed (" + missing->lookedFor + " not found)";
    }
    return "";
}

// --- 5. The options, and main -----------------------------------------------

constexpr const char* HELP_TEXT =
    "Usage: quarnix [FILE]\n"
    "A hexadecimal file editor: opens FILE in a window, or an empty document.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "  --         end of the options: what follows is the file, whatever its name\n"
    "\n"
    "In the window, F1 shows the help and the keys. The window's place and font\n"
    "are kept in $XDG_CONFIG_HOME/quarnix/quarnix.INI (~/.config/quarnix/), or in\n"
    "quarnix.INI beside the program where it was built, or where such a file\n"
    "stands already (a portable copy).\n";

enum class Option { None, Help, Version };

// An option can only come first: "--help" and "--version" are answered at
// once, "--" is taken out so that the file after it may have any name, and
// anything else is the file.
Option takeOption(int& argc, char** argv)
{
    if (argc < 2)
        return Option::None;
    if (std::strcmp(argv[1], "--help") == 0)
        return Option::Help;
    if (std::strcmp(argv[1], "--version") == 0)
        return Option::Version;
    if (std::strcmp(argv[1], "--") == 0) {
        std::memmove(argv + 1, argv + 2, sizeof(char*) * static_cast<std::size_t>(argc - 1));
        --argc;
    }
    return Option::None;
}

}  // namespace

int main(int argc, char** argv)
{
    switch (takeOption(argc, argv)) {
    case Option::Help:
        std::fputs(HELP_TEXT, stdout);
        return 0;
    case Option::Version:
        std::printf("quarnix %s\n", QUARNIX_VERSION);
        return 0;
    case Option::None:
        break;
    }
    std::string programPath = resolvedProgramPath(argv[0]);
    argv[0] = programPath.data();

    if (std::string problem = displayProblem(); !problem.empty()) {
        sayProblem(problem);
        return 1;
    }
    std::jthread platformPlugin = preloadPlatformPlugin();
    // The program's fonts are looked for beside Qt's start, and then the
    // system's whole font configuration is read, which the menu bar's font
    // needs and which takes fontconfig about as long as Qt takes to start.
    // Qt shows nothing before the fonts' answer is known, and finds the
    // configuration loaded (fontconfig makes its default configuration once
    // per process, whichever thread asks first). Last, the font a start
    // without settings draws with is made (its file read, its glyphs
    // rendered), which the window's making would otherwise wait for; a font
    // once made is kept for the whole run. Without the program's fonts
    // neither is done.
    std::jthread fonts([] {
        if (pm::missingFont())
            return;
        FcInit();
        if (const std::optional<pm::FontName> font = pm::parseFontNameSize(DEFAULT_FONT))
            pm::resolveFont(*font);
    });
    qInstallMessageHandler(qtMessage);
    // Whole scale factors only, so the bitmap font's pixels stay square.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    roundScaleFactor();
    // The menu bar is always in the window (QtDevice::setMenu). Said before
    // any is made, Qt does not first ask the session bus for a desktop's
    // global menu, a wait on the way to the first page.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // Qt takes its own options out of the arguments it is given; the
    // program's file argument must reach the program whatever it is called.
    // The window's instance name is "quarnix" (not the program file's
    // name) and its class "Quarnix", so that the desktop matches the window
    // to the program's desktop entry, quarnix.desktop.
    char instanceOption[] = "-name";
    char instanceName[] = "quarnix";
    int qtArgc = 3;
    char* qtArgv[] = {argv[0], instanceOption, instanceName, nullptr};
    QApplication application(qtArgc, qtArgv);
    // Waits for the look begun beside Qt's start if it is still going on.
    if (std::string problem = missingFontProblem(); !problem.empty()) {
        sayProblem(problem);
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Quarnix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quarnix"));

    // Qt's accessibility support connects to the session bus when the first
    // window is shown, and waits until it has (without a bus, until its
    // attempt to start one has failed). Connected here beside the window's
    // making, the connection is there when it asks.
    std::jthread sessionBus([] { QDBusConnection::sessionBus(); });
    // The menu bar's style asks for an icon from a file, and Qt then loads
    // every image format plugin to learn which can read it; loaded here
    // beside the window's making, they are there when it asks.
    std::jthread imageFormats([] { QImageReader::supportedImageFormats(); });
    pm::qt::QtDevice device;
    pm::installDevice(&device);
    return quarnixMain(argc, argv);
}
