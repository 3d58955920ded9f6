#include "app/gui/DefaultFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QWidget>

#include "app/FontHelpers.h"
#include "core/GlobalState.h"

namespace tessel {
namespace {

// The face counts as installed when the system has it or the program mapped it to an installed
// CJK face (InstallProgramFonts).
bool YaHeiInstalled() {
    const QString name = QString::fromUtf8(kFontYaHei.data(), static_cast<qsizetype>(kFontYaHei.size()));
    return QFontDatabase::families().contains(name, Qt::CaseInsensitive) || !QFont::substitutes(name).isEmpty();
}

}  // namespace

void ApplyDefaultFont(QFont& font, const GlobalState& state) {
    font.setFamily(QString::fromStdString(ChooseDefaultFontName(YaHeiInstalled(), state.smoothFont)));
    // A negative height is the character height in pixels; a positive one the whole cell's.
    const int height = state.defaultFontHeight < 0 ? -state.defaultFontHeight : state.defaultFontHeight;
    if (height > 0) font.setPixelSize(height);
}

void ApplyDefaultFont(QWidget& widget, const GlobalState& state) {
    QFont font = widget.font();
    ApplyDefaultFont(font, state);
    widget.setFont(font);
}

}  // namespace tessel
