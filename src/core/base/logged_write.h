// Saving with the failure in the log: a write that fails with FileError leaves a log line with
// the error's text before the error goes on to the caller (who shows it or exits with it).
#pragma once

#include "base/errors.h"
#include "base/host.h"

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

} // namespace fringel
