/*
 * Helpers between Qt's file dialogs and the writers: suffixes are added or removed by plain string
 * checks, and each kind of file keeps its last folder in QSettings under "folders/<kind>".
 * askSaveFileName reads that folder to start the dialog and stores the chosen file's folder
 * afterwards.
 */
#include "file_names_ui.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

QString withSuffix(const QString& name, const QString& suffix) {
    // QFileInfo takes the suffix of the last component only, so "out.d/plot" gains the suffix
    // while "plot.txt" is kept as is; an empty name from a cancelled dialog stays empty.
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
    return name + "." + suffix;
}

QString withoutSuffix(const QString& name, const QString& suffix) {
    const QString ending = "." + suffix;
    // The strict > keeps a name that is nothing but the ending, such as ".json", whole instead of
    // making it empty.
    if (name.size() > ending.size() && name.endsWith(ending, Qt::CaseInsensitive))
        return name.left(name.size() - ending.size());
    return name;
}

QString lastFolder(const QString& kind) {
    const QString folder = QSettings("Fringel", "Fringel").value("folders/" + kind).toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void rememberFolder(const QString& kind, const QString& file) {
    if (file.isEmpty()) return;
    QSettings("Fringel", "Fringel").setValue("folders/" + kind, QFileInfo(file).absolutePath());
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& kind,
                        const QString& filter) {
    const QString name = QFileDialog::getSaveFileName(parent, caption, lastFolder(kind), filter);
    rememberFolder(kind, name);
    return name;
}
