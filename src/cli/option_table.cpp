/*
 * Builds and reads each command's option table. An Option pairs a name, a value placeholder and
 * help text with a callback that parses its word into a variable owned by the command. readOptions
 * walks the remaining arguments once: each word goes to its Option, to the positional callback or
 * to a UsageError, and `--help` prints helpText instead. The factories below capture their targets
 * by reference, so the variables must outlive readOptions, as the commands' locals do.
 */
#include "option_table.h"

#include <climits>
#include <cstdio>

namespace fringel::cli {

// With column 25, the entry "  --y Y" (7 characters) gets 18 spaces before its help. An entry of
// 30 characters would give a gap of -5, so it gets 3 spaces.
std::string helpText(const CommandOptions& table) {
    std::string text = table.about + "Options:\n";
    const auto entry = [&](const std::string& left, const std::string& help) {
        text += left;
        // A name that reaches the column keeps three spaces before its help.
        const int gap = table.column - static_cast<int>(left.size());
        text += std::string(gap >= 1 ? static_cast<std::size_t>(gap) : 3, ' ');
        std::size_t start = 0;
        // Every newline inside the help is followed by `column` spaces, so continuation lines
        // start under the first help line when the entry fits in the column.
        for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
            text += help.substr(start, end + 1 - start) +
                    std::string(static_cast<std::size_t>(table.column), ' ');
        text += help.substr(start) + "\n";
    };
    for (const Option& o : table.options)
        entry("  " + o.name + (o.value.empty() ? "" : " " + o.value), o.help);
    // `--help` is not in the table, so it is added here as the last entry of every command.
    entry("  --help", "show this help");
    if (!table.after.empty()) text += "\n" + table.after;
    return text;
}

// Returns false only after printing the help; callers then exit 0 without doing their work.
bool readOptions(Arguments& args, const CommandOptions& table) {
    while (!args.done()) {
        const std::string a = args.take();
        if (a == "--help") {
            std::fputs(helpText(table).c_str(), stdout);
            return false;
        }
        const Option* option = nullptr;
        // The scan does not stop at a match, so if two options shared a name, the later one would
        // take the word.
        for (const Option& o : table.options)
            if (o.name == a) option = &o;
        if (option) {
            // An option with no value placeholder, such as a flag, takes no word; any other option
            // consumes the next argument through `valueOf`.
            option->take(option->value.empty() ? std::string() : args.valueOf(a));
        } else if (a.starts_with("-") && a.size() > 1) {
            throw UsageError(table.command + ": unknown option '" + a + "'");
        } else if (table.positional) {
            table.positional(a);
        } else {
            throw UsageError(table.command + ": unexpected argument '" + a + "'");
        }
    }
    return true;
}

std::function<void(const std::string& word)>
oneInput(const std::string& command, const std::string& what, std::string& target) {
    // Captures the target by reference and accepts only the first word, so "a.bmp b.bmp" reports
    // the second as an extra input.
    return [command, what, &target](const std::string& word) {
        if (!target.empty())
            throw UsageError(command + ": more than one " + what + " ('" + word + "')");
        target = word;
    };
}

Option flag(std::string name, std::string help, bool& target) {
    return {std::move(name), "", std::move(help), [&target](const std::string&) { target = true; }};
}

Option textOption(std::string name, std::string value, std::string help, std::string& target) {
    return {std::move(name), std::move(value), std::move(help),
            [&target](const std::string& v) { target = v; }};
}

Option intOptionOf(std::string name, std::string value, std::string help, std::int32_t min,
                   std::int32_t max, std::int32_t& target) {
    // The name is copied before it is moved into the Option, so the callback can still name the
    // option in its error messages.
    const std::string option = name;
    return {std::move(name), std::move(value), std::move(help),
            [&target, option, min, max](const std::string& v) {
                target = intOption(option, v, min, max);
            }};
}

Option numberOptionOf(std::string name, std::string value, std::string help, double& target) {
    const std::string option = name;
    return {std::move(name), std::move(value), std::move(help),
            [&target, option](const std::string& v) { target = numberOption(option, v); }};
}

Option numberOptionOf(std::string name, std::string value, std::string help, float& target) {
    const std::string option = name;
    return {std::move(name), std::move(value), std::move(help),
            [&target, option](const std::string& v) {
                // The number is parsed as a double and narrowed to float only when stored.
                target = static_cast<float>(numberOption(option, v));
            }};
}

Option numberOptionOf(std::string name, std::string value, std::string help, NumberRange range,
                      double& target) {
    const std::string option = name;
    return {std::move(name), std::move(value), std::move(help),
            [&target, option, range](const std::string& v) {
                target = numberOption(option, v, range);
            }};
}

Option numberOptionOf(std::string name, std::string value, std::string help, NumberRange range,
                      std::optional<double>& target) {
    const std::string option = name;
    return {std::move(name), std::move(value), std::move(help),
            [&target, option, range](const std::string& v) {
                // Assigning engages the optional, so the command can tell "given" from "not given"
                // even for a value of 0.
                target = numberOption(option, v, range);
            }};
}

Option intOptionOf(const IntParameter& parameter, std::int32_t& target) {
    // The bounds and help come from the shared parameter description, so the command line checks
    // the same range it advertises.
    return intOptionOf(parameter.option, parameter.value, helpOf(parameter), parameter.low,
                       parameter.high, target);
}

Option numberOptionOf(const NumberParameter& parameter, double& target) {
    return numberOptionOf(parameter.option, parameter.value, helpOf(parameter), parameter.range,
                          target);
}

Option layerOption(std::int32_t& layer) {
    // Any layer from 0 up is accepted here; whether it exists is checked when the project is
    // opened.
    return intOptionOf("--layer", "L", "layer, counted from 0 (default 0)", 0, INT32_MAX, layer);
}

Option verboseOption(bool& verbose) {
    return flag("--verbose", "write the log lines to stderr", verbose);
}

Option allowIncompleteOption(bool& allow) {
    return flag("--allow-incomplete",
                "go on with a project whose values were not all read (those\nvalues are 0), or "
                "a float TIFF whose later pages cannot\nbe read (they are left out); the fault "
                "is still reported\non stderr",
                allow);
}

} // namespace fringel::cli
