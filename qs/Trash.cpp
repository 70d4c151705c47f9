/*
 * Puts a file in the desktop's trash, through JUCE's own call except on Linux and BSD, where the
 * steps are done here. There the record is written before the file moves, and removed again if the
 * move fails, so the two folders stay in step.
 */
#include "qs/Trash.h"

#include "qs/SafePath.h"

namespace qs
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
juce::File trashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    // A relative value counts as unset, like an empty one, and the default under the home folder
    // is used.
    const auto base =
        dataHome.startsWithChar('/')
            ? juce::File(dataHome)
            : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share");
    return base.getChildFile("Trash");
}

// The path as the freedesktop.org trash format wants it: absolute, with every byte outside the unreserved set
// percent-encoded (slashes kept).
juce::String encodePath(const juce::String& path)
{
    juce::String out;
    const auto utf8 = path.toUTF8();
    for (auto* p = utf8.getAddress(); *p != 0; ++p)
    {
        // Works on UTF-8 bytes, not characters: a space becomes %20 and an e with an acute accent,
        // two bytes, becomes %C3%A9. The unsigned cast keeps bytes from 0x80 up positive for the
        // hex digits.
        const auto c = (unsigned char)*p;
        if (juce::CharacterFunctions::isLetterOrDigit((char)c) || c == '/' || c == '-' || c == '_' ||
            c == '.' || c == '~')
            out << (char)c;
        else
            out << "%" << juce::String::toHexString((int)c).paddedLeft('0', 2).toUpperCase();
    }
    return out;
}
} // namespace

bool moveToTrash(const juce::File& file)
{
    if (!file.exists())
        return false;
    const auto trash = trashFolder();
    const auto files = trash.getChildFile("files"), info = trash.getChildFile("info");
    if (!files.createDirectory() || !info.createDirectory())
        return false;

    // A name free in both folders: "Kick.qspreset", then "Kick 2.qspreset", ...
    const auto stem = file.getFileNameWithoutExtension(), extension = file.getFileExtension();
    juce::File target, record;
    for (int n = 1; n < 10000; ++n)
    {
        const auto name = (n == 1 ? stem : stem + " " + juce::String(n)) + extension;
        target = childFileNamed(files, name);
        record = childFileNamed(info, name + ".trashinfo");
        if (!target.exists() && !record.exists())
            break;
    }
    // True only when the loop ran out with all 9999 names taken.
    if (target.exists() || record.exists())
        return false;

    const auto when = juce::Time::getCurrentTime().formatted("%Y-%m-%dT%H:%M:%S");
    // Written as UTF-8 without a byte order mark, with bare \n line ends.
    if (!record.replaceWithText("[Trash Info]\nPath=" + encodePath(file.getFullPathName()) +
                                    "\nDeletionDate=" + when + "\n",
                                false, false, "\n"))
        return false;
    // When the plain move fails, copying counts only if the original could be deleted too.
    if (file.moveFileTo(target) || (file.copyFileTo(target) && file.deleteFile()))
        return true;
    record.deleteFile();
    target.deleteFile();
    return false;
}

juce::String trashName()
{
    return "Trash";
}
#elif JUCE_WINDOWS
bool moveToTrash(const juce::File& file)
{
    return file.moveToTrash();
}

juce::String trashName()
{
    return "Recycle Bin";
}
#else
bool moveToTrash(const juce::File& file)
{
    return file.moveToTrash();
}

juce::String trashName()
{
    return "Trash";
}
#endif
} // namespace qs
