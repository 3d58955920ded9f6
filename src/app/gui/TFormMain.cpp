#include "app/gui/TFormMain.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/InstanceHandOver.h"
#include "base/Log.h"

namespace tessel {
namespace {

// The window's background, Windows colour 7619363 (0x00BBGGRR).
constexpr QRgb kBackground = qRgb(0x23, 0x43, 0x74);

}  // namespace

TFormMain::TFormMain(platform::WindowDirectory& directory, const std::vector<std::string>& reportLines,
                     std::optional<StartPage> startPage, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_directory(directory), m_startPage(startPage) {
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
    QString content;
    for (const auto& line : reportLines) content += QString::fromStdString(line) + '\n';
    text->setPlainText(content);
    layout->addWidget(text);

    m_handle = m_directory.CreateWindow("TFormMain", MainWindowCaption(),
                                        [this](platform::WindowMessage& message) { return WndProc(message); });
}

TFormMain::~TFormMain() {
    if (m_handle != 0) m_directory.DestroyWindow(m_handle);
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
