/*
 * Converts a camera raw file into temp.bmp by running the raw decoder and the pixmap-to-BMP
 * converter as two child processes joined by a pipe. The converter writes into the temporary file
 * of a ReplacingFile for temp.bmp, and both programs send their error output to temp.bmp.log
 * beside it. The parent closes its own copies of every descriptor it handed over, then polls both
 * children with waitpid while the host processes events. Only when both exited with status 0 and
 * the output starts with "BM" is the temporary file committed. Every failure passes through one
 * lambda that drops the partial file, removes the log and returns a logged refusal.
 */
#include "io/camera_raw.h"

#include "base/errors.h"
#include "base/file_names.h"
#include "base/replacing_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fringel {

namespace {

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    // Takes ownership of `fd`; -1 stands for no descriptor.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Setting -1 after closing lets close run again, from the destructor among others, without
    // touching a reused number.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Starts `program` (looked up on PATH) with its standard input, output and error on the given
// descriptors. Returns the process id, or -1 with errno set.
pid_t start(const std::vector<std::string>& args, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative `in` leaves standard input as the parent has it; the decoder reads its file from
    // its argument.
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    // The argv entries point into `args`, which must stay alive until posix_spawnp returns; the
    // const_cast only fits the C signature.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence the copy into errno
    // below.
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        errno = result;
        return -1;
    }
    return pid;
}

// What a finished process's status says, or "" for a clean exit with status 0.
std::string failureOf(const char* program, int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    // Exit status 127 is the status conventionally used when the program itself could not be
    // executed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return std::string(program) + " could not be run";
    if (WIFEXITED(status))
        return std::string(program) + " ended with exit status " +
               std::to_string(WEXITSTATUS(status));
    // A status that is not an exit is taken as an end by signal.
    return std::string(program) + " was ended by signal " + std::to_string(WTERMSIG(status));
}

// The last non-empty line of a small text file (the programs' error output).
std::string lastLine(const std::string& path) {
    // Only the last 4096 bytes are read: a 10000-byte log is read from offset 5904.
    std::string text(4096, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t from = size > 4096 ? size - 4096 : 0;
    const ssize_t got = ::pread(fd, text.data(), text.size(), from);
    ::close(fd);
    // A failed or empty read leaves an empty text.
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // Trailing line ends are dropped first, so "error\n" yields "error" and not the empty text
    // after the final newline.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::size_t nl = text.rfind('\n');
    // Text without a newline is a single line and is returned whole.
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

} // namespace

// The file name goes in unquoted; this text only goes to the log and is never run.
std::string cameraRawCommand(const std::string& rawFile) {
    return std::string(kRawDecoder) + " -c " + rawFile + " | " + kPixmapToBmp + " > " +
           kRawOutputName;
}

std::optional<Refusal> convertCameraRaw(Host& host, const std::string& rawFile,
                                        const std::string& folder) {
    host.log(cameraRawCommand(rawFile));
    const std::string target = inFolder(folder, kRawOutputName);
    const std::string errors = target + ".log";
    // An optional, so it can be built inside the try below and dropped by the failure lambda.
    std::optional<ReplacingFile> file; // removes the partial picture on every failure
    const auto fail = [&](const std::string& why) {
        file.reset();
        std::error_code ignored;
        std::filesystem::remove(errors, ignored);
        const std::string sentence = "The camera raw file was not converted: " + why;
        host.log(sentence);
        return std::optional<Refusal>(Refusal{sentence, true});
    };

    std::string partial;
    try {
        file.emplace(target);
        // The temporary file already exists: it is opened below without O_CREAT, and O_TRUNC
        // empties it.
        partial = file->releasePath().string();
    } catch (const FileError& e) {
        return fail(e.reason());
    }
    Descriptor out(::open(partial.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (out.get() < 0) return fail("cannot create " + partial + ": " + std::strerror(errno));
    // Truncated on every run, so error output of an earlier conversion cannot supply the detail of
    // this one.
    Descriptor err(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (err.get() < 0) return fail("cannot create " + errors + ": " + std::strerror(errno));
    int ends[2];
    // With O_CLOEXEC neither child inherits the pipe ends it was not given. Otherwise the
    // converter would hold a write end itself and never see the end of its input. The copies made
    // by dup2 do not keep the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return fail(std::string("no pipe: ") + std::strerror(errno));
    Descriptor pipeRead(ends[0]);
    Descriptor pipeWrite(ends[1]);

    const pid_t decoder = start({kRawDecoder, "-c", rawFile}, -1, pipeWrite.get(), err.get());
    // When the decoder cannot start, no child runs and the descriptors close on return.
    if (decoder < 0)
        return fail(std::string(kRawDecoder) + " cannot be started (" + std::strerror(errno) +
                    "); it comes with the Debian package dcraw");
    const pid_t converter = start({kPixmapToBmp}, pipeRead.get(), out.get(), err.get());
    // errno is saved at once, because the closes, waitpid and event processing below may change
    // it.
    const int startError = errno;
    // Only the children hold the pipe now, so each sees the other's end close.
    pipeRead.close();
    // The parent's copies of the output file and the log are closed as well; the children hold
    // their own.
    pipeWrite.close();
    out.close();
    err.close();

    // Waits for both while the window stays responsive.
    int decoderStatus = 0;
    int converterStatus = 0;
    bool decoderDone = false;
    // A converter that never started counts as finished, so only the decoder is awaited. With no
    // reader left on the pipe, the decoder's writes fail instead of blocking.
    bool converterDone = converter < 0;
    // Polls every 15 ms, with events processed in between, until both children have been reaped.
    while (!decoderDone || !converterDone) {
        if (!decoderDone && ::waitpid(decoder, &decoderStatus, WNOHANG) == decoder)
            decoderDone = true;
        if (!converterDone && ::waitpid(converter, &converterStatus, WNOHANG) == converter)
            converterDone = true;
        if (!decoderDone || !converterDone) {
            host.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }
    // A converter that could not start is reported only after the decoder was reaped, so no child
    // is left behind.
    if (converter < 0)
        return fail(std::string(kPixmapToBmp) + " cannot be started (" + std::strerror(startError) +
                    "); it comes with the Debian package netpbm");
    // The decoder's failure is reported ahead of the converter's, and the log's last line is
    // added, as in "dcraw ended with exit status 1: " followed by that line.
    std::string why = failureOf(kRawDecoder, decoderStatus);
    if (why.empty()) why = failureOf(kPixmapToBmp, converterStatus);
    if (!why.empty()) {
        const std::string detail = lastLine(errors);
        return fail(detail.empty() ? why : why + ": " + detail);
    }
    // A BMP file starts with "BM"; anything else is not what the pipeline promises.
    char magic[2] = {0, 0};
    {
        // A file shorter than two bytes fails here as well.
        Descriptor check(::open(partial.c_str(), O_RDONLY | O_CLOEXEC));
        if (check.get() < 0 || ::read(check.get(), magic, 2) != 2 || magic[0] != 'B' ||
            magic[1] != 'M')
            return fail(std::string(kPixmapToBmp) + " wrote no BMP picture");
    }
    try {
        // The picture takes the name temp.bmp only here, after every check passed; a failing
        // commit goes through the same refusal.
        file->commit();
    } catch (const FileError& e) {
        return fail(e.reason());
    }
    std::error_code ignored;
    // The log is removed on success too, so only the picture remains.
    std::filesystem::remove(errors, ignored);
    return std::optional<Refusal>();
}

} // namespace fringel
