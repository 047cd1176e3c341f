#pragma once
// main() for tests that make jobs: a job owns a media player, which needs a GUI application, and the
// FFmpeg media backend has to be chosen before the application object exists.
#include <QGuiApplication>
#include <QtTest>

#include "media/media_backend.h"
#include "job/my_video_suborc.h"

#define LQX_JOB_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        AppPaths::selectMediaBackend();                                                            \
        QGuiApplication app(argc, argv);                                                              \
        registerJobMetaTypes();                                                                    \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
