// The open and save dialogs' entries: the lists the user sees and the kinds they stand for.
#include "dialog_filters.h"

#include <gtest/gtest.h>

using fringel::FileKind;

TEST(DialogFilters, TheListsAreTheDialogsOwnAndEachEntryNamesItsKind) {
    EXPECT_EQ(
        qtNameFilters(kOpenEntries),
        (QStringList{"Bitmapy *.bmp (*.bmp)", "Data *.mdt (*.mdt)", "Formated Text *.dat (*.dat)",
                     "TIFF *.tif (*.tif *.tiff)", "RAW *.cr2 (*.cr2)"}));
    EXPECT_EQ(qtNameFilters(kSaveEntries),
              (QStringList{"Bitmapy *.bmp (*.bmp)", "Data *.mdt (*.mdt)",
                           "Formated Text *.dat (*.dat)", "TIFF *.tif (*.tif *.tiff)"}));
    for (const DialogEntry& entry : kOpenEntries) {
        const QString filter = filterOfKind(kOpenEntries, entry.kind);
        EXPECT_EQ(kindOfFilter(kOpenEntries, filter), entry.kind) << filter.toStdString();
    }
    EXPECT_EQ(kindOfFilter(kOpenEntries, "All files (*)"), std::nullopt);
    EXPECT_EQ(filterOfKind(kSaveEntries, FileKind::CameraRaw), QString());
    // The number the refused open of formatted text shows: its place in the open list.
    EXPECT_EQ(entryNumber(kOpenEntries, FileKind::FormattedText), 3);
    EXPECT_EQ(entryNumber(kSaveEntries, FileKind::CameraRaw), 0);
}
