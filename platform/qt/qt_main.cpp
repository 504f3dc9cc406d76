// quarnix.exe: the program in a real window.
//
// Before anything is shown the entry point makes sure there is a display to
// show it on and that the fonts the program draws with are installed; either
// failing gives one line on standard error and exit code 1, and nothing is
// written. A display that goes away later ends the program the same way.
#include "platform/fonts.h"
#include "platform/qt/qt_device.h"
#include "shell/main.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

// Qt reports a lost X connection with a warning and then exits with code 1.
// That warning becomes the program's one line; the rest of Qt's chatter
// about a display that is gone would only bury it.
bool displayLost = false;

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

}  // namespace

int main(int argc, char** argv)
{
    std::string programPath = resolvedProgramPath(argv[0]);
    argv[0] = programPath.data();

    if (std::string problem = displayProblem(); !problem.empty()) {
        sayProblem(problem);
        return 1;
    }
    if (std::string problem = pm::fontCatalogueProblem(); !problem.empty()) {
        sayProblem(problem);
        return 1;
    }

    qInstallMessageHandler(qtMessage);
    // Whole scale factors only, so the bitmap font's pixels stay square.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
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
    QApplication::setApplicationName(QStringLiteral("Quarnix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quarnix"));

    pm::qt::QtDevice device;
    pm::installDevice(&device);
    return quarnixMain(argc, argv);
}
