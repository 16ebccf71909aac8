#pragma once
// QApplication for widget tests, made once per test program.
#include "tests/support/TestApp.h"

inline void EnsureApp() {
    EnsureApp("app_controls_test");
}
