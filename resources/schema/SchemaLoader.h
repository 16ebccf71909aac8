#pragma once

#include <string>

// Makes a settings database from the schema file, only when dbPath does not exist yet.
// 0 made, 1 already there (untouched), -1 failure (message in error; no partial file is left).
int CreateDatabaseFromSchema(const char* schemaPath, const char* dbPath, std::string* error);
