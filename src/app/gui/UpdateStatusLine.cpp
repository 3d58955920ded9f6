/*
 * Shows the version text, an update status label, and a "检查更新" link, and hosts
 * MainWindowUpdateCheck. The constructor fills the context's GUI callbacks (posting to this
 * widget's thread, setting the status text, enabling the link) and then hands the context to the
 * check it owns. CheckForUpdate disables the link before starting; re-enabling goes through the
 * enableCheckLabel callback. HandleMessage carries out the check's restart and reinstall messages
 * and reports whether a message was consumed.
 */
#include "app/gui/UpdateStatusLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include "app/ProgramUpdate.h"
#include "app/gui/MessageBoxes.h"
#include "core/GlobalState.h"

namespace tessel {

UpdateStatusLine::UpdateStatusLine(const std::string& versionText, UpdateCheckContext context, Hooks hooks,
                                   QWidget* parent)
    : QWidget(parent), m_hooks(std::move(hooks)), m_programFolder(context.programFolder) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 10, 3);
    m_version = new QLabel(QString::fromStdString(versionText), this);
    m_status = new QLabel(this);
    m_status->setObjectName("lblUpdateStatus");
    m_checkLabel = new QLabel(QString::fromUtf8("<a href=\"check\" style=\"color:#ffffff\">检查更新</a>"), this);
    m_checkLabel->setObjectName("lblLiveupdate");
    for (QLabel* label : {m_version, m_status, m_checkLabel}) label->setStyleSheet("color: #cfd8e6;");
    layout->addWidget(m_version);
    layout->addStretch();
    layout->addWidget(m_status);
    layout->addSpacing(12);
    layout->addWidget(m_checkLabel);
    // The enabled test makes clicks ignored while a check is running; a manual check passes user
    // data 0.
    connect(m_checkLabel, &QLabel::linkActivated, this, [this] {
        if (m_checkLabel->isEnabled()) CheckForUpdate(0);
    });

    QPointer<UpdateStatusLine> self(this);
    context.postToGui = [self](std::function<void()> call) {
        // The QPointer drops calls posted after this widget is destroyed. A queued connection runs
        // each call later from the event loop of the widget's thread.
        if (self) QMetaObject::invokeMethod(self.data(), std::move(call), Qt::QueuedConnection);
    };
    context.showStatus = [this](const std::string& text) { m_status->setText(QString::fromStdString(text)); };
    context.enableCheckLabel = [this](bool enabled) { m_checkLabel->setEnabled(enabled); };
    // Only now is the context complete, so the check must be created after the three callbacks are
    // assigned.
    m_check = std::make_unique<MainWindowUpdateCheck>(std::move(context));
}

UpdateStatusLine::~UpdateStatusLine() = default;

void UpdateStatusLine::CheckForUpdate(int userData) {
    // The link is disabled first, so a second click during the check is ignored by the link
    // handler.
    m_checkLabel->setEnabled(false);
    m_check->CheckForUpdate(userData);
}

void UpdateStatusLine::OnDetectionComplete(bool autoUpdate) {
    m_check->OnDetectionComplete(autoUpdate);
}

bool UpdateStatusLine::HandleMessage(std::uint32_t message) {
    switch (message) {
        case kUpdateRestartMessage:
            // When the check does not ask, the message is still reported as handled without
            // showing anything.
            if (m_check->OnRestartMessage() == RestartDecision::Ask) {
                QPointer<UpdateStatusLine> self(this);
                // The answer arrives in a callback, so the QPointer guards against the status line
                // having been destroyed meanwhile. On yes, closeToTray is cleared so that closing
                // the window ends the program instead of hiding it, and the restart is arranged
                // before the window closes.
                AskQuestion(*m_hooks.state, kUpdateRestartQuestion, window(), [self](bool yes) {
                    if (!self) return;
                    self->m_check->SetRestartAfterUpdate(yes);
                    if (!yes) return;
                    self->m_hooks.state->closeToTray = false;
                    RestartProgramAtExit(self->m_programFolder, {(self->m_programFolder / "Tessel").string()});
                    if (self->m_hooks.closeWindow) self->m_hooks.closeWindow();
                });
            }
            return true;
        case kUpdateReinstallMessage:
            // The product site opens once the user has read why.
            tessel::ShowInformation(*m_hooks.state, kUpdateReinstallText, window(),
                                    [openUrl = m_hooks.openUrl, site = m_hooks.siteUrl] {
                                        if (openUrl) openUrl(site);
                                    });
            return true;
        case kUpdateResult7Message:
            // This message is consumed without any action.
            return true;
        default:
            // Any other message returns false, leaving it to the caller's own handling.
            return false;
    }
}

QString UpdateStatusLine::StatusText() const {
    return m_status->text();
}

bool UpdateStatusLine::CheckLabelEnabled() const {
    return m_checkLabel->isEnabled();
}

}  // namespace tessel
