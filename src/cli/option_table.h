// The options of a command as one table: each option's name, the name of its value, its help
// text and what it does with the value. The table reads the arguments and writes the help, so
// no command parses its arguments by hand.
#pragma once

#include "base/parameter.h"
#include "cli_support.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fringel::cli {

struct Option {
    std::string name;  // "--range", "-o"
    std::string value; // the value's name in the help ("N", "X,Y"); empty for a flag
    std::string help;  // lines after the first are indented under the first
    std::function<void(const std::string& value)> take;
};

struct CommandOptions {
    std::string command; // "measure", for the messages
    std::string about;   // the help above "Options:"
    std::vector<Option> options;
    int column = 25;   // where the help texts start
    std::string after; // the help below the options, if any
    // What a word that is no option means; without it such a word is a usage error.
    std::function<void(const std::string& word)> positional;
};

// The whole help: about, "Options:", one entry per option and "--help", then `after`.
std::string helpText(const CommandOptions& table);

// Reads every argument through the table. "--help" prints the help and returns false;
// an unknown option, a missing value or a stray word is a UsageError.
bool readOptions(Arguments& args, const CommandOptions& table);

// The positional word of a command that takes one input: stored in `target`; a second one is a
// usage error, "COMMAND: more than one WHAT ('word')".
std::function<void(const std::string& word)> oneInput(const std::string& command,
                                                      const std::string& what, std::string& target);

// Options of the usual kinds.
Option flag(std::string name, std::string help, bool& target);
Option textOption(std::string name, std::string value, std::string help, std::string& target);
Option intOptionOf(std::string name, std::string value, std::string help, std::int32_t min,
                   std::int32_t max, std::int32_t& target);
Option numberOptionOf(std::string name, std::string value, std::string help, double& target);
Option numberOptionOf(std::string name, std::string value, std::string help, float& target);
// A number option within `range`, stored as a double or as a level the command may not be given.
Option numberOptionOf(std::string name, std::string value, std::string help, NumberRange range,
                      double& target);
Option numberOptionOf(std::string name, std::string value, std::string help, NumberRange range,
                      std::optional<double>& target);

// The option of a declared parameter: its name, value, help and range from the declaration.
Option intOptionOf(const IntParameter& parameter, std::int32_t& target);
Option numberOptionOf(const NumberParameter& parameter, double& target);

// The options several commands share, with their help texts.
Option layerOption(std::int32_t& layer);
Option verboseOption(bool& verbose);
Option allowIncompleteOption(bool& allow);

} // namespace fringel::cli
