#pragma once
// Small pieces the program's dialogs and pages share: a plain-text label, a picture that acts as a
// link, and dragging the window by a part of it (a caption bar, or the whole window).
#include <functional>
#include <string_view>

class QLabel;
class QWidget;

namespace tessel {

/// A label showing `text` as plain text (never rich text), named `name` for tests and styles.
QLabel* PlainLabel(std::string_view text, QWidget* parent, const char* name);

/// Calls `clicked` whenever a mouse button is released over `widget` (a picture used as a link).
void OnClick(QWidget* widget, std::function<void()> clicked);

/// While the left mouse button is held on `handle`, its window follows the mouse. The handle may
/// be the window itself: presses its children leave unhandled reach it too.
void DragWindowBy(QWidget* handle);

}  // namespace tessel
