#pragma once

// A private program folder for one test: ZTX_HOME points at it, optionally with a fresh settings
// database made from the schema. The per-user config folder (XDG_CONFIG_HOME) is one temporary
// folder per test process, because Qt reads it once.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "resources/schema/SchemaLoader.h"

class TempProgramDir {
public:
    explicit TempProgramDir(bool withDatabase = true, const std::string& nameHint = "ztx") {
        ConfigHome();
        std::string tmpl = (std::filesystem::temp_directory_path() / (nameHint + "-XXXXXX")).string();
        m_dir = mkdtemp(tmpl.data());
        setenv("ZTX_HOME", m_dir.c_str(), 1);
        if (withDatabase) {
            std::string error;
            CreateDatabaseFromSchema((std::string(ZTX_SOURCE_DIR) + "/resources/schema/camera.sql").c_str(),
                                     DbPath().c_str(), &error);
        }
    }
    ~TempProgramDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        unsetenv("ZTX_HOME");
    }
    const std::string& Path() const { return m_dir; }
    std::string DbPath() const { return m_dir + "/camera.sqlite"; }

    static std::string ConfigHome() {
        static const std::string dir = [] {
            std::string tmpl = (std::filesystem::temp_directory_path() / "ztx-config-XXXXXX").string();
            std::string d = mkdtemp(tmpl.data());
            setenv("XDG_CONFIG_HOME", d.c_str(), 1);
            return d;
        }();
        return dir;
    }

private:
    std::string m_dir;
};
