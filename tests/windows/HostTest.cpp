// The Windows module as a Windows host meets it: its exported entry points, its editor in a window of
// the host's, and "Original" on the demo loop sounding as the Linux build renders it.
#include "host/HostedPlugin.h"

#include <windows.h>

#include <iostream>
#include <set>

namespace
{
const juce::File module(hosted::vst3Module());

// The file a loaded module was loaded from, as Windows names it.
juce::String loadedFrom(HMODULE handle)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(handle, path, MAX_PATH);
    return juce::String(path);
}

// The names in a loaded module's export table.
std::set<std::string> exportedNames(HMODULE handle)
{
    const auto* base = reinterpret_cast<const unsigned char*>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const auto& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    if (entry.Size == 0)
        return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + nameOffsets[i]));
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports by ordinal only";
    return names;
}

// The DLLs a loaded module imports from, in upper case.
std::set<std::string> importedDlls(HMODULE handle)
{
    const auto* base = reinterpret_cast<const unsigned char*>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const auto& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::set<std::string> names;
    if (entry.Size == 0)
        return names;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
         d->Name != 0; ++d)
        names.insert(juce::String(reinterpret_cast<const char*>(base + d->Name)).toUpperCase().toStdString());
    return names;
}

void runMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

class WindowsHost : public ::testing::Test
{
protected:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;

    void SetUp() override
    {
        format.findAllTypesForFile(found, module.getFullPathName());
        ASSERT_EQ(found.size(), 1) << "module " << module.getFullPathName();
    }
};
} // namespace

// A Windows host calls InitDll after loading the module and ExitDll before unloading it; GetPluginFactory
// hands out the factory. Nothing else is exported.
TEST(WindowsModule, ExportsExactlyTheThreeEntryPoints)
{
    auto* handle = LoadLibraryW(module.getFullPathName().toWideCharPointer());
    ASSERT_NE(handle, nullptr) << "error " << GetLastError();
    std::cout << "module loaded from " << loadedFrom(handle) << std::endl;
    EXPECT_EQ(exportedNames(handle), (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll"}));

    using EntryPoint = bool (*)();
    auto initDll = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(handle, "InitDll")));
    auto exitDll = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(handle, "ExitDll")));
    auto factory =
        reinterpret_cast<void* (*)()>(reinterpret_cast<void*>(GetProcAddress(handle, "GetPluginFactory")));
    ASSERT_NE(initDll, nullptr);
    ASSERT_NE(exitDll, nullptr);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(initDll());
    EXPECT_NE(factory(), nullptr);
    EXPECT_TRUE(exitDll());
    FreeLibrary(handle);
}

// Everything the module needs beyond Windows' own DLLs is linked into it: no MinGW runtime DLL (libgcc,
// libstdc++, winpthread) nor any library's DLL, which a user's machine would not have.
TEST(WindowsModule, ImportsOnlyWindowsSystemDlls)
{
    auto* handle = LoadLibraryW(module.getFullPathName().toWideCharPointer());
    ASSERT_NE(handle, nullptr) << "error " << GetLastError();
    const std::set<std::string> system{
        "ADVAPI32.DLL", "COMDLG32.DLL", "DXGI.DLL",     "GDI32.DLL",   "IMM32.DLL",   "KERNEL32.DLL",
        "MSVCRT.DLL",   "OLE32.DLL",    "OLEAUT32.DLL", "SHELL32.DLL", "SHLWAPI.DLL", "USER32.DLL",
        "VERSION.DLL",  "WININET.DLL",  "WINMM.DLL",    "WS2_32.DLL",  "WSOCK32.DLL"};
    const auto imports = importedDlls(handle);
    EXPECT_EQ(imports.count("KERNEL32.DLL"), 1u);
    for (const auto& dll : imports)
        EXPECT_EQ(system.count(dll), 1u) << dll << " is not one of Windows' own DLLs";
    FreeLibrary(handle);
}

// The editor opened in a window of the host's and closed again, twice over.
TEST_F(WindowsHost, EditorOpensAndClosesInAWindow)
{
    hosted::openAndCloseEditor(format, *found[0]);
}

// The demo loop through "Original" in the Windows module against the Linux renderer's output of the same
// loop (written by the Linux stage, scripts/release.sh, raw in blocks of 512 like this host): the same
// sound to within float rounding.
TEST_F(WindowsHost, OriginalOnTheDemoLoopSoundsAsOnLinux)
{
    const juce::File folder(BOOMCURL_REFERENCE_DIR);
    const auto input = readWav(folder.getChildFile("demo-loop.wav"));
    auto reference = readWav(folder.getChildFile("demo-loop-original.wav"));
    ASSERT_GT(input.getNumSamples(), 48000) << "the Linux stage writes " << folder.getFullPathName();
    ASSERT_GE(reference.getNumSamples(), input.getNumSamples()); // raw: latency and tail follow the loop
    reference.setSize(2, input.getNumSamples(), true);
    ASSERT_EQ(input.getNumChannels(), 2);

    auto plugin = hosted::create(format, *found[0]);
    ASSERT_NE(plugin, nullptr);
    ASSERT_NO_FATAL_FAILURE(hosted::prepareOriginal(*plugin, 48000.0, 512));
    runMessages(100);                                  // the latency arrives as a restart message
    EXPECT_EQ(plugin->getLatencySamples(), 5120 + 67); // linear phase at 48 kHz
    const auto output = hosted::process(*plugin, input, 512);
    plugin->releaseResources();
    const auto difference = hosted::differenceDb(output, reference);
    std::cout << "Windows against Linux, \"Original\" on the demo loop: " << difference << " dB" << std::endl;
    EXPECT_LT(difference, -100.0);
}
