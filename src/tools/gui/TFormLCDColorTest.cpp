/*
 * Frameless window that runs the display quality test on top of ColorTest. Twenty-seven column
 * labels, a step line and an instruction line fill the window. A start panel covers them until the
 * test begins, and a result panel appears after the fourth click. A press on a column reaches
 * eventFilter, which passes its index to ClickColumn. That call advances m_test and then either
 * repaints every widget for the new step through Recolour or shows the grade through ShowResult.
 * PlaceColumns lays the widgets out again on each resize.
 */
#include "tools/gui/TFormLCDColorTest.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessel {
namespace {

QColor ToQColor(const Rgb& rgb) {
    return {rgb.red, rgb.green, rgb.blue};
}

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only the palette changes; the Window colour shows only on widgets that fill their own
// background, which is why each coloured widget turns autoFillBackground on.
void SetColours(QWidget* widget, const Rgb& text, const Rgb& background) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(text));
    palette.setColor(QPalette::Window, ToQColor(background));
    widget->setPalette(palette);
}

// A panel in the middle of the screen with lines of text.
QWidget* Panel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    SetColours(panel, {0, 0, 0}, {240, 244, 250});
    return panel;
}

QLabel* Line(QWidget* panel, QVBoxLayout* layout, const QString& text, bool bold = false) {
    auto* label = new QLabel(text, panel);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        // pointSizeF is -1 for a font sized in pixels, so a bold line then grows by 6 pixels
        // instead of 4 points.
        if (font.pointSizeF() > 0) {
            font.setPointSizeF(font.pointSizeF() + 4);
        } else {
            font.setPixelSize(font.pixelSize() + 6);
        }
        label->setFont(font);
    }
    layout->addWidget(label);
    return label;
}

}  // namespace

TFormLCDColorTest::TFormLCDColorTest(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("TFormLCDColorTest");
    setWindowTitle(QString::fromUtf8("屏幕检测"));
    // Deleted on close, so Escape and either exit button end the window together with its
    // children.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);

    for (int i = 0; i < kColorTestColumns; ++i) {
        // One character a line: a column is narrower than a word.
        const QString text = QString::fromUtf8("Veltor显示器质量测试");
        QStringList characters;
        // Each character becomes a line of its own, keeping the label one character wide.
        for (const QChar character : text) characters << QString(character);
        auto* column = new QLabel(characters.join('\n'), this);
        column->setObjectName(QString("column%1").arg(i));
        column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QFont font = column->font();
        font.setBold(true);
        font.setPointSize(18);
        column->setFont(font);
        column->setAutoFillBackground(true);
        // eventFilter reads this index back; it is what makes a press count as a column click.
        column->setProperty("column", i);
        column->installEventFilter(this);
        m_columns[static_cast<std::size_t>(i)] = column;
    }
    m_stepLine = new QLabel(this);
    m_instruction = new QLabel(this);
    for (QLabel* label : {m_stepLine, m_instruction}) label->setAlignment(Qt::AlignCenter);

    m_start = Panel(this, "pnlStart");
    auto* start = new QVBoxLayout(m_start);
    start->setContentsMargins(28, 24, 28, 20);
    Line(m_start, start, QString::fromUtf8("欢迎使用Tessel显示器质量测试"), true);
    // The paragraph starts indented as a Chinese paragraph is.
    Line(m_start, start,
         QString::fromUtf8(
             "      品质优良的显示器对眼睛的伤害比较小，颜色表现也会比较逼真。本测试能够帮助您判定一台显示器"
             "的质量，请您按照提示一步一步进行操作，最后我们将给出一个测试结果。"));
    Line(m_start, start, QString::fromUtf8("整个测试一共分为五个步骤，分别为："));
    Line(m_start, start, QString::fromUtf8("1.灰度测试  →  2.蓝色测试  →  3.绿色测试  →  4.红色测试  →  5.得到结果"));
    // The counter is still 1 here, so this shows the first step's instruction.
    Line(m_start, start, Text(m_test.Instruction()));
    Line(m_start, start, QString::fromUtf8("液晶用户可以尝试用不同的角度观看屏幕，再点击能看清楚的最后一列文字。"));
    auto* buttons = new QHBoxLayout();
    auto* begin = new QPushButton(QString::fromUtf8("开始测试"), m_start);
    begin->setObjectName("btnStart");
    auto* quit = new QPushButton(QString::fromUtf8("退出"), m_start);
    quit->setObjectName("btnExit");
    buttons->addStretch();
    buttons->addWidget(begin);
    buttons->addWidget(quit);
    start->addLayout(buttons);
    connect(begin, &QPushButton::clicked, this, &TFormLCDColorTest::StartTest);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);

    m_result = Panel(this, "pnlResult");
    auto* result = new QVBoxLayout(m_result);
    result->setContentsMargins(28, 24, 28, 20);
    Line(m_result, result, QString::fromUtf8("经过之前四个步骤的测试，我们根据您的显示器颜色表现得出测试结果为："));
    m_resultText = Line(m_result, result, QString(), true);
    for (std::size_t i = 0; i < m_legend.size(); ++i) m_legend[i] = Line(m_result, result, Text(kGradeLegend[i]));
    Line(m_result, result,
         QString::fromUtf8(
             "如果不满意自己的测试结果，请试着恢复显示器的出厂设置，再进行测试，或许会有意想不到的结果。"));
    auto* close = new QPushButton(QString::fromUtf8("退出"), m_result);
    close->setObjectName("btnClose");
    result->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Stays hidden until the fourth click.
    m_result->hide();

    // Paints the grey step and its texts before the window is first shown.
    Recolour();
}

void TFormLCDColorTest::StartTest() {
    m_start->hide();
    // Gives the window keyboard focus now that the panel and its buttons are hidden, so Escape
    // reaches keyPressEvent.
    setFocus();
}

void TFormLCDColorTest::ClickColumn(int column) {
    // Columns outside the start panel can be pressed, but their clicks are ignored until the test
    // begins.
    if (m_start->isVisible()) return;
    // After the result, further clicks return nothing and fall through to Recolour, which keeps
    // the Finished step's red colours and empty texts.
    if (auto grade = m_test.Click(column)) {
        m_grade = grade;
        ShowResult();
        return;
    }
    Recolour();
}

void TFormLCDColorTest::Recolour() {
    const ColorStep step = m_test.Step();
    const Rgb background = StepBackground(step);
    SetColours(this, {0, 0, 0}, background);
    for (int i = 0; i < kColorTestColumns; ++i) {
        SetColours(m_columns[static_cast<std::size_t>(i)], ColumnTextColour(step, i), background);
    }
    // The step line stands out on every background.
    const Rgb contrast = step == ColorStep::Grey ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    for (QLabel* label : {m_stepLine, m_instruction}) SetColours(label, contrast, background);
    m_stepLine->setText(Text(m_test.StepLine()));
    m_instruction->setText(Text(m_test.Instruction()));
}

void TFormLCDColorTest::ShowResult() {
    m_resultText->setText(Text(m_grade->text));
    const int row = LegendRowOf(*m_grade);
    for (std::size_t i = 0; i < m_legend.size(); ++i) {
        // kGradeMarkColour is in Windows byte order, hence FromWinColor; every other row gets the
        // same grey.
        const Rgb mark = static_cast<int>(i) == row ? FromWinColor(kGradeMarkColour) : Rgb{96, 104, 116};
        SetColours(m_legend[i], mark, {240, 244, 250});
    }
    m_stepLine->clear();
    m_instruction->clear();
    m_result->show();
    m_result->raise();
}

void TFormLCDColorTest::PlaceColumns() {
    // Columns sit width/27 apart from the left edge. A 1920-pixel-wide window puts them 71 pixels
    // apart, each 32 wide and 410 tall from y 180.
    const int step = width() / kColorTestColumns;
    for (int i = 0; i < kColorTestColumns; ++i)
        m_columns[static_cast<std::size_t>(i)]->setGeometry(i * step, 180, 32, 410);
    m_stepLine->setGeometry(0, 60, width(), 30);
    m_instruction->setGeometry(0, 100, width(), 30);
    const QSize panel(640, 420);
    // Both panels share one centred 640 × 420 box; in a 1920 × 1080 window it sits at (640, 330).
    for (QWidget* widget : {m_start, m_result}) {
        widget->setGeometry((width() - panel.width()) / 2, (height() - panel.height()) / 2, panel.width(),
                            panel.height());
    }
}

void TFormLCDColorTest::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceColumns();
}

void TFormLCDColorTest::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Every key other than Escape gets QWidget's default handling.
    QWidget::keyPressEvent(event);
}

bool TFormLCDColorTest::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant column = watched->property("column");
        // Only objects carrying a column index count, and returning true consumes the press so the
        // label does nothing more with it.
        if (column.isValid()) {
            ClickColumn(column.toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tessel
