#include "ui/Fonts.h"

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
    // WenQuanYi Micro Hei lists letter-like symbols ("℃", "Ⅹ") in its character map but draws them
    // empty: a Latin face that has them goes first, the CJK face takes the Chinese text.
    if (installed.front() == "WenQuanYi Micro Hei" && families.contains("DejaVu Sans"))
        installed.prepend("DejaVu Sans");
    for (const char* name : {"宋体", "微软雅黑", "SimSun", "Microsoft YaHei"}) {
        QFont::insertSubstitutions(QString::fromUtf8(name), installed);
    }
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

}  // namespace tessel
