/*
 * Builds the hotspot dialog from the helper's current name, key, sharable connections and running
 * state. The share button either checks the fields and starts the hotspot, or stops it when it
 * runs. Both go through `RunWorker`, which calls the helper on a `std::thread` and queues the
 * result back to the GUI thread. While that result is pending, `Busy()` makes `reject` refuse to
 * close, and the destructor joins the thread.
 */
#include "tools/gui/TWIFIForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/WifiHotspot.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"
#include "ui/TShadowForm.h"

namespace tessel {

TWIFIForm::TWIFIForm(Context context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_context(std::move(context)) {
    // An empty random source is replaced here, so the two `Proposed…` calls below always have one
    // to use.
    if (!m_context.random) m_context.random = SystemRandomBytes;
    setObjectName("TWIFIForm");
    setWindowTitle(QString::fromUtf8("TesselWiFi设置"));
    setModal(true);
    setFixedWidth(400);
    setStyleSheet(
        "#pnlBody { background: #F4F8FC; border: 1px solid #2F6DB5; }"
        "#pnlCaption { background: #234374; }"
        "#pnlCaption QLabel, #pnlCaption QPushButton { color: white; }"
        "#lblHint { color: #707070; }");

    // The caption bar: pressing the mouse on it drags the window.
    m_caption = DialogCaptionBar(this, false, {{"TesselWiFi设置", "lblCaption"}});
    // Found by the object name `DialogCaptionBar` gives the cross, so `SetButtonsEnabled` can
    // disable it during a start or stop.
    m_close = m_caption->findChild<QPushButton*>("btnClose");

    m_picture = new QLabel(this);
    m_picture->setObjectName("imgState");
    m_picture->setFixedSize(96, 96);

    TWiFiHelper* helper = m_context.helper;
    // Without a helper the proposal starts from an empty name, and likewise for the key below.
    m_name = new QLineEdit(Text(ProposedNetworkName(helper ? helper->NetworkName() : std::string(), m_context.random)),
                           this);
    m_name->setObjectName("edtName");
    m_key =
        new QLineEdit(Text(ProposedNetworkKey(helper ? helper->NetworkKey() : std::string(), m_context.random)), this);
    m_key->setObjectName("edtKey");
    m_key->installEventFilter(this);
    m_tick = new QLabel(this);
    m_tick->setObjectName("imgKeyOk");
    m_tick->setPixmap(QPixmap(":/skin/wifi_key_ok.png"));
    m_tick->setFixedSize(18, 18);
    // The tick follows `KeyLongEnough` on every edit; the call below sets it for the proposed key
    // before any edit.
    const auto updateTick = [this] { m_tick->setVisible(KeyLongEnough(m_key->text().toStdString())); };
    connect(m_key, &QLineEdit::textChanged, this, updateTick);
    updateTick();

    // The connection that is shared: the first that may be; the list itself is never shown.
    m_connections = new QComboBox(this);
    m_connections->setObjectName("CBNetConn");
    m_connections->hide();
    if (helper) m_sharable = helper->SharableConnections();
    // Item i of the combo box stands for `m_sharable[i]`; `ShareClicked` relies on this when it
    // reads the GUID by the current index.
    for (const wifi::NetConRecord& connection : m_sharable) {
        m_connections->addItem(QString::fromStdU16String(std::u16string(wifi::ReadText(connection.name))));
    }
    // With no sharable connection the index stays -1, which `ShareClicked` treats as having no
    // connection.
    if (!m_sharable.empty()) m_connections->setCurrentIndex(0);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(PlainLabel("WiFi名称：", this, "lblName"), 0, 0);
    fields->addWidget(m_name, 0, 1);
    fields->addWidget(PlainLabel("WiFi密码：", this, "lblKey"), 1, 0);
    fields->addWidget(m_key, 1, 1);
    fields->addWidget(m_tick, 1, 2);
    fields->addWidget(PlainLabel(kKeyHintText, this, "lblHint"), 2, 1);

    m_share = new QPushButton(this);
    m_share->setObjectName("btnShare");
    m_share->setMinimumWidth(120);
    connect(m_share, &QPushButton::clicked, this, &TWIFIForm::ShareClicked);
    m_status = PlainLabel("", this, "lblStatus");
    m_status->setWordWrap(true);

    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addSpacing(6);
    right->addWidget(m_share, 0, Qt::AlignLeft);
    right->addWidget(m_status);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(16, 14, 16, 14);
    body->setSpacing(14);
    body->addWidget(m_picture, 0, Qt::AlignTop);
    body->addLayout(right, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName("pnlBody");
    panel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    layout->addLayout(body);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(panel);

    // Without a helper the window starts in the stopped state.
    ShowRunning(helper && helper->IsRunning());
    if (m_running) SetStatus(kRunningText);
    DragWindowBy(m_caption);
    TShadowForm::Attach(this);
}

TWIFIForm::~TWIFIForm() {
    // A start or stop under way finishes first: the helper is not left mid-call.
    if (m_worker.joinable()) m_worker.join();
}

void TWIFIForm::reject() {
    // The close cross and Escape both end up here. While a worker has not yet reported, the
    // request is ignored and the dialog stays open.
    if (Busy()) return;
    QDialog::reject();
}

bool TWIFIForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_key && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Keys that type nothing (arrows, Home, Delete) edit the field and pass.
        const bool editing = typed.isEmpty() || typed == QChar(0x7F);
        if (!editing) {
            for (const char32_t character : typed.toUcs4()) {
                // Returning true swallows the whole key press, so a text with one refused
                // character types nothing.
                if (!KeyFieldAccepts(character)) return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TWIFIForm::ShareClicked() {
    if (m_running) {
        StopHotspot();
        return;
    }
    // This is re-enabled only on a refusal; otherwise `StartHotspot` keeps it disabled until the
    // worker reports.
    m_share->setEnabled(false);
    // Both checks are needed because the index is -1 when the list is empty.
    const bool haveConnection = m_connections->currentIndex() >= 0 && !m_sharable.empty();
    const std::string name = m_name->text().toStdString();
    const std::string key = m_key->text().toStdString();
    if (const auto refusal = StartRefusal(haveConnection, name, key)) {
        SetStatus(*refusal);
        m_share->setEnabled(true);
        return;
    }
    if (m_context.usagePing) m_context.usagePing("p_wifio");
    const wifi::Guid connection = m_sharable[static_cast<std::size_t>(m_connections->currentIndex())].guid;
    // The radio check runs here on the GUI thread, and without a helper it is false. Only the
    // start gets the trimmed key, while `StartRefusal` judged the key as typed.
    StartHotspot(name, TrimmedKey(key), connection, m_context.helper && m_context.helper->HasHostingAdapter(true));
}

void TWIFIForm::StartHotspot(std::string name, std::string key, wifi::Guid connection, bool hostingRadio) {
    SetStatus(kStartingText);
    SetButtonsEnabled(false);
    TWiFiHelper* helper = m_context.helper;
    RunWorker(
        [helper, name = std::move(name), key = std::move(key), connection, hostingRadio] {
            // Result codes are 0 for started, `kNoHostingRadioCode` when there is no hosting
            // radio, and 1 otherwise; any nonzero helper code becomes 1.
            if (!hostingRadio) return kNoHostingRadioCode;
            if (helper == nullptr) return 1;
            return helper->Start(name, key, connection).code == 0 ? 0 : 1;
        },
        [this](int code) {
            SetStatus(StartResultText(code));
            // Only code 0 switches the window to running.
            ShowRunning(code == 0);
            SetButtonsEnabled(true);
        });
}

void TWIFIForm::StopHotspot() {
    if (m_context.usagePing) m_context.usagePing("p_wific");
    SetStatus(kStoppingText);
    SetButtonsEnabled(false);
    TWiFiHelper* helper = m_context.helper;
    // A missing helper counts as a failed stop.
    RunWorker([helper] { return helper != nullptr && helper->Stop().ok ? 0 : 1; },
              [this](int code) {
                  SetStatus(code == 0 ? kStoppedText : kStopFailedText);
                  // After a failed stop the window stays in the running state, so the button still
                  // offers to stop.
                  if (code == 0) ShowRunning(false);
                  SetButtonsEnabled(true);
              });
}

void TWIFIForm::RunWorker(std::function<int()> work, std::function<void(int code)> done) {
    // A joinable `std::thread` must not be overwritten (that calls `std::terminate`), so the
    // finished previous worker is joined first.
    if (m_worker.joinable()) m_worker.join();
    // This makes `Busy()` true until the queued callback runs.
    m_workerDone = false;
    QPointer<TWIFIForm> self(this);
    m_worker = std::thread([self, work = std::move(work), done = std::move(done)]() mutable {
        // Runs on the worker thread; `work` touches only the values it captured, never the
        // widgets.
        const int code = work();
        // The window waits for this thread before it goes, so `self` is still there to post to.
        QMetaObject::invokeMethod(
            self.data(),
            [self, code, done = std::move(done)] {
                if (!self) return;
                // This is set before `done` and the signal, so anything reacting to them already
                // sees `Busy()` as false.
                self->m_workerDone = true;
                done(code);
                emit self->WorkFinished();
            },
            Qt::QueuedConnection);
    });
}

void TWIFIForm::ShowRunning(bool running) {
    m_running = running;
    m_share->setText(Text(running ? kStopButtonText : kStartButtonText));
    m_picture->setPixmap(QPixmap(running ? ":/skin/wifi_on.png" : ":/skin/wifi_off.png"));
}

void TWIFIForm::SetStatus(std::string_view text) {
    m_status->setText(Text(text));
}

void TWIFIForm::SetButtonsEnabled(bool enabled) {
    m_share->setEnabled(enabled);
    // The cross goes too, so the window cannot be closed by it mid-call.
    m_close->setEnabled(enabled);
}

}  // namespace tessel
