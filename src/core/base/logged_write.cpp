/*
 * Logs the written line only once the write has returned; a FileError is logged by loggedWrite and
 * rethrown before that line is reached.
 */
#include "base/logged_write.h"

#include "base/file_names.h"
#include "base/replacing_file.h"

namespace fringel {

void writeTextFileLogged(Host& host, const std::string& path, std::string_view text) {
    loggedWrite(host, [&] {
        ReplacingFile file(path);
        file.write(text);
        file.commit();
    });
    host.log(writtenLine(path));
}

} // namespace fringel
