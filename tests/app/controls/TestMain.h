#pragma once
// QApplication for widget tests, made once per test program.
void EnsureApp();
