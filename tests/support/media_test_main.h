#pragma once
// main() for tests that make jobs: a job owns a media player, which needs a GUI application, and the
// FFmpeg media backend has to be chosen before the application object exists. AppClass is
// QGuiApplication for the core's tests and QApplication for tests with widgets.
#include <QtTest>

#include "job/my_video_suborc.h"
#include "media/media_backend.h"

#define LQX_MEDIA_TEST_MAIN(AppClass, TestClass)                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        AppPaths::selectMediaBackend();                                                            \
        AppClass app(argc, argv);                                                                  \
        registerJobMetaTypes();                                                                    \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
