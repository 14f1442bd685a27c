// fringel-cli: Fringel's analysis without a window, for scripts and machines with no display.
// Exit codes: 0 success, 1 processing failure, 2 bad usage.
#include "base/errors.h"
#include "commands.h"
#ifdef FRINGEL_QT_PICTURES
#include "qt_picture_formats.h"
#endif

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

// Printed only when `--help` or `-h` is the first argument. After a command name, `--help` is
// answered by that command's own table.
constexpr const char* kUsage =
    "Usage: fringel-cli <command> [options]\n"
    "\n"
    "Fringel measures diffraction patterns photographed as exposure series.\n"
    "\n"
    "Commands:\n"
    "  connect    connect an exposure series into a float layer and save it as a project\n"
    "  merge      merge an exposure series at its own depth, with error bars and flags\n"
    "  measure    measure the energy of a diffraction order in a project\n"
    "  orders     index and measure every diffraction order of a layer at once\n"
    "  fit        fit the mesh model to the measured orders, with confidence intervals\n"
    "  median     median-filter one channel of a picture\n"
    "  simulate   simulate the diffraction image of a mesh of trapezium openings\n"
    "  info       describe a picture or a project file\n"
    "  line       write the horizontal profile through a row of a project layer\n"
    "  synth      write a synthetic exposure series with its true radiance\n"
    "\n"
    "Options:\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "'fringel-cli <command> --help' describes a command.\n";

// The view is printed with `%.*s` because a string_view need not end in a null character.
// Returning 2 lets every caller exit with the bad-usage code in one statement.
int usageError(std::string_view message) {
    std::fprintf(stderr, "fringel-cli: %.*s\nTry 'fringel-cli --help'.\n",
                 static_cast<int>(message.size()), message.data());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace fringel::cli;
#ifdef FRINGEL_QT_PICTURES
    // Registered before any command runs, so every picture reader used below can see the extra
    // formats.
    fringel::registerQtPictureFormats();
    fringel::silenceQtMessages();
#endif
    try {
        // This check comes first so `argv[1]` exists for every later line, including the
        // `bad_alloc` handler's message.
        if (argc < 2) return usageError("no command given");
        const std::string_view first = argv[1];
        if (first == "--help" || first == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (first == "--version") {
            std::printf("fringel-cli %s (Fringel ver. 0.9 Beta)\n", FRINGEL_VERSION);
            return 0;
        }
        // Reading starts at argv[2], so each command sees only the words after its own name.
        Arguments args(argc, argv, 2);
        if (first == "connect") return connectCommand(args);
        if (first == "merge") return mergeCommand(args);
        if (first == "orders") return ordersCommand(args);
        if (first == "fit") return fitCommand(args);
        if (first == "median") return medianCommand(args);
        if (first == "measure") return measureCommand(args);
        if (first == "simulate") return simulateCommand(args);
        if (first == "info") return infoCommand(args);
        if (first == "line") return lineCommand(args);
        if (first == "synth") return synthCommand(args);
        // A first word with a leading dash that is not one of the three global options is reported
        // as an option, not as a command.
        if (first.starts_with("-"))
            return usageError("unknown option '" + std::string(first) + "'");
        return usageError("unknown command '" + std::string(first) + "'");
    } catch (const UsageError& e) {
        // A UsageError from a command or its option table ends as exit code 2 with the hint to try
        // `--help`.
        return usageError(e.what());
    } catch (const std::bad_alloc&) {
        // Pictures and layers say how much they needed (OutOfMemoryError); anything else runs
        // out here.
        std::fprintf(stderr, "fringel-cli: not enough memory for the '%s' command\n", argv[1]);
        // Memory exhaustion counts as a processing failure, code 1, not as bad usage.
        return 1;
    } catch (const std::exception& e) {
        // Every other standard exception, such as a file or processing fault, prints its own
        // message and exits with 1.
        std::fprintf(stderr, "fringel-cli: %s\n", e.what());
        return 1;
    }
}
