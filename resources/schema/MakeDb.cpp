// Build helper: makes the program folder's settings database from the schema when missing.
#include <cstdio>
#include <string>

#include "SchemaLoader.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s schema.sql camera.sqlite\n", argv[0]);
        return 2;
    }
    std::string error;
    const int rc = CreateDatabaseFromSchema(argv[1], argv[2], &error);
    if (rc < 0) {
        std::fprintf(stderr, "ztx_makedb: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
