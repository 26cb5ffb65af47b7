#pragma once

#include "IsolatedEnvironment.h"

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, but inside a private temporary home and off screen.
#define PICTAVON_QTEST_MAIN(TestObject)                                                            \
    int main(int argc, char** argv) {                                                              \
        pictavon::test::enterIsolatedEnvironment();                                                \
        QApplication application(argc, argv);                                                      \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
