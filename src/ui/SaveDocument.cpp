/*
 * Saves documents atomically through QSaveFile and opens a save dialog that does not block,
 * starting in a standard folder. SaveDocument writes the bytes and commits them in one chain, and
 * AskWhereToSave hands the chosen path to its callback.
 */
#include "ui/SaveDocument.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

#include "ui/QtText.h"

namespace tessel {

bool SaveDocument(const std::filesystem::path& file, std::string_view bytes) {
    // QSaveFile writes into a temporary file and renames it over `file` only on commit. A failed
    // open or short write skips commit, and the uncommitted QSaveFile discards its temporary file
    // when destroyed.
    QSaveFile out(QString::fromStdString(file.string()));
    return out.open(QIODevice::WriteOnly) &&
           out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
           out.commit();
}

QFileDialog* AskWhereToSave(QWidget* parent, QStandardPaths::StandardLocation location, const std::string& title,
                            const std::string& suggested, const std::string& filter, const std::string& suffix,
                            std::function<void(const std::string& path)> chosen) {
    QString folder = QStandardPaths::writableLocation(location);
    // An empty location or a folder that does not exist falls back to the home folder.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    auto* dialog = new QFileDialog(parent, Text(title), QDir(folder).filePath(Text(suggested)), Text(filter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(Text(suffix));
    // The dialog is the connection's context, so the callback and its captured `chosen` go away
    // with the dialog.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& file) { chosen(file.toStdString()); });
    // open() shows the dialog and returns at once, so the path arrives later through fileSelected.
    dialog->open();
    return dialog;
}

}  // namespace tessel
