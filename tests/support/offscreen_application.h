// The one QApplication of a test program of the real window's parts, on
// Qt's offscreen platform. For the qt_*_test programs only, which a build
// without Qt leaves out; the support library itself does not use Qt.
#pragma once

#include <QApplication>

#include <cstdlib>

// Made on the first call. Never destroyed: Qt's teardown at exit, after
// other statics are gone, would crash the test process.
inline void startOffscreenApplication()
{
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "quarnix-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)application;
}
