/*
 * Maps message-icon resource names to the current style's standard icons, with any unknown name
 * getting the information icon, and normalises message line breaks for Qt.
 */
#include "app/gui/MessageIcons.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace tessel {

QPixmap MessageIconPixmap(std::string_view resource, int size) {
    QStyle::StandardPixmap standard = QStyle::SP_MessageBoxInformation;
    if (resource == kIconExclamation || resource == kDriverIconWarning) {
        standard = QStyle::SP_MessageBoxWarning;
    } else if (resource == kIconQuestion) {
        standard = QStyle::SP_MessageBoxQuestion;
    } else if (resource == kDriverIconError) {
        standard = QStyle::SP_MessageBoxCritical;
    }
    return QApplication::style()->standardIcon(standard).pixmap(size, size);
}

QString MessageText(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Pairs are replaced before lone carriage returns; the other order would turn "a\r\nb" into
    // "a\n\nb" with an extra blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace tessel
