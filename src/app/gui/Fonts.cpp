#include "app/gui/Fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace tessel {

void InstallProgramFonts() {
    // Without this fontconfig picks a Latin font for these names and Chinese text shows as boxes.
    const QStringList candidates = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC"};
    QStringList installed;
    const QStringList families = QFontDatabase::families();
    for (const QString& candidate : candidates) {
        if (families.contains(candidate, Qt::CaseInsensitive)) installed << candidate;
    }
    if (installed.isEmpty()) return;
    for (const char* name : {"宋体", "微软雅黑", "SimSun", "Microsoft YaHei"}) {
        QFont::insertSubstitutions(QString::fromUtf8(name), installed);
    }
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

}  // namespace tessel
