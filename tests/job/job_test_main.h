#pragma once
// main() for the core's job tests: a GUI application without widgets.
#include <QGuiApplication>

#include "support/media_test_main.h"

#define LQX_JOB_TEST_MAIN(TestClass) LQX_MEDIA_TEST_MAIN(QGuiApplication, TestClass)
