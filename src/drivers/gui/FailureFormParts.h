#pragma once
// What the two forms of a failed driver installation share: their borderless frame with its
// caption, the heading line that names the device, and the link to the support forum.
#include <functional>
#include <string>
#include <string_view>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tessel::drivers {

/// Makes `form` a borderless dialog of `width` × `height` with the caption `title`; returns the
/// layout of the body under the caption.
QVBoxLayout* FailureFormFrame(QDialog* form, std::string_view title, int width, int height);

/// The heading ("lblHeading"): `heading` in bold, the device title in red cut to 200 pixels, then
/// `sentence`, wrapping onto the next line where the form is too narrow. `shownTitle` receives the
/// title as drawn.
QLabel* FailureHeading(QWidget* parent, std::string_view heading, std::string_view deviceTitle,
                       std::string_view sentence, std::string& shownTitle);

/// A button of the forms' bottom row, `width` pixels wide.
QPushButton* FormButton(QWidget* parent, const char* text, const char* name, int width);

/// The bottom row: on the left the link "访问<product>论坛" ("lblForum"), which hands `forumUrl`
/// to `openUrl`; on the right `action` and "关闭" ("btnCancel"), which rejects `form`.
QHBoxLayout* FormBottomRow(QDialog* form, std::string_view productName,
                           std::function<void(const std::string& url)> openUrl, std::string forumUrl,
                           QPushButton* action);

}  // namespace tessel::drivers
