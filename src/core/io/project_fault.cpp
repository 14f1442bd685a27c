/*
 * Builds the one sentence a caller shows for a ProjectFault: the file, then what went wrong and
 * where, then how many declared values were left at 0.
 */
#include "io/project_fault.h"

namespace fringel {

std::string describeProjectFault(const ProjectFault& fault) {
    // A negative column marks the line holding the layer's number, so only the layer is named,
    // e.g. layer 2 gives "the number of layer 2".
    const std::string place =
        fault.column < 0 ? "the number of layer " + std::to_string(fault.layer)
                         : "layer " + std::to_string(fault.layer) + ", column " +
                               std::to_string(fault.column) + ", row " + std::to_string(fault.row);
    std::string what;
    switch (fault.kind) {
    case ProjectFault::Kind::kNoNumber:
        what = "no number at " + place + " (the file ends early or holds text there)";
        break;
    case ProjectFault::Kind::kStrayText:
        what = "stray text after the number at " + place;
        break;
    case ProjectFault::Kind::kLineMismatch:
        what = fault.column < 0 ? "more than one number on the line of " + place
                                : "a line that holds more values than the rest of the column "
                                  "at " +
                                      place + " (a column line is missing or split)";
        break;
    case ProjectFault::Kind::kExtraValues:
        what = "more values than the header declares after " + place;
        break;
    case ProjectFault::Kind::kBeyondFloatRange:
        what = "a number beyond the float range at " + place;
        break;
    case ProjectFault::Kind::kNotFinite:
        what = "a value that is not finite at " + place;
        break;
    case ProjectFault::Kind::kDamagedPlanesFile:
        // A planes-file fault names no place; its own reason leads instead.
        what = fault.reason + "; layer " + std::to_string(fault.layer) +
               " keeps the project's six-digit values, without its sigma, count and flags";
        break;
    }
    std::string sentence = fault.file + ": " + what;
    // The count is added only when some values were unread, e.g. 470 and 3072 give "; 470 of 3072
    // values were not read and are 0".
    if (fault.valuesNotRead > 0)
        sentence += "; " + std::to_string(fault.valuesNotRead) + " of " +
                    std::to_string(fault.valuesDeclared) + " values were not read and are 0";
    return sentence;
}

} // namespace fringel
