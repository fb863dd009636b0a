// The window on a real X server with a window manager (see run_under_window_manager.sh). Port
// links are looked up in a runtime folder of their own.
#include "tests/support/runtime_dir_guard.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    RuntimeDirGuard runtime;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "these tests measure the window on an X server: run them with the xcb platform\n");
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
