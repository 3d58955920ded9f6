#pragma once
// Saving a document the user asked for (a report, an export): where to put it, and the file
// written whole or not at all.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <QStandardPaths>

class QFileDialog;
class QWidget;

namespace tessel {

/// Writes `bytes` beside `file` and renames it over it: a failed write leaves the old file (or
/// none). False when the file could not be written.
bool SaveDocument(const std::filesystem::path& file, std::string_view bytes);

/// Opens a save dialog without waiting for it: in `location` (the home folder when the desktop
/// has none), offering `suggested` with its `filter` and default `suffix`. `chosen` gets the
/// path, or is not called when the user cancels. The dialog frees itself; it is returned for the
/// caller to watch (its `finished` signal).
QFileDialog* AskWhereToSave(QWidget* parent, QStandardPaths::StandardLocation location, const std::string& title,
                            const std::string& suggested, const std::string& filter, const std::string& suffix,
                            std::function<void(const std::string& path)> chosen);

}  // namespace tessel
