#pragma once
// The program's modal message windows. While one is open the modal-dialog flag is set and the
// pop-ups are hidden, so no notification covers it. They open over their owner and return at once,
// so the GUI thread never waits in a nested loop; ShowMessageBox alone waits, for the start-up
// message shown before the program's loop runs and the two questions whose callers need their
// answer in place.
#include <functional>
#include <string_view>

class QWidget;

namespace tessel {

struct GlobalState;

/// A notice ("确定" only) or a question ("确定" and "取消"); waits, true when "确定" was pressed.
bool ShowMessageBox(GlobalState& state, std::string_view text, bool informationOnly, QWidget* owner = nullptr);

/// A notice ("确定" only) that does not block; the modal-dialog flag is set while it is open and
/// `closed`, when given, runs once it has been closed.
void ShowInformation(GlobalState& state, std::string_view text, QWidget* owner, std::function<void()> closed = {});

/// A question that does not block: the box opens modal over `owner` and `answered` runs when it
/// closes, with true for "确定". The modal-dialog flag is set while it is open.
void AskQuestion(GlobalState& state, std::string_view text, QWidget* owner, std::function<void(bool yes)> answered);

/// A driver message (kind 1 warning, 2 error, else information); its forum link opens the forum
/// page in the browser. Does not block.
void ShowDriverMessage(GlobalState& state, QWidget* owner, std::string_view title, std::string_view text, int kind);

/// A notice with a bold title (hidden when empty). Does not block.
void ShowNoticeBox(GlobalState& state, QWidget* owner, std::string_view title, std::string_view text);

}  // namespace tessel
