#include "XServer.h"

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool xServerAnswers()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

bool xServerHasAtom(const std::string& display, const char* name)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    const bool has = XInternAtom(connection, name, True) != None;
    XCloseDisplay(connection);
    return has;
}

namespace
{
bool exists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

// Waits until the server answers at the display; false if it quit first (the display was taken: then it
// has been reaped) or never answered.
bool comesUp(pid_t pid, const std::string& display, bool& quit)
{
    for (int i = 0; i < 200; ++i)
    {
        if ((quit = waitpid(pid, nullptr, WNOHANG) == pid))
            return false;
        if (Display* connection = XOpenDisplay(display.c_str()))
        {
            XCloseDisplay(connection);
            quit = waitpid(pid, nullptr, WNOHANG) == pid; // ours, not another that won the number
            return !quit;
        }
        usleep(50 * 1000);
    }
    return false;
}
} // namespace

BareXServer::BareXServer()
{
    // Far above the numbers people and the test command use, spread by process so that parallel tests
    // rarely try the same one; a number taken meanwhile makes Xvfb quit, and the next one is tried.
    const int first = 400 + (int)(getpid() % 400);
    for (int n = first; n < first + 40; ++n)
    {
        const auto number = std::to_string(n);
        if (exists("/tmp/.X11-unix/X" + number) || exists("/tmp/.X" + number + "-lock"))
            continue;
        const std::string display = ":" + number;
        std::string args[] = {"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                        args[4].data(), args[5].data(), args[6].data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        const bool spawned = posix_spawnp(&child, "Xvfb", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!spawned)
            return;
        bool quit = false;
        if (comesUp(child, display, quit))
        {
            pid = child;
            name = display;
            return;
        }
        if (!quit)
        {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
}

BareXServer::~BareXServer()
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}
