#pragma once
// Small pieces the program's dialogs and pages share: a plain-text label, a picture that acts as a
// link, and dragging the window by a part of it (a caption bar, or the whole window).
#include <functional>
#include <initializer_list>
#include <string_view>

class QDialog;
class QLabel;
class QWidget;

namespace tessel {

/// A label showing `text` as plain text (never rich text), named `name` for tests and styles.
QLabel* PlainLabel(std::string_view text, QWidget* parent, const char* name);

/// One text of a caption bar and its object name.
struct CaptionText {
    std::string_view text;
    const char* name;
};

/// The caption bar of a borderless dialog ("pnlCaption"): the tray logo ("imgLogo") when
/// `withLogo`, the texts, and the close cross ("btnClose") that rejects the dialog. The dialog's
/// style sheet colours it.
QWidget* DialogCaptionBar(QDialog* dialog, bool withLogo, std::initializer_list<CaptionText> texts);

/// Calls `clicked` whenever a mouse button is released over `widget` (a picture used as a link).
void OnClick(QWidget* widget, std::function<void()> clicked);

/// While the left mouse button is held on `handle`, its window follows the mouse. The handle may
/// be the window itself: presses its children leave unhandled reach it too.
void DragWindowBy(QWidget* handle);

}  // namespace tessel
