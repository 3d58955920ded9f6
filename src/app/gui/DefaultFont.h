#pragma once
// The program's default font on a widget: "微软雅黑" with smooth text where that face is there,
// else "宋体", 12 pixels high.
class QFont;
class QWidget;

namespace tessel {

struct GlobalState;

/// Sets the face and height of the start-up defaults on `font` (Qt has no character sets to set).
void ApplyDefaultFont(QFont& font, const GlobalState& state);

/// ApplyDefaultFont on the widget's font.
void ApplyDefaultFont(QWidget& widget, const GlobalState& state);

}  // namespace tessel
