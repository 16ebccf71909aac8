#pragma once

#include <string>

// The default recording root: the user's Videos folder, or the home folder where that does not
// exist. The program never creates it.
std::string DefaultRecordRoot();
