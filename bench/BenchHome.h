#pragma once

// A home folder in a fresh temporary directory for one benchmark program; removed afterwards.

#include "platform/foundation/Home.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class BenchHome {
public:
    explicit BenchHome(const std::string& name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("zz-bench-" + name + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        platform::Home::setRoot(m_root + "/home");
    }
    ~BenchHome() { std::filesystem::remove_all(m_root); }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

private:
    std::string m_root;
};
