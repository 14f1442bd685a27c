/*
 * Turns the DialogEntry tables into Qt name-filter strings and maps them back to file kinds.
 * Lookups match the exact text qtNameFilter builds, so the dialog must hand back one of those
 * strings.
 */
#include "dialog_filters.h"

namespace {

QString qtNameFilter(const DialogEntry& entry) {
    // Qt separates the patterns in a filter with spaces. For example, "TIFF *.tif" with
    // "*.tif;*.tiff" becomes "TIFF *.tif (*.tif *.tiff)".
    return QString("%1 (%2)").arg(entry.label, QString(entry.patterns).replace(';', ' '));
}

} // namespace

QStringList qtNameFilters(std::span<const DialogEntry> entries) {
    QStringList filters;
    for (const DialogEntry& entry : entries)
        filters << qtNameFilter(entry);
    return filters;
}

std::optional<fringel::FileKind> kindOfFilter(std::span<const DialogEntry> entries,
                                              const QString& filter) {
    for (const DialogEntry& entry : entries)
        if (qtNameFilter(entry) == filter) return entry.kind;
    return std::nullopt;
}

QString filterOfKind(std::span<const DialogEntry> entries, fringel::FileKind kind) {
    for (const DialogEntry& entry : entries)
        if (entry.kind == kind) return qtNameFilter(entry);
    return {};
}

int entryNumber(std::span<const DialogEntry> entries, fringel::FileKind kind) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == kind) return static_cast<int>(i) + 1;
    return 0;
}
