#pragma once

#include <string>

// The settings file of the home in use, where Config reads and writes them.
std::string settingsFilePath();
