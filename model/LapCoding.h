#pragma once

// While one is alive on a thread, a lap decoded there names this file when it logs damage.
//
//   const LapFileScope reading(path);
//   auto day = platform::unarchiveObjectWithFile<Day>(path);

#include <string>

class LapFileScope {
public:
    explicit LapFileScope(const std::string& path);
    ~LapFileScope();
    LapFileScope(const LapFileScope&) = delete;
    LapFileScope& operator=(const LapFileScope&) = delete;

private:
    const std::string* m_outer;
};
