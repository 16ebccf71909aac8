#pragma once

#include <string>

// The program folder: $ZTX_HOME when set, otherwise the folder of the running executable.
// Everything written beside the program (logs, pictures, the settings database) goes there.
std::string OsProgramDir();

// OsProgramDir() joined with a relative name by "/".
std::string OsProgramPath(const std::string& name);
