/*
 * Shows the program's message forms, each under the modal-dialog flag held by a ModalDialogScope.
 * ShowMessageBox runs the form's own loop and returns the answer. The other functions go through
 * OpenForm, which opens the form without waiting and hands the result to a callback when the form
 * finishes.
 */
#include "app/gui/MessageBoxes.h"

#include <memory>
#include <optional>

#include "app/ProductInfo.h"
#include "app/UrlOpener.h"
#include "app/gui/DefaultFont.h"
#include "app/gui/TMessageForm.h"
#include "core/GlobalState.h"

namespace tessel {
namespace {

// Opens `options` as a window-modal form over `owner` that deletes itself when closed; the
// modal-dialog flag is held until then, and `closed` runs with the result.
void OpenForm(GlobalState& state, MessageFormOptions options, QWidget* owner,
              std::function<void(bool accepted)> closed = {}) {
    // The scope sits in a shared optional so the finished handler keeps it alive past this
    // function and can end it explicitly on close.
    auto modal = std::make_shared<std::optional<ModalDialogScope>>();
    modal->emplace(state);
    auto* form = new TMessageForm(std::move(options), owner);
    form->setAttribute(Qt::WA_DeleteOnClose);
    ApplyDefaultFont(*form, state);
    QObject::connect(form, &QDialog::finished, form, [modal, closed = std::move(closed)](int result) {
        // The flag is released before the callback runs, so it is already clear when, for
        // instance, the callback opens another box.
        modal->reset();
        if (closed) closed(result == QDialog::Accepted);
    });
    form->open();
}

}  // namespace

bool ShowMessageBox(GlobalState& state, std::string_view text, bool informationOnly, QWidget* owner) {
    const ModalDialogScope modal(state);
    TMessageForm form(MessageFormOptions::Message(text, informationOnly), owner);
    ApplyDefaultFont(form, state);
    return form.exec() == QDialog::Accepted;
}

void ShowInformation(GlobalState& state, std::string_view text, QWidget* owner, std::function<void()> closed) {
    OpenForm(state, MessageFormOptions::Message(text, true), owner, [closed = std::move(closed)](bool) {
        if (closed) closed();
    });
}

void AskQuestion(GlobalState& state, std::string_view text, QWidget* owner, std::function<void(bool yes)> answered) {
    OpenForm(state, MessageFormOptions::Message(text, false), owner, std::move(answered));
}

void ShowDriverMessage(GlobalState& state, QWidget* owner, std::string_view title, std::string_view text, int kind) {
    // The forum link's callback holds `state` by reference, so `state` must outlive the form.
    OpenForm(state,
             MessageFormOptions::DriverMessage(title, text, kind, [&state] { OpenUrl(kForumUrl, state.browserPath); }),
             owner);
}

void ShowNoticeBox(GlobalState& state, QWidget* owner, std::string_view title, std::string_view text) {
    OpenForm(state, MessageFormOptions::Notice(title, text), owner);
}

}  // namespace tessel
