// File names as the save and open dialogs hand them over: the extension of the chosen type
// added or taken off, and the folder last used for each kind of file, remembered across runs.
#pragma once

#include <QString>

// `name` with ".suffix" added when its last path component has no extension of its own.
QString withSuffix(const QString& name, const QString& suffix);
// `name` without a final ".suffix" (any letter case), for writers that add it themselves.
QString withoutSuffix(const QString& name, const QString& suffix);

// The folder a dialog for `kind` of file starts in: the one last used, else the user's home.
QString lastFolder(const QString& kind);
// Remembers the folder of `file` as the last one used for `kind`.
void rememberFolder(const QString& kind, const QString& file);

class QWidget;
// The save dialog for `kind` of file, starting in its last folder and remembering the folder
// chosen; empty when cancelled.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& kind,
                        const QString& filter);
