// The open and save dialogs' entries: each entry's label and patterns as the dialog lists them,
// and the kind of file it stands for. The core knows only the kinds.
#pragma once

#include "io/file_kind.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <span>

struct DialogEntry {
    const char* label;
    const char* patterns; // separated by ";"
    fringel::FileKind kind;
};

inline constexpr std::array<DialogEntry, 5> kOpenEntries{{
    {"Bitmapy *.bmp", "*.bmp", fringel::FileKind::Bmp},
    {"Data *.mdt", "*.mdt", fringel::FileKind::Project},
    {"Formated Text *.dat", "*.dat", fringel::FileKind::FormattedText},
    {"TIFF *.tif", "*.tif;*.tiff", fringel::FileKind::Pictures},
    {"RAW *.cr2", "*.cr2", fringel::FileKind::CameraRaw},
}};
inline constexpr std::array<DialogEntry, 4> kSaveEntries{{
    {"Bitmapy *.bmp", "*.bmp", fringel::FileKind::Bmp},
    {"Data *.mdt", "*.mdt", fringel::FileKind::Project},
    {"Formated Text *.dat", "*.dat", fringel::FileKind::FormattedText},
    {"TIFF *.tif", "*.tif;*.tiff", fringel::FileKind::Pictures},
}};
// The entry the save dialog opens with.
inline constexpr fringel::FileKind kSaveDefaultKind = fringel::FileKind::Project;

// An open of a kind the program does not read; followed by the entry's 1-based number and "]".
inline constexpr const char* kUnknownFilterMessage = "This isnt a vaild file extenasion [";

// The entries in Qt's notation ("label (patterns)"), in order.
QStringList qtNameFilters(std::span<const DialogEntry> entries);
// The kind of the entry whose Qt filter is `filter`, if it is one of them.
std::optional<fringel::FileKind> kindOfFilter(std::span<const DialogEntry> entries,
                                              const QString& filter);
// The Qt filter of the entry of `kind` (empty when no entry has it).
QString filterOfKind(std::span<const DialogEntry> entries, fringel::FileKind kind);
// The 1-based number of the entry of `kind` in the list (0 when no entry has it).
int entryNumber(std::span<const DialogEntry> entries, fringel::FileKind kind);
