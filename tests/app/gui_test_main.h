#pragma once
// The main function of every GUI suite: a compatibility-profile GL context for the panes, and
// the software GL driver pinned in memory at exit, so that the sanitizer build can attribute
// (and the suppression list can name) what the driver itself never frees.

#include <QApplication>
#include <QSurfaceFormat>
#include <QTest>

#include "app/gl_driver.h"

#define QUORVANE_GUI_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char** argv) {                                                          \
        QSurfaceFormat format;                                                                 \
        format.setProfile(QSurfaceFormat::CompatibilityProfile);                               \
        format.setDepthBufferSize(24);                                                         \
        QSurfaceFormat::setDefaultFormat(format);                                              \
        QApplication application(argc, argv);                                                  \
        TestClass test;                                                                        \
        const int result = QTest::qExec(&test, argc, argv);                                    \
        app::keep_gl_driver_loaded();                                                          \
        return result;                                                                         \
    }
