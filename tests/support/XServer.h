#pragma once

#include <string>

#include <sys/types.h>

// Whether an X server answers at $DISPLAY (a variable alone is not a display).
bool xServerAnswers();

// Whether the X server at the display has an atom of that name (asking does not make it).
bool xServerHasAtom(const std::string& display, const char* name);

// An X server of the test's own on a spare display, as xvfb-run starts it: Xvfb with no window manager,
// nothing made on it, resetting whenever its last client leaves. It stops with the object.
class BareXServer
{
public:
    BareXServer();
    ~BareXServer();
    BareXServer(const BareXServer&) = delete;
    BareXServer& operator=(const BareXServer&) = delete;

    bool running() const { return pid > 0; }
    const std::string& display() const { return name; } // ":N"

private:
    pid_t pid = -1;
    std::string name;
};
