// runProcess for the Windows tree: the program's output and errors go to temporary files, as on Linux.
#include "RunProcess.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <windows.h>

namespace
{
// One argument quoted for the C runtime's command-line parser (backslashes double only before a quote).
std::wstring quoted(const juce::String& arg)
{
    std::wstring out = L"\"";
    const std::wstring in = arg.toWideCharPointer();
    for (size_t i = 0; i < in.size(); ++i)
    {
        // A run of backslashes is counted first because its meaning depends on what follows.
        // Before a quote it is doubled plus one, so a\"b is written as a\\\"b; before any other
        // character it stays as it is.
        size_t slashes = 0;
        while (i < in.size() && in[i] == L'\\')
        {
            ++slashes;
            ++i;
        }
        if (i == in.size())
        {
            out.append(slashes * 2, L'\\');
            break;
        }
        if (in[i] == L'"')
            out.append(slashes * 2 + 1, L'\\');
        else
            out.append(slashes, L'\\');
        out += in[i];
    }
    return out + L"\"";
}

HANDLE inheritableFile(const juce::File& f)
{
    // TRUE makes the handle inheritable, without which the child could not write to the file.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    return CreateFileW(f.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    ProcessResult result;
    const juce::TemporaryFile outFile(".out"), errFile(".err");
    std::wstring commandLine;
    for (const auto& a : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(juce::String::fromUTF8(a.c_str()));

    // The environment block: this process's, with the extra entries replacing those of the same name.
    std::wstring block;
    if (auto* env = GetEnvironmentStringsW())
    {
        for (auto* e = env; *e != 0; e += wcslen(e) + 1)
        {
            const juce::String entry(e);
            // The name keeps its equals sign, so an extra PATH=x replaces PATH= but leaves
            // PATHEXT= alone.
            const auto name = entry.upToFirstOccurrenceOf("=", true, false);
            bool replaced = false;
            for (const auto& extra : extraEnv)
                replaced = replaced || juce::String::fromUTF8(extra.c_str()).startsWithIgnoreCase(name);
            if (!replaced)
                block += std::wstring(e) + L'\0';
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto& extra : extraEnv)
        block += std::wstring(juce::String::fromUTF8(extra.c_str()).toWideCharPointer()) + L'\0';
    // One more zero after the last entry's own ends the block.
    block += L'\0';

    HANDLE out = inheritableFile(outFile.getFile()), err = inheritableFile(errFile.getFile());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it gets a zero-terminated copy.
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(0);
    // The wide-character block needs CREATE_UNICODE_ENVIRONMENT, and the output handles need the
    // inherit argument to be TRUE. If the start fails, exitCode keeps its -1.
    if (CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), nullptr, &startup, &info))
    {
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        result.exitCode = (int)code;
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    // These handles do not share deletion, so they must be closed before outFile and errFile go
    // out of scope and delete their files.
    CloseHandle(out);
    CloseHandle(err);
    result.out = outFile.getFile().loadFileAsString().replace("\r\n", "\n").toStdString();
    result.err = errFile.getFile().loadFileAsString().replace("\r\n", "\n").toStdString();
    // A framework assertion in the child is repeated here, so it shows in the test's own output
    // even when the child exits with 0.
    if (result.err.find("JUCE Assertion failure") != std::string::npos)
        std::cerr << result.err << std::flush;
    return result;
}
