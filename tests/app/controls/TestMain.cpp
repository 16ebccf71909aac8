/*
 * Creates the shared QApplication once; static argc and argv outlive it, as Qt requires.
 */
#include "TestMain.h"

#include <QApplication>

void EnsureApp() {
    static int argc = 1;
    static char name[] = "app_controls_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        new QApplication(argc, argv);
    }
}
