// Every picture a screen names is in the bundle: the names written in the code, the pictures
// of the interface files and the picture names the strings table gives localised screens.
// A missing one would show nothing where a tick, a pin or a background belongs.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void collect(const std::string& text, const std::regex& pattern, const std::string& where,
             std::map<std::string, std::string>& names) {
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        names.emplace((*it)[1].str(), where);
}

} // namespace

TEST(ImageBundle, everyPictureNamedByCodeInterfacesAndTextsIsThere) {
    const fs::path source = ZZ_SOURCE_DIR;
    const fs::path images = source / "resources" / "images";
    // name -> first file that names it
    std::map<std::string, std::string> names;
    const std::regex inCode(R"re("(raz_[A-Za-z0-9_.\-]*\.png)")re");
    const std::regex inInterface(R"re([A-Za-z]*[iI]mage="([^"]+)")re");
    const std::regex inTexts(R"re(=\s*"([^"]+\.png)"\s*;)re");
    for (const char* folder : {"model", "engine", "screens", "sharing", "diagnostics", "ads", "platform"})
        for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
            auto extension = entry.path().extension();
            if (extension != ".cpp" && extension != ".h")
                continue;
            // Every name the pattern finds starts so; the pattern itself is slow to run over the
            // many files that hold none.
            const std::string text = readAll(entry.path());
            if (text.find("\"raz_") != std::string::npos)
                collect(text, inCode, entry.path().string(), names);
        }
    for (const auto& entry : fs::directory_iterator(source / "resources" / "interfaces"))
        collect(readAll(entry.path()), inInterface, entry.path().string(), names);
    collect(readAll(source / "resources" / "Localizable.strings"), inTexts, "Localizable.strings", names);

    for (const char* known : {"raz_checkbox.png", "raz_checkbox_checked.png", "raz_unlock_knob.png",
                              "raz_green_pin.png", "raz_tips_dont_press_sleep.png"})
        ASSERT_TRUE(names.count(known)) << known << ": the scan reaches code, interfaces and texts";
    for (const auto& [name, where] : names)
        EXPECT_TRUE(fs::is_regular_file(images / name)) << name << " (named in " << where << ") is missing";
}
