// Runs the built fringel-cli in a folder and collects its exit code and output.
#pragma once

#include "core/bmp_fixtures.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fringel::test {

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs fringel-cli with the arguments in `folder` as the working directory, under the
// `wrapper` command if one is given.
inline CliRun runCli(const TempFolder& folder, const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper = {}) {
    std::string command = "cd " + quoted(folder.file("")) + " &&";
    for (const std::string& w : wrapper)
        command += " " + quoted(w);
    command += " " + quoted(FRINGEL_CLI);
    for (const std::string& a : args)
        command += " " + quoted(a);
    const std::string errFile = folder.file("stderr.txt");
    command += " 2>" + quoted(errFile);
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, readFileBytes(errFile)};
}

} // namespace fringel::test
