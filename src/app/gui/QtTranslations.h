#pragma once
// Qt's own texts (the file dialogs' "Look in", "File name", "Save", the standard buttons) in
// Chinese, like the program's: Qt's translations of the system, loaded at start-up.
class QCoreApplication;

namespace tessel {

/// Installs Qt's Simplified Chinese translations on `application`; false when the system has none
/// (the package qt6-translations-l10n is missing): Qt's texts then stay in English.
bool InstallQtTranslations(QCoreApplication& application);

}  // namespace tessel
