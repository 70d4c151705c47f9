#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A temporary home folder for the life of the object: HOME and the XDG folders point into it (so the
// documents folder, the settings and the trash are all inside), and everything is restored afterwards.
// Under Windows the test prefix's registry names the documents and application-data folders by
// %BOOMCURL_TEST_HOME% (scripts/windows.sh), which points into the temporary folder instead.
class TempHome
{
public:
    TempHome()
    {
        folder.createDirectory();
#if JUCE_WINDOWS
        folder.getChildFile("Documents").createDirectory();
        folder.getChildFile("AppData").createDirectory();
#endif
        for (const auto& [name, value] : {
#if JUCE_WINDOWS
                 std::pair{"BOOMCURL_TEST_HOME", folder.getFullPathName()},
#endif
                     std::pair{"HOME", folder.getFullPathName()},
                     std::pair{"XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName()}, std::pair
                 {
                     "XDG_DATA_HOME", folder.getChildFile(".local/share").getFullPathName()
                 }
             })
        {
            const char* old = std::getenv(name);
            saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value.toRawUTF8(), 1);
        }
    }
    ~TempHome()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        folder.deleteRecursively();
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const juce::File& getFolder() const
    {
        return folder;
    }

private:
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
