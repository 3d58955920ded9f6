#pragma once
// The confirmation shown before away mode, the temperature stress test and the computer and phone
// benchmarks: a borderless dialog with a headline, the explanation, a tip line, the accepting
// button, "取消" and the box "以后不再提示", which stores the kind's notice flag at once.
#include <optional>
#include <string_view>

#include <QDialog>

#include "powersave/PowerSavePageModel.h"
#include "settings/SettingsStore.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessel {

struct GlobalState;

class TFrmConfirmAwayMode : public QDialog {
    Q_OBJECT
public:
    /// A dialog of `kind` (see FindConfirmKind; an unknown kind shows the away-mode texts) whose
    /// notice flag is written to the settings of `settings`; centred on `parent`.
    TFrmConfirmAwayMode(std::string_view kind, SettingsContext settings, QWidget* parent = nullptr);

    /// Shows the dialog modally, the modal-dialog flag set and the pop-ups hidden meanwhile when
    /// `state` is given. True when the user accepted (the dialog's result is 1).
    static bool Execute(std::string_view kind, const SettingsContext& settings, QWidget* parent,
                        GlobalState* state = nullptr);

    const ConfirmKind& Kind() const { return m_kind; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void NoticeClicked();

    ConfirmKind m_kind;
    SettingsContext m_settings;
    QCheckBox* m_noMoreNotice = nullptr;
};

}  // namespace tessel
