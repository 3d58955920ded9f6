/*
 * Builds the phone tab's widgets and drives them from two sources: a two-second presence poll that
 * starts or stops a connection scan, and the buttons that start or cancel a benchmark worker.
 * Workers report through handlers that queue calls back to this widget. Each call carries the
 * generation that was current when its worker started, and it is dropped once m_scanGeneration or
 * m_benchGeneration has moved on. SetTabState picks the panel, button and animation for NoPhone,
 * Connecting and Connected, and m_running overlays the run state on top of that. Cancelled
 * workers, bench or scan, are parked in the released lists and destroyed once they report
 * Finished.
 */
#include "phone/gui/TFramePhoneBench.h"

#include <utility>

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

#include "phone/TPhoneBenchThread.h"
#include "phone/TPhoneScanThread.h"
#include "phone/UsbPhonePresence.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"
#include "ui/TKXBaseControl.h"

namespace tessel {
namespace {

// Each score digit picture fills one cell of this size; the score label starts ten cells wide.
constexpr int kDigitWidth = 28;
constexpr int kDigitHeight = 44;
// The animation cycles through the pictures benching0 to benching7, one every kAnimationStep.
constexpr int kAnimationFrames = 8;
constexpr std::chrono::milliseconds kPresencePoll{2000};
constexpr std::chrono::milliseconds kAnimationStep{120};

const char* const kIdleTitle = "手机性能一键评测";
const char* const kIdleDescription = "请用USB线连接您的手机与电脑并打开调试模式，我们将对您的手机做全方位评测。";
const char* const kDeepText = "#234374";
const char* const kGreyText = "#7A8696";
const char* const kOrangeText = "#E08A10";
const char* const kLinkText = "#2F6DB5";

// Loads a skin picture by base name; for example, "digit5" gives ":/skin/digit5.png".
QPixmap Skin(const std::string& name) {
    return {":/skin/" + QString::fromStdString(name) + ".png"};
}

// The item icons: rated (image 0), running (image 2), not rated (image 3).
QIcon StateIcon(PhoneItemState state) {
    // Draws a 12-pixel transparent square with a 10-pixel circle inset by one pixel. Any state
    // other than Rated or Running gets the grey circle.
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(state == PhoneItemState::Rated     ? QColor(0x3C, 0xA5, 0x5C)
                     : state == PhoneItemState::Running ? QColor(kOrangeText)
                                                        : QColor(0xC4, 0xCC, 0xD6));
    painter.drawEllipse(1, 1, 10, 10);
    painter.end();
    return {dot};
}

}  // namespace

template <typename F>
void TFramePhoneBench::Post(unsigned generation, F call) {
    // The call is queued so it runs on this widget's thread although the handler fires on the
    // worker. The generation is compared only when the call runs, so a run cancelled or replaced
    // after posting is ignored.
    QMetaObject::invokeMethod(
        this,
        [this, generation, call = std::move(call)]() mutable {
            if (generation == m_benchGeneration) call();
        },
        Qt::QueuedConnection);
}

TFramePhoneBench::TFramePhoneBench(Context context, QWidget* parent) : QWidget(parent), m_context(std::move(context)) {
    setObjectName("pnlPhone");
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    m_title = new QLabel(Text(kIdleTitle), this);
    m_title->setObjectName("lblPhoneTitle");
    m_title->setFont(titleFont);
    m_title->setStyleSheet(QString("color:%1").arg(kDeepText));
    m_title->setGeometry(176, 22, 460, 24);
    m_description = new QLabel(Text(kIdleDescription), this);
    m_description->setObjectName("lblPhoneDescription");
    m_description->setWordWrap(true);
    m_description->setGeometry(176, 54, 460, 40);

    m_scoreImage = new QLabel(this);
    m_scoreImage->setObjectName("imgPhoneScore");
    // The label is sized for ten digit cells; OnFinalScore later resizes it to the drawn strip.
    m_scoreImage->setGeometry(176, 50, 10 * kDigitWidth, kDigitHeight);
    m_scoreImage->hide();

    m_comparison = new QLabel(this);
    m_comparison->setObjectName("Image2");
    m_comparison->setGeometry(34, 18, 120, 120);
    m_comparison->setPixmap(Skin("pc_none"));
    m_comparison->setCursor(Qt::PointingHandCursor);
    m_comparison->setToolTip(QString::fromUtf8("手机VS电脑"));
    // The picture opens the comparison only while no benchmark runs and a handler is set.
    OnClick(m_comparison, [this] {
        if (m_running || !m_context.openComparison) return;
        if (m_context.usagePing) m_context.usagePing("p_openpk");
        m_context.openComparison();
    });

    // No phone: the instructions.
    m_instructions = new QWidget(this);
    m_instructions->setObjectName("pnlConnectDesc");
    m_instructions->setGeometry(176, 130, 560, 140);
    const char* const lines[] = {"请连接您的手机", "1、用数据线连接电脑与手机", "2、在手机设置中打开【USB调试】模式"};
    int top = 0;
    // Rows sit 30 pixels apart and only the first, at top 0, takes the bold title font; the help
    // link goes below the last row.
    for (const char* line : lines) {
        auto* label = new QLabel(Text(line), m_instructions);
        label->setGeometry(0, top, 560, 24);
        if (top == 0) label->setFont(titleFont);
        top += 30;
    }
    auto* help = new QLabel(QString("<a href='help' style='color:%1'>%2</a>")
                                .arg(kLinkText, Text("如何打开【USB调试】模式").toHtmlEscaped()),
                            m_instructions);
    help->setObjectName("LabelConnectDesc3");
    help->setGeometry(0, top, 560, 24);
    connect(help, &QLabel::linkActivated, this, [this] {
        if (m_context.openHelp) m_context.openHelp();
    });

    // Connecting: the text and the scan animation.
    m_connecting = new QLabel(Text("正在连接您的手机……"), this);
    m_connecting->setObjectName("lblConnecting");
    m_connecting->setGeometry(176, 150, 400, 24);
    m_scanPicture = new QLabel(this);
    m_scanPicture->setObjectName("imgScan");
    m_scanPicture->setGeometry(34, 140, 120, 120);
    m_animation = new QTimer(this);
    m_animation->setInterval(kAnimationStep);
    connect(m_animation, &QTimer::timeout, this, [this] {
        // The frame index wraps, so 7 becomes 0. The same timer animates the scan picture while
        // connecting and the comparison picture during a run.
        m_animationFrame = (m_animationFrame + 1) % kAnimationFrames;
        const QPixmap frame = Skin("benching" + std::to_string(m_animationFrame));
        (m_state == TabState::Connecting ? m_scanPicture : m_comparison)->setPixmap(frame);
    });

    // Connected: the items, the overview and the buttons.
    m_itemPanel = new QWidget(this);
    m_itemPanel->setObjectName("pnlPhoneItems");
    m_itemPanel->setGeometry(24, 150, 752, 250);
    m_itemList = new QTreeWidget(m_itemPanel);
    m_itemList->setObjectName("lvPhoneItems");
    m_itemList->setColumnCount(2);
    m_itemList->setHeaderLabels({Text("评测项目"), Text("得分")});
    m_itemList->setRootIsDecorated(false);
    m_itemList->setGeometry(0, 0, 440, 244);
    m_itemList->header()->resizeSection(0, 260);
    m_overview = new QTreeWidget(m_itemPanel);
    m_overview->setObjectName("lvPhoneOverview");
    m_overview->setColumnCount(2);
    m_overview->setHeaderLabels({Text("手机概览"), QString()});
    m_overview->setRootIsDecorated(false);
    m_overview->setGeometry(452, 0, 300, 244);
    m_overview->header()->resizeSection(0, 80);

    // Both buttons share the skin, the position and the white caption; the cancel button takes the
    // bench button's place during a run.
    auto makeButton = [this](const char* name, const char* caption) {
        auto* button = new TKXStandardButton(this);
        button->setObjectName(name);
        button->SetImageModel(ui::ImageModel::VerticalModel, 4);
        button->SetPicture(QImage(":/skin/bench_button.png"));
        button->move(652, 34);
        button->setCursor(Qt::PointingHandCursor);
        QPalette text = button->palette();
        text.setColor(QPalette::WindowText, Qt::white);
        button->setPalette(text);
        button->SetCaption(Text(caption));
        return button;
    };
    m_benchButton = makeButton("PhoneBenchBtn", "开始测试");
    m_cancelButton = makeButton("PhoneBenchCancelBtn", "取消测试");
    m_cancelButton->hide();
    connect(m_benchButton, &TKXStandardButton::clicked, this, [this] { StartBench(); });
    connect(m_cancelButton, &TKXStandardButton::clicked, this, [this] { CancelBench(); });

    m_presence = new QTimer(this);
    m_presence->setInterval(kPresencePoll);
    connect(m_presence, &QTimer::timeout, this, [this] { PollPresence(); });
    m_presence->start();

    // The tab starts with empty rows on the NoPhone panel. The zero-delay shot runs the first
    // presence poll as soon as the event loop turns, rather than two seconds later.
    RedrawItems();
    SetTabState(TabState::NoPhone);
    QTimer::singleShot(0, this, [this] { PollPresence(); });
}

TFramePhoneBench::~TFramePhoneBench() {
    // Polling stops first so no new worker can start. Raising both generations drops every report
    // still queued, and then the workers are destroyed while the widget is still whole.
    m_presence->stop();
    ++m_benchGeneration;
    ++m_scanGeneration;
    m_scan.reset();
    m_bench.reset();
    m_released.clear();
    m_releasedScans.clear();
}

void TFramePhoneBench::PollPresence() {
    const bool present = m_context.phonePresent ? m_context.phonePresent() : UsbDebugInterfacePresent();
    // m_lastPresence starts empty, so the first poll always acts; later polls act only on a
    // change.
    if (m_lastPresence == present) return;
    m_lastPresence = present;
    if (present) {
        PhonePresent();
    } else {
        PhoneAbsent();
    }
    // Parked workers are swept here only on a presence change, and again at each StartBench.
    ReleaseFinishedWorkers();
}

void TFramePhoneBench::SetTabState(TabState state) {
    m_state = state;
    m_instructions->setVisible(state == TabState::NoPhone);
    m_connecting->setVisible(state == TabState::Connecting);
    m_scanPicture->setVisible(state == TabState::Connecting);
    m_itemPanel->setVisible(state == TabState::Connected);
    // The bench button shows only when the tab is connected and no run is under way.
    m_benchButton->setVisible(state == TabState::Connected && !m_running);
    if (state != TabState::Connected) m_scoreImage->hide();
    // During a run the animation keeps going whatever the state; otherwise stopping it restores
    // the plain comparison picture.
    if (state == TabState::Connecting || m_running) {
        if (!m_animation->isActive()) m_animation->start();
    } else {
        m_animation->stop();
        m_comparison->setPixmap(Skin("pc_none"));
    }
    // During a run the worker's status text is kept; otherwise the idle title and description come
    // back.
    if (!m_running) ShowStatus(kIdleTitle, kIdleDescription);
    // The description and the score picture share a place. A shown total keeps the description
    // hidden, and leaving Connected hides the score and brings the description back.
    m_description->setVisible(!m_scoreImage->isVisible());
    // Losing the phone clears the item scores and the overview.
    if (state == TabState::NoPhone) {
        m_items.Reset();
        RedrawItems();
        RedrawOverview(nullptr);
    }
}

void TFramePhoneBench::PhonePresent() {
    // A second present message while a scan is under way is ignored.
    if (m_scanActive) return;
    m_connected = false;
    m_scanActive = true;
    // An existing scan worker is not replaced; only the flags are reset.
    if (m_scan) return;
    const unsigned generation = ++m_scanGeneration;
    // Works like Post but checks m_scanGeneration, so PhoneAbsent can disown a scan whose reports
    // are still queued.
    auto post = [this, generation](std::function<void()> call) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, call = std::move(call)] {
                if (generation == m_scanGeneration) call();
            },
            Qt::QueuedConnection);
    };
    TPhoneScanThread::Handlers handlers;
    handlers.start = [this, post] { post([this] { SetTabState(TabState::Connecting); }); };
    handlers.result = [this, post](bool found) {
        post([this, found] {
            m_connected = found;
            // A failed scan returns to the instructions, and m_connected is what StartBench
            // checks.
            SetTabState(found ? TabState::Connected : TabState::NoPhone);
        });
    };
    handlers.end = [this, post] {
        post([this] {
            m_scanActive = false;
            m_scan.reset();  // the worker has reported its end and returns at once
        });
    };
    m_scan = std::make_unique<TPhoneScanThread>(m_context.phone, std::move(handlers));
}

void TFramePhoneBench::PhoneAbsent() {
    m_connected = false;
    m_scanActive = false;
    // The scan is told to stop and parked rather than joined, so this thread does not wait on it.
    // The raised generation drops its pending start, result and end reports.
    if (m_scan) {
        ++m_scanGeneration;
        m_scan->Stop();
        m_releasedScans.push_back(std::move(m_scan));
    }
    // A run is cancelled before the tab returns to the instructions.
    if (m_running) CancelBench();
    SetTabState(TabState::NoPhone);
}

void TFramePhoneBench::StartBench() {
    if (m_running) return;
    // Without a scan that found the phone, the user gets a message and nothing starts.
    if (!m_connected) {
        if (m_context.showMessage)
            m_context.showMessage("没有检测到安卓手机，请用USB线连接您的手机与电脑并打开调试模式。");
        return;
    }
    // A declined notice ends here, before any ping or worker.
    if (m_context.confirmNotice && !m_context.confirmNotice()) return;
    if (m_context.usagePing) m_context.usagePing("p_bench");
    ReleaseFinishedWorkers();
    // A fresh generation drops any report from an earlier run that is still queued.
    const unsigned generation = ++m_benchGeneration;
    TPhoneBenchThread::Handlers handlers;
    handlers.status = [this, generation](const std::string& title, const std::string& description) {
        Post(generation, [this, title, description] { ShowStatus(title, description); });
    };
    handlers.start = [this, generation] { Post(generation, [this] { OnBenchStart(); }); };
    handlers.end = [this, generation] { Post(generation, [this] { OnBenchEnd(); }); };
    handlers.information = [this, generation](const std::string& record) {
        Post(generation, [this, record] { OnInformation(record); });
    };
    handlers.progress = [this, generation](const std::string& record) {
        Post(generation, [this, record] { OnProgress(record); });
    };
    handlers.finalScore = [this, generation](const std::string& record) {
        Post(generation, [this, record] { OnFinalScore(record); });
    };
    // The start is shown at once, so a second click cannot start a second run.
    OnBenchStart();
    m_bench = std::make_unique<TPhoneBenchThread>(m_context.phone, std::move(handlers));
}

void TFramePhoneBench::CancelBench() {
    // The usage ping is sent even when there is no run to cancel.
    if (m_context.usagePing) m_context.usagePing("p_cancel");
    if (!m_bench) return;
    // The worker asks the phone to stop and end on its own; the tab lets it go now and drops
    // whatever it still reports.
    m_bench->Cancel();
    m_released.push_back(std::move(m_bench));
    // The generation is raised after parking, so reports already queued by the cancelled worker
    // are dropped; OnBenchEnd then restores the idle controls at once.
    ++m_benchGeneration;
    OnBenchEnd();
}

void TFramePhoneBench::ReleaseFinishedWorkers() {
    // Destroying a parked worker ends its thread, so only workers that report Finished are
    // destroyed; the rest stay parked until a later sweep.
    std::erase_if(m_released, [](const std::unique_ptr<TPhoneBenchThread>& worker) { return worker->Finished(); });
    std::erase_if(m_releasedScans, [](const std::unique_ptr<TPhoneScanThread>& worker) { return worker->Finished(); });
}

void TFramePhoneBench::ShowStatus(const std::string& title, const std::string& description) {
    m_title->setText(Text(title));
    m_description->setText(Text(description));
}

void TFramePhoneBench::OnBenchStart() {
    // OnBenchStart is called directly by StartBench and again by the worker's start report; the
    // guard makes the second call do nothing.
    if (m_running) return;
    m_running = true;
    m_cancelButton->show();
    m_benchButton->hide();
    m_scoreImage->hide();
    m_description->show();
    m_description->setStyleSheet(QString("color:%1").arg(kOrangeText));
    // Each run starts from empty rows and a zero total.
    m_items.Reset();
    m_total = 0;
    RedrawItems();
    if (!m_animation->isActive()) m_animation->start();
    if (m_context.setRunning) m_context.setRunning(true);
}

void TFramePhoneBench::OnBenchEnd() {
    // A finished current worker is destroyed here; one still running stays in m_bench.
    if (m_bench && m_bench->Finished()) m_bench.reset();
    // The run ends once; a second call finds m_running false.
    if (!m_running) return;
    m_running = false;
    m_cancelButton->hide();
    m_benchButton->setVisible(m_state == TabState::Connected);
    m_description->setStyleSheet(QString("color:%1").arg(kGreyText));
    m_animation->stop();
    m_comparison->setPixmap(Skin("pc_none"));
    if (m_context.setRunning) m_context.setRunning(false);
    // If the phone was lost during the run, the tab returns to the instructions now that the run
    // is over.
    if (!m_connected) SetTabState(TabState::NoPhone);
}

void TFramePhoneBench::OnInformation(const std::string& record) {
    const auto information = ParsePhoneInformation(record);
    // A record that does not parse leaves the overview as it was.
    if (information) RedrawOverview(&*information);
}

void TFramePhoneBench::OnProgress(const std::string& record) {
    // The rows are redrawn only when ApplyProgress reports a change.
    if (m_items.ApplyProgress(record)) RedrawItems();
}

void TFramePhoneBench::OnFinalScore(const std::string& record) {
    const auto scores = ParsePhoneScores(record);
    // An unparsable record counts as a zero total.
    m_total = scores ? PhoneTotal(*scores) : 0;
    // With no positive total, passing through NoPhone clears the rows and the overview and hides
    // the score. Connected then brings the tab back with the idle title.
    if (m_total <= 0) {
        SetTabState(TabState::NoPhone);
        m_title->setText(Text(kIdleTitle));
        SetTabState(TabState::Connected);
    } else {
        m_title->setText(Text("手机综合性能得分为："));
        const std::vector<int> digits = PhoneTotalDigits(m_total);
        // The strip has one cell per digit; four digits, for example, give a 112 by 44 picture
        // with the digits drawn at x = 0, 28, 56 and 84.
        QPixmap strip(static_cast<int>(digits.size()) * kDigitWidth, kDigitHeight);
        strip.fill(Qt::transparent);
        QPainter painter(&strip);
        int x = 0;
        for (const int digit : digits) {
            painter.drawPixmap(x, 0, Skin("digit" + std::to_string(digit)));
            x += kDigitWidth;
        }
        painter.end();
        m_scoreImage->setPixmap(strip);
        m_scoreImage->resize(strip.size());
        // The total is also kept as a property on the label.
        m_scoreImage->setProperty("total", QVariant::fromValue<qlonglong>(m_total));
        m_scoreImage->show();
        m_description->hide();
    }
    // If the phone was lost, the panel falls back to the instructions even after a total was
    // drawn.
    if (!m_connected) SetTabState(TabState::NoPhone);
}

void TFramePhoneBench::RedrawItems() {
    // The list is rebuilt from m_items. Each row keeps the item key in the first column's user
    // data, and a running item's score is bold.
    m_itemList->clear();
    QFont bold = m_itemList->font();
    bold.setBold(true);
    for (const PhoneItem& item : m_items.Items()) {
        auto* row = new QTreeWidgetItem(m_itemList, {Text(item.name), Text(PhoneItemScoreText(item))});
        row->setIcon(0, StateIcon(item.state));
        row->setData(0, Qt::UserRole, QString::fromUtf8(item.key.data(), static_cast<int>(item.key.size())));
        if (item.state == PhoneItemState::Running) row->setFont(1, bold);
    }
}

void TFramePhoneBench::RedrawOverview(const PhoneInformation* information) {
    // Null is passed once the phone is gone; in both cases the rows come from PhoneOverview.
    m_overview->clear();
    for (const PhoneOverviewRow& row : PhoneOverview(information)) {
        new QTreeWidgetItem(m_overview, {Text(row.label), Text(row.value)});
    }
}

}  // namespace tessel
