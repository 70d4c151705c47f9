/*
 * Starts the child with posix_spawn, its standard output and error sent to two temporary files,
 * and waits for it to end. The files are read back only after that, so the child's output is
 * complete, and however much it writes it cannot block on a full pipe.
 */
#include "RunProcess.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    // Writable arrays, because mkstemp puts the real name in place of the X's.
    char outPath[] = "/tmp/boomcurl-test-out-XXXXXX";
    char errPath[] = "/tmp/boomcurl-test-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        // The name keeps its "=", so an extra "HOME=/b" replaces "HOME=/a" but not "HOMEPAGE=x".
        const auto name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : extraEnv)
            replaced = replaced || extra.compare(0, name.size(), name) == 0;
        if (!replaced)
            envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> env;
    // Pointers are taken only once envStrings is complete, as its growth could move the strings.
    for (auto& e : envStrings)
        env.push_back(e.data());
    env.push_back(nullptr);

    ProcessResult result;
    pid_t pid = 0;
    // No PATH search is made. If the spawn fails, exitCode stays -1.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by signal 9 reports 137.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    // What the child's framework logs as a failed assertion must reach this test's own output, where the
    // sanitizer tree's ctest looks for it (the rest of the child's error output is the test's to show).
    if (result.err.find("JUCE Assertion failure") != std::string::npos)
        std::cerr << result.err << std::flush;
    unlink(outPath);
    unlink(errPath);
    return result;
}
