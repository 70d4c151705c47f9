#pragma once

#include <string>
#include <vector>

// Runs a program without a shell and collects its exit code, standard output and standard error.
struct ProcessResult
{
    int exitCode = -1;
    std::string out, err;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
