// User texts and traces of the live view: texts come from the current language by id with an
// English default; traces go to the program's text log.
#pragma once

#include <QString>

namespace live {

QString LiveText(int id, const char* englishDefault);
void LiveTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace live
