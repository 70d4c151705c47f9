#pragma once

// Put before every source of the Windows tree's tests: the constants and the few POSIX calls the shared
// tests use, the calls on the C runtime's own (which change the process environment that the Windows
// calls read too).
#define _USE_MATH_DEFINES // M_PI
#include <cmath>
#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (overwrite == 0 && std::getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "") == 0 ? 0 : -1; // an empty value removes the variable
}
