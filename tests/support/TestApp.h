#pragma once
// The QApplication of a widget test program, made on first use and kept for the whole run.

#include <QApplication>
#include <string>

inline void EnsureApp(const char* name) {
    static std::string stored = name;  // argv must outlive the application
    static int argc = 1;
    static char* argv[] = {stored.data(), nullptr};
    if (QApplication::instance() == nullptr) {
        new QApplication(argc, argv);
    }
}
