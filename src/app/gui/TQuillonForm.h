#pragma once
// The promotion pop-up "Tessel提醒您": the repair service's dust-cleaning offer in the bottom-right
// corner, with the offer to switch smart cooling on at every start. It stays on top for two
// seconds after it shows, then lets other windows cover it.
#include <functional>

#include <QWidget>

class QCheckBox;
class QPushButton;
class QTimer;

namespace tessel {

class TLinkLabel;

class TQuillonForm : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// The install button: with the box ticked or not; the form closes afterwards.
        std::function<void(bool autoStart)> install;
        /// "以后不再提醒"; the form closes afterwards.
        std::function<void()> neverAgain;
    };

    static constexpr int kWidth = 350;
    static constexpr int kHeight = 237;

    explicit TQuillonForm(Context context, QWidget* parent = nullptr);

    /// Shows the form at the bottom right of `workArea`, with the box shown and ticked or hidden
    /// and unticked.
    void ShowAt(const QRect& workArea, bool offerAutoStart);

    QCheckBox* AutoStartBox() const { return m_checkBox; }
    QPushButton* InstallButton() const { return m_install; }
    TLinkLabel* NeverAgainLink() const { return m_neverAgain; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Context m_context;
    TLinkLabel* m_close = nullptr;
    QPushButton* m_install = nullptr;
    QCheckBox* m_checkBox = nullptr;
    TLinkLabel* m_neverAgain = nullptr;
    QTimer* m_shadowTimer = nullptr;
};

}  // namespace tessel
