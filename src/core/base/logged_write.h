// Saving with the failure in the log: a write that fails with FileError leaves a log line with
// the error's text before the error goes on to the caller (who shows it or exits with it).
#pragma once

#include "base/errors.h"
#include "base/host.h"

#include <string>
#include <string_view>

namespace fringel {

// Returns what `write` returns (a writer it opened, for example).
template <class Write> decltype(auto) loggedWrite(Host& host, Write&& write) {
    try {
        return write();
    } catch (const FileError& e) {
        host.log(e.what());
        throw;
    }
}

// Replaces the file `path` by `text`, whole or not at all, and logs where it went ("Written: "
// and the full path); a failure is logged and raises FileError, leaving an earlier file as it
// was.
void writeTextFileLogged(Host& host, const std::string& path, std::string_view text);

} // namespace fringel
