// What the operator is told of why a camera's stream did not open, in the program's language.
#pragma once

#include <QString>

namespace live {

// The reason of an OpenFailure value (session/OpenFailure.h) in brackets, as the cells show
// reasons; empty for none.
QString OpenFailureText(int failure);

}  // namespace live
