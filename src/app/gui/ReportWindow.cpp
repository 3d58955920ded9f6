#include "app/gui/ReportWindow.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tessel {

ReportWindow::ReportWindow(const std::vector<std::string>& lines, QWidget* parent) : QWidget(parent) {
    setWindowTitle("Tessel");
    resize(800, 570);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromUtf8("Tessel 硬件报告"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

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
    for (const auto& line : lines) content += QString::fromStdString(line) + '\n';
    text->setPlainText(content);
    layout->addWidget(text);
}

}  // namespace tessel
