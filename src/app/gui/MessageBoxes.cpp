#include "app/gui/MessageBoxes.h"

#include <memory>
#include <optional>

#include "app/ProductInfo.h"
#include "app/UrlOpener.h"
#include "app/gui/DefaultFont.h"
#include "app/gui/TMessageForm.h"
#include "core/GlobalState.h"

namespace tessel {

bool ShowMessageBox(GlobalState& state, std::string_view text, bool informationOnly, QWidget* owner) {
    const ModalDialogScope modal(state);
    TMessageForm form(MessageFormOptions::Message(text, informationOnly), owner);
    ApplyDefaultFont(form, state);
    return form.exec() == QDialog::Accepted;
}

void AskQuestion(GlobalState& state, std::string_view text, QWidget* owner, std::function<void(bool yes)> answered) {
    auto modal = std::make_shared<std::optional<ModalDialogScope>>();
    modal->emplace(state);
    auto* form = new TMessageForm(MessageFormOptions::Message(text, false), owner);
    form->setAttribute(Qt::WA_DeleteOnClose);
    ApplyDefaultFont(*form, state);
    QObject::connect(form, &QDialog::finished, form, [modal, answered = std::move(answered)](int result) {
        modal->reset();
        if (answered) answered(result == QDialog::Accepted);
    });
    form->open();
}

void ShowDriverMessage(GlobalState& state, QWidget* owner, std::string_view title, std::string_view text, int kind) {
    const ModalDialogScope modal(state);
    TMessageForm form(
        MessageFormOptions::DriverMessage(title, text, kind, [&state] { OpenUrl(kForumUrl, state.browserPath); }),
        owner);
    ApplyDefaultFont(form, state);
    form.exec();
}

void ShowNoticeBox(GlobalState& state, QWidget* owner, std::string_view title, std::string_view text) {
    const ModalDialogScope modal(state);
    TMessageForm form(MessageFormOptions::Notice(title, text), owner);
    ApplyDefaultFont(form, state);
    form.exec();
}

}  // namespace tessel
