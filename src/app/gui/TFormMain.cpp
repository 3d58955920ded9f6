#include "app/gui/TFormMain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/InstanceHandOver.h"
#include "app/ServiceLinkFacilities.h"
#include "app/gui/HideToTray.h"
#include "app/gui/MessageBoxes.h"
#include "app/gui/TFrmProgress.h"
#include "base/Log.h"
#include "hardware/ReportText.h"

namespace tessel {
namespace {

// The window's background, Windows colour 7619363 (0x00BBGGRR).
constexpr QRgb kBackground = qRgb(0x23, 0x43, 0x74);

}  // namespace

TFormMain::TFormMain(platform::WindowDirectory& directory, const std::vector<std::string>& reportLines,
                     std::optional<StartPage> startPage, ServiceLinkSetup link, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      m_directory(directory),
      m_startPage(startPage),
      m_link(std::move(link)) {
    setWindowTitle(QString::fromStdString(MainWindowCaption()));
    setFixedSize(800, 570);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(kBackground));
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    auto* banner = new QHBoxLayout();
    auto* title = new QLabel("Tessel", this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet("color: white;");
    banner->addWidget(title);
    banner->addStretch();
    auto* minimise = new QPushButton(QString::fromUtf8("—"), this);
    auto* close = new QPushButton(QString::fromUtf8("×"), this);
    for (auto* button : {minimise, close}) {
        button->setFixedSize(28, 24);
        button->setFlat(true);
        button->setStyleSheet("color: white; font-size: 16px;");
        banner->addWidget(button);
    }
    connect(minimise, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addLayout(banner);

    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The report pads by code-page bytes: a fixed-pitch face whose Chinese characters are two
    // columns wide keeps its columns straight.
    QFont fixed(QString::fromUtf8("WenQuanYi Micro Hei Mono"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPixelSize(13);
    text->setFont(fixed);
    for (const auto& line : reportLines) m_startupReport += QString::fromStdString(line) + '\n';
    text->setPlainText(m_startupReport);
    layout->addWidget(text);
    m_text = text;

    m_handle = m_directory.CreateWindow("TFormMain", MainWindowCaption(),
                                        [this](platform::WindowMessage& message) { return WndProc(message); });

    // The service link: the stores, the controller (created suspended) and the dispatcher.
    platform::MessageLoop& loop = m_directory.Loop();
    m_stores = std::make_unique<HardwareStores>(loop);
    TCoreControlThread::Context context;
    context.loop = &loop;
    context.directory = &m_directory;
    context.programFolder = m_link.programFolder;
    context.setupPath = InstalledSetupPath;
    context.startService = StartServiceProcess;
    m_controller = std::make_unique<TCoreControlThread>(std::move(context));
    m_controller->SetOwnerWindow(m_handle);
    m_dispatcher = std::make_unique<RecordDispatcher>(RecordDispatcher::Context{
        m_link.state, m_stores.get(), this, [this] { return m_controller.get(); },
        [this] { return SettingsStore(m_link.settings).ReadDate(SettingId::LastDetectDate); }});
    m_progress = new TFrmProgress(
        loop, [this](const THardwareEnvelope& envelope) { m_dispatcher->OnHardwareRecord(envelope); }, this);
}

TFormMain::~TFormMain() {
    StopServiceLink();
    if (m_handle != 0) m_directory.DestroyWindow(m_handle);
}

void TFormMain::StartDetection() {
    if (m_controller) m_controller->Resume();
}

void TFormMain::StopServiceLink() {
    if (!m_controller) return;
    m_dispatcher->SetShuttingDown();
    if (SettingsStore(m_link.settings).ReadBool(SettingId::AutoExitService)) m_controller->RequestServiceExit();
    m_controller->Terminate();
    m_controller->WaitFor();
    m_controller.reset();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    m_shuttingDown = true;
    StopServiceLink();
    QWidget::closeEvent(event);
}

void TFormMain::ShowFailureAndClose(const std::string& message) {
    ShowMessageBox(*m_link.state, message, true, this);
    close();
}

void TFormMain::SetUiEnabled(bool enabled) {
    // The pages come with their subsystems; until then the report area is what there is to lock.
    if (m_text != nullptr) m_text->setEnabled(enabled);
}

bool TFormMain::ProgressWindowOwnsRecords() const {
    return m_controller && m_progress != nullptr && m_controller->OwnerWindow() == m_progress->Handle();
}

void TFormMain::RunProgressWindow() {
    m_controller->SetOwnerWindow(m_progress->Handle());
    m_progress->RunModal();
    if (m_controller) m_controller->SetOwnerWindow(m_handle);
}

void TFormMain::ShowInformation(const std::string& text) {
    ShowMessageBox(*m_link.state, text, true, this);
}

void TFormMain::HideAfterSplash() {
    HideToTray(*this, *m_link.state);
    setWindowOpacity(1.0);
}

void TFormMain::ShowDetectionResults() {
    // Until the hardware page exists the report area lists what the detection found.
    const TSummaryParams& summary = m_stores->g_SummaryParams;
    const std::pair<const char*, std::string> rows[] = {
        {"电脑型号", summary.computerModel.Text()},
        {"操作系统", summary.operatingSystem.Text()},
        {"处理器", summary.processor.Text()},
        {"主板", summary.motherboard.Text()},
        {"内存", summary.memory.Text()},
        {"主硬盘", summary.mainDisk.Text()},
        {"显卡", summary.graphicsCard.Text()},
        {"显示器", summary.monitor.Text()},
        {"光驱", summary.opticalDrive.Text()},
        {"声卡", summary.soundDevice.Text()},
        {"网卡", summary.networkAdapter.Text()},
    };
    QString content = QString::fromStdString(ReportHeader("硬件概览")) + '\n';
    for (const auto& [label, value] : rows) {
        if (!value.empty()) content += QString::fromStdString(ReportRow(label, value)) + '\n';
    }
    m_text->setPlainText(content + '\n' + m_startupReport);
}

void TFormMain::OpenStartPage() {
    // The pages come with their subsystems; the request stays for them.
    if (m_startPage) TESSEL_TRACE("messages", "start page " << static_cast<int>(*m_startPage) << " requested");
}

void TFormMain::RestoreWindow() {
    showNormal();
    raise();
    activateWindow();
}

std::int64_t TFormMain::WndProc(platform::WindowMessage& message) {
    switch (message.message) {
        case kRestoreMainWindowMessage:
            TESSEL_TRACE("messages", "main window: restore");
            RestoreWindow();
            return 0;
        case kHardwareRecordMessage:
            if (const auto* envelope = message.Parameter<THardwareEnvelope>(); envelope && !m_shuttingDown) {
                // Reports posted before the progress window took them over still belong to it.
                if (ProgressWindowOwnsRecords()) {
                    m_progress->HandleRecord(*envelope);
                } else {
                    m_dispatcher->OnHardwareRecord(*envelope);
                }
            }
            return 0;
        case kOpenPageMessage:
            if (message.wParam <= static_cast<std::uint64_t>(StartPage::Drivers)) {
                m_startPage = static_cast<StartPage>(message.wParam);
                TESSEL_TRACE("messages", "main window: start page " << message.wParam);
            }
            return 0;
        default:
            return 0;
    }
}

void TFormMain::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void TFormMain::mouseMoveEvent(QMouseEvent* event) {
    // The window has no frame: it is dragged by its body.
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

}  // namespace tessel
