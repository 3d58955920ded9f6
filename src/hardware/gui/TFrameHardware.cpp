/*
 * Builds and drives the hardware page: a category list on the left, the chosen category's rows or
 * the power-estimate panel in the centre, and vendor logos, sensor gauges and advice on the right.
 * Until ShowDetectionResults is called the page shows placeholders with the list disabled;
 * afterwards each category change redraws through ShowCurrentCategory, which renders rows from the
 * shared hardware stores. A message-loop window receives the refresh message that updates the
 * gauges and the heading temperature. Actions that open other windows or save documents go through
 * optional context callbacks, fall back to Qt dialogs where none is given, and bracket modal
 * windows with modal(true) and modal(false).
 */
#include "hardware/gui/TFrameHardware.h"

#include <map>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/TextCodec.h"
#include "hardware/PurchaseList.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"
#include "ui/SaveDocument.h"
#include "ui/WindowsColour.h"

namespace tessel {
namespace {

// The value column's colour.
constexpr std::uint32_t kValueColour = 6178622;
constexpr std::string_view kPlaceholder = "正在检测...";

}  // namespace

TFrameHardware::TFrameHardware(Context context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_vendors(m_context.programFolder) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    m_categories = new QListWidget(this);
    m_categories->setFixedWidth(118);
    layout->addWidget(m_categories);

    auto* centre = new QVBoxLayout();
    auto* headingRow = new QHBoxLayout();
    m_heading = new QLabel(this);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_headingTemperature = new QLabel(this);
    headingRow->addWidget(m_heading);
    headingRow->addStretch();
    headingRow->addWidget(m_headingTemperature);
    centre->addLayout(headingRow);

    m_rows = new QTreeWidget(this);
    m_rows->setColumnCount(2);
    m_rows->setHeaderHidden(true);
    m_rows->setRootIsDecorated(false);
    m_rows->setItemsExpandable(false);
    m_rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_rows->header()->setStretchLastSection(true);
    m_rows->setIndentation(4);
    centre->addWidget(m_rows, 1);
    // The power table and the estimate are made before the panel, because CreatePowerPanel reads
    // each row's caption from the estimate.
    m_powerTable = TPowerCaculator::FromLibrary(m_context.programFolder);
    m_estimate = std::make_unique<TPowerEstimate>(m_powerTable);
    m_powerPanel = CreatePowerPanel();
    m_powerPanel->hide();
    centre->addWidget(m_powerPanel, 1);

    auto* features = new QHBoxLayout();
    features->addWidget(new QLabel(QString::fromUtf8("功能："), this));
    // Feature labels start empty and are filled from FeatureChecks each time a category is shown.
    for (auto& feature : m_features) {
        feature = new QLabel(this);
        features->addWidget(feature);
    }
    features->addStretch();
    centre->addLayout(features);

    auto* dateRow = new QHBoxLayout();
    m_dateLine = new QLabel(this);
    m_rescan = new QPushButton(QString::fromUtf8("重新检测"), this);
    m_rescan->setObjectName("btnRescan");
    dateRow->addWidget(m_dateLine, 1);
    m_share = new QPushButton(QString::fromUtf8("微博分享"), this);
    m_share->setObjectName("btnShare");
    // Hidden until the summary category is shown with a share callback present.
    m_share->hide();
    dateRow->addWidget(m_share);
    dateRow->addWidget(m_rescan);
    centre->addLayout(dateRow);

    // The driver-scan strip: a picture, the scan's line and its link.
    auto* driverRow = new QHBoxLayout();
    m_driverPicture = new QLabel(this);
    m_driverPicture->setObjectName("imgDriverStrip");
    m_driverPicture->setFixedSize(16, 16);
    m_driverText = new QLabel(this);
    m_driverText->setObjectName("lblDriverStrip");
    m_driverText->setTextFormat(Qt::PlainText);
    m_driverLink = new QPushButton(this);
    m_driverLink->setObjectName("btnDriverStrip");
    m_driverLink->setFlat(true);
    m_driverLink->setCursor(Qt::PointingHandCursor);
    m_driverLink->setStyleSheet("QPushButton { color: #1B5FB5; text-decoration: underline; border: none; }");
    driverRow->addWidget(m_driverPicture);
    driverRow->addWidget(m_driverText);
    driverRow->addWidget(m_driverLink);
    driverRow->addStretch(1);
    centre->addLayout(driverRow);
    // The stored strip state is passed along, so the callback can tell which of the strip's link
    // texts was clicked.
    connect(m_driverLink, &QPushButton::clicked, this, [this] {
        if (m_context.driverStripLink) m_context.driverStripLink(m_driverStrip);
    });

    // The documents and the copy, then the tools of other pages.
    auto* actions = new QHBoxLayout();
    m_report = new QPushButton(QString::fromUtf8("生成报告"), this);
    m_report->setObjectName("btnReport");
    m_copy = new QPushButton(QString::fromUtf8("复制信息"), this);
    m_copy->setObjectName("btnCopy");
    m_capture = new QPushButton(QString::fromUtf8("保存截屏"), this);
    m_capture->setObjectName("btnCapture");
    m_diskHealth = new QPushButton(QString::fromUtf8("查看健康状况"), this);
    m_diskHealth->setObjectName("btnDiskHealth");
    // Shown only on the disk category, and only when a SMART worker callback is given.
    m_diskHealth->hide();
    for (QPushButton* button : {m_report, m_copy, m_capture, m_diskHealth}) actions->addWidget(button);
    actions->addStretch();
    const char* tools[] = {"无线共享", "手机评测", "磁盘检测", "手机VS电脑"};
    for (std::size_t i = 0; i < m_tools.size(); ++i) {
        m_tools[i] = new QPushButton(QString::fromUtf8(tools[i]), this);
        // The object names carry the index, btnTool0 to btnTool3.
        m_tools[i]->setObjectName(QString("btnTool%1").arg(i));
        // Their windows belong to pages this build does not have yet.
        m_tools[i]->setEnabled(false);
        m_tools[i]->setToolTip(QString::fromUtf8("本版本尚未提供此功能"));
        actions->addWidget(m_tools[i]);
    }
    // "无线共享": the hotspot window, where this machine can host a hotspot.
    m_tools[0]->setToolTip(QString());
    connect(m_tools[0], &QPushButton::clicked, this, &TFrameHardware::OpenWifi);
    // Its enabled state follows wifiAvailable and is checked again each time a category is shown;
    // without that callback it stays disabled.
    UpdateWifiButton();
    centre->addLayout(actions);
    // Each other tool stays disabled unless its callback is given; an enabled tool sends its usage
    // event before opening.
    if (m_context.openDiskCheck) {
        m_tools[2]->setEnabled(true);
        m_tools[2]->setToolTip(QString());
        connect(m_tools[2], &QPushButton::clicked, this, [this] {
            if (m_context.usagePing) m_context.usagePing("p_enterdisk");
            m_context.openDiskCheck();
        });
    }
    struct PhoneTool {
        std::size_t index;
        const std::function<void()>* open;
        const char* event;
    };
    // Each entry points at a context callback that lives as long as the page, so the lambda below
    // can copy the entry and call through the pointer.
    const PhoneTool phoneTools[] = {{1, &m_context.openPhoneBench, "p_openphone"},
                                    {3, &m_context.openComparison, "p_enterpk"}};
    for (const PhoneTool& tool : phoneTools) {
        if (!*tool.open) continue;
        m_tools[tool.index]->setEnabled(true);
        m_tools[tool.index]->setToolTip(QString());
        connect(m_tools[tool.index], &QPushButton::clicked, this, [this, tool] {
            if (m_context.usagePing) m_context.usagePing(tool.event);
            (*tool.open)();
        });
    }
    connect(m_report, &QPushButton::clicked, this, &TFrameHardware::OpenReportDialog);
    connect(m_copy, &QPushButton::clicked, this, &TFrameHardware::CopyCategory);
    connect(m_diskHealth, &QPushButton::clicked, this, &TFrameHardware::OpenDiskHealth);
    connect(m_share, &QPushButton::clicked, this, [this] {
        if (m_context.share) m_context.share();
    });
    connect(m_capture, &QPushButton::clicked, this, [this] {
        if (m_context.captureMainWindow) m_context.captureMainWindow();
    });
    layout->addLayout(centre, 1);

    auto* right = new QVBoxLayout();
    m_machine.picture = new QLabel(this);
    m_machine.picture->setFixedSize(100, 44);
    m_machine.picture->setAlignment(Qt::AlignCenter);
    // Clicks do nothing until ShowLogos has placed a maker picture and its address.
    OnClick(m_machine.picture, [this] {
        if (!m_machine.address.empty() && m_context.openUrl) m_context.openUrl(m_machine.address);
    });
    right->addWidget(m_machine.picture);
    for (std::size_t i = 0; i < m_logos.size(); ++i) {
        LogoWidgets& logo = m_logos[i];
        logo.picture = new QLabel(this);
        logo.picture->setFixedSize(100, 44);
        logo.picture->setAlignment(Qt::AlignCenter);
        logo.caption = new QLabel(this);
        logo.caption->setAlignment(Qt::AlignCenter);
        // The slot index is captured, so the address is read from the slot at click time, after
        // any later redraw.
        OnClick(logo.picture, [this, i] {
            if (!m_logos[i].address.empty() && m_context.openUrl) m_context.openUrl(m_logos[i].address);
        });
        right->addWidget(logo.picture);
        right->addWidget(logo.caption);
    }
    right->addSpacing(8);
    auto* gauges = new QGridLayout();
    for (std::size_t i = 0; i < m_gauges.size(); ++i) {
        GaugeWidgets& gauge = m_gauges[i];
        gauge.caption = new QLabel(this);
        gauge.bar = new QProgressBar(this);
        gauge.bar->setTextVisible(false);
        gauge.bar->setFixedHeight(8);
        gauge.value = new QLabel(QString::fromUtf8("获取中..."), this);
        gauge.value->setMinimumWidth(72);
        gauge.failure = new QLabel(QString::fromUtf8("⚠"), this);
        gauge.failure->hide();
        // Each gauge takes two grid rows: caption, value and warning sign on the first, the bar
        // across all three columns on the second; gauge 1 uses rows 2 and 3.
        const int row = static_cast<int>(i) * 2;
        gauges->addWidget(gauge.caption, row, 0);
        gauges->addWidget(gauge.value, row, 1);
        gauges->addWidget(gauge.failure, row, 2);
        gauges->addWidget(gauge.bar, row + 1, 0, 1, 3);
    }
    right->addLayout(gauges);
    right->addSpacing(8);
    // Links clicked in the advice panel go to openUrl; the panel stays hidden until ShowAdvice
    // receives lines.
    m_advice = new TLogPanel(
        [this](const std::string& url) {
            if (m_context.openUrl) m_context.openUrl(url);
        },
        false, this);
    m_advice->setObjectName("advicePanel");
    m_advice->hide();
    right->addWidget(m_advice, 1);
    right->addStretch();
    auto* rightPanel = new QWidget(this);
    rightPanel->setLayout(right);
    rightPanel->setFixedWidth(150);
    layout->addWidget(rightPanel);

    connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) {
        // Ignored before detection; the category comes from the item's stored value, not its row,
        // because the shown list may skip categories.
        if (row < 0 || !m_detected) return;
        m_current = static_cast<Category>(m_categories->item(row)->data(Qt::UserRole).toInt());
        ShowCurrentCategory();
    });
    connect(m_rows, &QTreeWidget::itemClicked, this, &TFrameHardware::OnItemClicked);
    connect(m_rescan, &QPushButton::clicked, this, &TFrameHardware::RescanRequested);

    // Created after every widget, so the refresh messages it delivers only ever touch widgets that
    // exist.
    m_handle = m_context.loop->CreateWindow([this](platform::WindowMessage& message) { return WndProc(message); });
    ShowDriverStrip(DriverStripState::Invitation);
    ShowPlaceholders();
}

TFrameHardware::~TFrameHardware() {
    // Destroyed with the page so the loop no longer calls WndProc on a deleted object.
    m_context.loop->DestroyWindow(m_handle);
}

std::int64_t TFrameHardware::WndProc(platform::WindowMessage& message) {
    // Any other message is ignored and answered with 0.
    if (message.message == kPageRefreshMessage) RefreshStatus();
    return 0;
}

void TFrameHardware::ShowPlaceholders() {
    m_detected = false;
    m_current = Category::Summary;
    {
        // Signals are blocked so clearing and refilling the list does not run the row handler.
        const QSignalBlocker blocker(m_categories);
        m_categories->clear();
        for (const CategoryEntry& entry : AllCategories()) {
            auto* item = new QListWidgetItem(Text(entry.caption), m_categories);
            item->setData(Qt::UserRole, static_cast<int>(entry.index));
        }
        m_categories->setCurrentRow(0);
    }
    m_categories->setEnabled(false);
    m_rows->show();
    m_powerPanel->hide();
    m_diskHealth->hide();
    m_heading->setText(QString::fromUtf8("电脑概览"));
    m_headingTemperature->clear();
    CategoryView placeholders;
    // The empty label gives a separator row without a value, which ShowRows draws lower.
    for (const char* label :
         {"电脑型号", "操作系统", "", "处理器", "主板", "内存", "主硬盘", "显卡", "显示器", "光驱", "声卡", "网卡"}) {
        placeholders.rows.push_back({label, *label ? std::string(kPlaceholder) : std::string()});
    }
    ShowRows(placeholders);
    // m_current is Summary here, so this still looks up the computer maker's picture from the
    // stores.
    ShowLogos({});
    m_rescan->hide();
    m_dateLine->clear();
    // Report and copy stay disabled until detection results are shown; ShowCurrentCategory enables
    // them again.
    for (QPushButton* button : {m_report, m_copy}) button->setEnabled(false);
    for (auto* feature : m_features) feature->clear();
}

void TFrameHardware::ShowDetectionResults(std::chrono::year_month_day lastDetection) {
    m_lastDetection = lastDetection;
    m_detected = true;
    m_current = Category::Summary;
    {
        const QSignalBlocker blocker(m_categories);
        m_categories->clear();
        // Only the categories the summary reports are listed, each item carrying its Category
        // value for the row handler.
        for (const CategoryEntry& entry : CategoriesShown(m_context.stores->SummaryParams())) {
            auto* item = new QListWidgetItem(Text(entry.caption), m_categories);
            item->setData(Qt::UserRole, static_cast<int>(entry.index));
        }
        m_categories->setCurrentRow(0);
    }
    m_categories->setEnabled(true);
    ShowCurrentCategory();
}

void TFrameHardware::RedrawCategory(Category category) {
    // A store update for another category, or one before detection, does nothing.
    if (m_detected && m_current == category) ShowCurrentCategory();
}

void TFrameHardware::ShowCurrentCategory() {
    const HardwareStores& stores = *m_context.stores;
    // Today is taken from the system clock, floored to whole days, to word the detection date.
    const auto today =
        std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    m_dateLine->setText(QString::fromUtf8("最后一次检测电脑硬件配置情况是在：") +
                        Text(DetectionDateText(m_lastDetection, today)));
    m_rescan->show();
    UpdateWifiButton();
    const auto checks = FeatureChecks(stores);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        m_features[i]->setText(Text(checks[i].text));
        m_features[i]->setEnabled(checks[i].enabled);
    }
    // The heading repeats the selected list item's caption.
    const auto row = m_categories->currentRow();
    m_heading->setText(row >= 0 ? m_categories->item(row)->text() : QString());
    m_rows->headerItem()->setTextAlignment(1, Qt::AlignLeft);
    // Unlike RefreshStatus, a category without a temperature clears the heading temperature here.
    if (const auto temperature = CategoryTemperature(m_current, *stores.Snapshot())) {
        m_headingTemperature->setText(QString::fromUtf8("当前温度：") + Text(temperature->text));
        SetColour(m_headingTemperature, temperature->colour);
    } else {
        m_headingTemperature->clear();
    }
    const bool power = m_current == Category::PowerEstimate;
    // Runs before the branch below, so the advice panel is updated for the power estimate as well
    // as for row categories.
    ShowAdvice();
    m_diskHealth->setVisible(m_current == Category::Disks && m_context.smartHelper);
    m_share->setVisible(m_current == Category::Summary && m_context.share);
    m_rows->setVisible(!power);
    m_powerPanel->setVisible(power);
    // The copy takes a category's rows; the power estimate has lists instead.
    m_report->setEnabled(true);
    // Restores the label and state that CopyCategory changed after its last copy.
    m_copy->setText(QString::fromUtf8("复制信息"));
    m_copy->setEnabled(!power);
    m_copy->setVisible(!power);
    if (power) {
        // The estimate is given the current store data before the panel reads it back.
        m_estimate->ShowPowerEstimate(PowerEstimateInputOf(stores));
        ShowPowerEstimate();
        // Clears the logo slots; the empty view places no logos.
        ShowLogos({});
        return;
    }
    // The system's network facts change with the link: they are read when the page shows them.
    LocalHardwareFacts local;
    if (m_current == Category::Network) {
        // Other categories render with empty local facts.
        local = LocalFacts();
    }
    const CategoryView view = RenderCategory(m_current, stores, RenderMode::Page, local);
    ShowRows(view);
    ShowLogos(view);
}

void TFrameHardware::ShowAdvice() {
    // Only the power estimate and health categories have advice sections; others just hide the
    // panel.
    const char* section = m_current == Category::PowerEstimate ? "PowerCaculator"
                          : m_current == Category::Health      ? "Health"
                                                               : nullptr;
    m_advice->hide();
    if (section == nullptr || !m_context.loadAdvice) return;
    const Category asked = m_current;
    m_context.loadAdvice(section,
                         [this, asked, advice = QPointer<TLogPanel>(m_advice)](std::vector<LogPanelLine> lines) {
                             // The answer of a category the user has left meanwhile is not shown.
                             if (advice.isNull() || m_current != asked) return;
                             advice->ShowLines(lines);
                             advice->show();
                         });
}

LocalHardwareFacts TFrameHardware::LocalFacts() const {
    // Without a callback, the machine's network interfaces are read directly.
    return m_context.localFacts ? m_context.localFacts() : LocalHardwareFacts{platform::ReadMachineNetworkInterfaces()};
}

void TFrameHardware::CopyCategory() {
    if (!m_detected) return;
    LocalHardwareFacts local;
    if (m_current == Category::Network) {
        local = LocalFacts();
    }
    // Rendered exactly as the page renders it, so the clipboard text matches what is on screen.
    const std::string text = CopyText(RenderCategory(m_current, *m_context.stores, RenderMode::Page, local));
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(Text(text));
    // Selecting every row shows what was copied; the button keeps its new text and stays disabled
    // until a category is shown again.
    m_rows->selectAll();
    m_copy->setText(QString::fromUtf8("已复制到剪贴板"));
    m_copy->setEnabled(false);
}

TDiskSmartForm* TFrameHardware::OpenDiskHealth() {
    TDiskSmartForm::Context context;
    context.stores = m_context.stores;
    context.loop = m_context.loop;
    // driveCapacity is left empty, so the form falls back to each disk record's capacity text.
    context.helper = m_context.smartHelper;
    context.acknowledgements = m_context.smartAcknowledgements;
    context.openUrl = m_context.openUrl;
    context.forumSite = m_context.forumSite;
    auto* form = new TDiskSmartForm(std::move(context), this);
    // modal(false) is tied to the form's finished signal, so it is released however the form is
    // closed.
    if (m_context.modal) {
        m_context.modal(true);
        connect(form, &QDialog::finished, this, [this] { m_context.modal(false); });
    }
    form->open();
    // open() returns at once; the returned form deletes itself when closed.
    return form;
}

void TFrameHardware::UpdateWifiButton() {
    m_tools[0]->setEnabled(m_context.wifiAvailable && m_context.wifiAvailable());
}

void TFrameHardware::OpenWifi() {
    if (!m_context.openWifi) return;
    if (m_context.modal) m_context.modal(true);
    // The hotspot window reports its end through this callback, which releases the modal state and
    // sends the usage event.
    m_context.openWifi([this] {
        if (m_context.modal) m_context.modal(false);
        if (m_context.usagePing) m_context.usagePing("p_wifi");
    });
}

void TFrameHardware::OpenReportDialog() {
    if (!m_detected) return;
    // The report dialog offers the configuration picture only when a callback can make it.
    auto* dialog = new TFrmConfirmReport(static_cast<bool>(m_context.makeConfigurationPicture), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_context.modal) m_context.modal(true);
    connect(dialog, &QDialog::finished, this, [this] {
        if (m_context.modal) m_context.modal(false);
    });
    connect(dialog, &TFrmConfirmReport::Chosen, this, &TFrameHardware::SaveChosenDocument);
    dialog->open();
}

bool TFrameHardware::WriteDetailReport(const std::filesystem::path& file) const {
    const ReportHeaderFacts header = m_context.reportHeader ? m_context.reportHeader() : ReportHeaderFacts{};
    const LocalHardwareFacts local = LocalFacts();
    std::string bytes;
    for (const std::string& line : DetailReportLines(*m_context.stores, header, local)) {
        // Each line is converted to code page 936 on its own and ended with CR LF.
        bytes += Utf8ToCp936(line) + "\r\n";
    }
    return SaveDocument(file, bytes);
}

bool TFrameHardware::WritePurchaseList(const std::filesystem::path& file) const {
    const ReportHeaderFacts header = m_context.reportHeader ? m_context.reportHeader() : ReportHeaderFacts{};
    const auto today =
        std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    const PurchaseFacts facts = PurchaseFactsOf(*m_context.stores, header.programVersion, today);
    // The template is filled in UTF-8 and the whole page is converted once.
    return SaveDocument(file, Utf8ToCp936(FillPurchaseList(PurchaseListTemplate(), facts)));
}

void TFrameHardware::SaveChosenDocument(ReportChoice choice) {
    // The picture choice needs no file and goes straight to its callback.
    if (choice == ReportChoice::ConfigurationPicture) {
        if (m_context.makeConfigurationPicture) m_context.makeConfigurationPicture();
        return;
    }
    const bool detail = choice == ReportChoice::DetailReport;
    const std::string suggested = detail ? "详细报表.txt" : "装机单.htm";
    const std::string title = detail ? "报表" : "生成装机单";
    const std::string filter = detail ? "文本文件(*.txt)" : "网页(*.htm)";
    // The page is held through a QPointer because the callback runs after a file chooser closes,
    // when the page may be gone; an empty path is treated as a cancelled choice.
    auto save = [page = QPointer<TFrameHardware>(this), detail](const std::string& path) {
        if (!page || path.empty()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool written = detail ? page->WriteDetailReport(path) : page->WritePurchaseList(path);
        // The wait cursor is restored before any message box opens.
        QApplication::restoreOverrideCursor();
        if (!written) {
            // The messages use '\r' as line break; Ask turns it into '\n' for its own box.
            page->Ask("无法保存文件：" + path + "\r请检查该文件夹是否可以写入。", {});
            return;
        }
        page->Ask(detail ? "完成！报表已经保存。\r点击确定：立即查看报表。"
                         : "完成！装机单已经保存。\r点击确定：立即查看装机单。",
                  [page, path] {
                      // Confirming opens the saved file, again only while the page exists.
                      if (page && page->m_context.openDocument) page->m_context.openDocument(path);
                  });
    };
    // A given chooser replaces the built-in dialog entirely, including the modal bracketing below.
    if (m_context.chooseSaveFile) {
        m_context.chooseSaveFile(suggested, title, filter, save);
        return;
    }
    if (m_context.modal) m_context.modal(true);
    // Starts on the desktop with the suggested name and default suffix, and passes the chosen path
    // to save.
    QFileDialog* dialog =
        AskWhereToSave(this, QStandardPaths::DesktopLocation, title, suggested, filter, detail ? "txt" : "htm", save);
    connect(dialog, &QDialog::finished, this, [this] {
        if (m_context.modal) m_context.modal(false);
    });
}

void TFrameHardware::Ask(const std::string& question, std::function<void()> yes) {
    if (m_context.ask) {
        m_context.ask(question, std::move(yes));
        return;
    }
    QString text = Text(question);
    text.replace('\r', '\n');
    // With a yes action the box asks OK or Cancel; without one it is a warning with OK only.
    auto* box = new QMessageBox(yes ? QMessageBox::Question : QMessageBox::Warning, QString::fromUtf8("Tessel"), text,
                                yes ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [yes = std::move(yes)](int result) {
        // yes runs only on OK; Cancel, closing the box or a missing action do nothing.
        if (yes && result == QMessageBox::Ok) yes();
    });
    box->open();
}

void TFrameHardware::ShowRows(const CategoryView& view) {
    m_rows->clear();
    const QColor valueColour = FromWindowsColour(kValueColour);
    // Only the detected health category right-aligns its values.
    const bool rightAligned = m_current == Category::Health && m_detected;
    for (const CategoryRow& row : view.rows) {
        auto* item = new QTreeWidgetItem(m_rows, QStringList{Text(row.label), Text(row.value)});
        item->setForeground(1, valueColour);
        if (rightAligned) item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // Rows with an empty label are separators, 15 pixels high against 22 for the others.
        item->setSizeHint(0, QSize(0, row.label.empty() ? 15 : 22));
        // Summary rows with search terms are marked in UserRole; OnItemClicked acts only on marked
        // value cells.
        if (m_current == Category::Summary && m_detected && !SummarySearchTerms(row.label, row.value).empty()) {
            item->setData(1, Qt::UserRole, true);
            item->setToolTip(1, QString::fromUtf8("点击搜索"));
        }
    }
    m_rows->resizeColumnToContents(0);
    // Fits the label column plus 12 pixels, at least 96: a label width of 70 gives 96, one of 120
    // gives 132.
    m_rows->setColumnWidth(0, std::max(m_rows->columnWidth(0) + 12, 96));
}

void TFrameHardware::ShowLogos(const CategoryView& view) {
    // Every slot is reset first, so slots not filled below stay empty and cannot be clicked.
    for (LogoWidgets& logo : m_logos) {
        logo.picture->clear();
        logo.caption->clear();
        logo.picture->setCursor(Qt::ArrowCursor);
        logo.picture->setToolTip({});
        logo.address.clear();
    }
    m_machine.picture->clear();
    m_machine.address.clear();
    m_machine.picture->setCursor(Qt::ArrowCursor);
    // Empty slots give their room to the status gauges below them.
    const auto hideEmpty = qScopeGuard([this] {
        m_machine.picture->setVisible(!m_machine.picture->pixmap().isNull());
        for (LogoWidgets& logo : m_logos) {
            const bool shown = !logo.picture->pixmap().isNull();
            logo.picture->setVisible(shown);
            logo.caption->setVisible(shown);
        }
    });
    // The summary and health categories show only the computer's maker, found from the model text;
    // the view's logos are not used.
    if (m_current == Category::Summary || m_current == Category::Health) {
        // The machine's maker, worked out from the computer model.
        const TSummaryParams& summary = m_context.stores->SummaryParams();
        const std::string key = summary.computerModel.Present() ? m_vendors.KeyOf(summary.computerModel.Text()) : "";
        const auto bytes = key.empty() ? std::vector<std::uint8_t>{} : m_vendors.Picture(key);
        QPixmap picture;
        if (!bytes.empty() && picture.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) {
            m_machine.picture->setPixmap(picture);
            m_machine.address = m_vendors.AddressOf(key);
            m_machine.picture->setToolTip(Text(m_machine.address));
            m_machine.picture->setCursor(Qt::PointingHandCursor);
        }
        return;
    }
    // Each picture is read once: the strip asks whether one exists, then shows what it read.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> pictures;
    VendorLookup lookup = m_vendors.Lookup();
    // Replacing hasPicture makes PlaceVendorLogos's checks fill the cache; a key without a picture
    // stores an empty vector, so it is not read twice either.
    lookup.hasPicture = [this, &pictures](std::string_view key) {
        auto found = pictures.find(key);
        if (found == pictures.end()) found = pictures.emplace(std::string(key), m_vendors.Picture(key)).first;
        return !found->second.empty();
    };
    for (const LogoSlot& slot : PlaceVendorLogos(view.logos, lookup)) {
        // Slot numbers count from 1.
        LogoWidgets& logo = m_logos[static_cast<std::size_t>(slot.slot - 1)];
        // at() throws for a key the check above never saw, so every placed key is expected to have
        // passed through it.
        const auto& bytes = pictures.at(slot.key);
        QPixmap picture;
        // A picture that does not load leaves its slot as it was.
        if (!picture.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) continue;
        logo.picture->setPixmap(picture);
        logo.picture->setToolTip(Text(slot.address));
        logo.picture->setCursor(Qt::PointingHandCursor);
        logo.caption->setText(Text(slot.caption));
        logo.address = slot.address;
    }
}

void TFrameHardware::RefreshStatus() {
    // One snapshot serves both the gauges and the heading temperature.
    const auto snapshot = m_context.stores->Snapshot();
    const SensorStatusView status = BuildSensorStatus(*snapshot);
    for (std::size_t i = 0; i < m_gauges.size(); ++i) {
        // A gauge without status keeps what it showed before.
        if (!status.gauges[i]) continue;
        const Gauge& gauge = *status.gauges[i];
        GaugeWidgets& widgets = m_gauges[i];
        widgets.caption->setText(Text(gauge.caption));
        widgets.bar->setMaximum(gauge.maximum);
        widgets.bar->setValue(gauge.position);
        widgets.bar->setVisible(gauge.visible);
        widgets.value->setText(Text(gauge.label));
        SetColour(widgets.value, gauge.colour);
        widgets.failure->setVisible(gauge.state == GaugeState::Failed);
        widgets.failure->setToolTip(Text(gauge.failureHint));
    }
    m_statusText = status.statusText;
    if (m_detected) {
        // Only a known temperature is written; when none is known the previous text stays.
        if (const auto temperature = CategoryTemperature(m_current, *snapshot)) {
            m_headingTemperature->setText(QString::fromUtf8("当前温度：") + Text(temperature->text));
            SetColour(m_headingTemperature, temperature->colour);
        }
    }
}

QWidget* TFrameHardware::CreatePowerPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName("powerEstimate");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_powerHeadline = new QLabel(panel);
    m_powerHeadline->setObjectName("powerHeadline");
    QFont bold = m_powerHeadline->font();
    bold.setBold(true);
    m_powerHeadline->setFont(bold);
    layout->addWidget(m_powerHeadline);

    auto* grid = new QGridLayout();
    for (std::size_t i = 0; i < m_powerRows.size(); ++i) {
        PowerRowWidgets& widgets = m_powerRows[i];
        // Each panel row stands for the PowerRow of the same index.
        const auto row = static_cast<PowerRow>(i);
        widgets.caption = new QLabel(Text(m_estimate->Chooser(row).caption), panel);
        widgets.vendors = new QComboBox(panel);
        widgets.vendors->setObjectName(QString("powerVendors%1").arg(i));
        widgets.vendors->setMinimumWidth(110);
        widgets.models = new QComboBox(panel);
        widgets.models->setObjectName(QString("powerModels%1").arg(i));
        widgets.models->setMinimumWidth(180);
        widgets.watts = new QLabel(panel);
        widgets.watts->setObjectName(QString("powerWatts%1").arg(i));
        widgets.watts->setMinimumWidth(64);
        const int gridRow = static_cast<int>(i);
        grid->addWidget(widgets.caption, gridRow, 0);
        grid->addWidget(widgets.vendors, gridRow, 1);
        grid->addWidget(widgets.models, gridRow, 2);
        grid->addWidget(widgets.watts, gridRow, 3);
        // Only the user's changes reach the estimate: the lists are refilled with signals blocked.
        connect(widgets.vendors, &QComboBox::currentIndexChanged, this, [this, row](int index) {
            // A change redraws all rows, since ShowPowerEstimate refills both lists of every row
            // from the estimate's choosers.
            m_estimate->SelectVendor(row, index);
            ShowPowerEstimate();
        });
        connect(widgets.models, &QComboBox::currentIndexChanged, this, [this, row](int index) {
            m_estimate->SelectModel(row, index);
            ShowPowerEstimate();
        });
    }
    const int otherRow = static_cast<int>(m_powerRows.size());
    // The other devices' row sits after the chooser rows, with a fixed label of 15 watts.
    grid->addWidget(new QLabel(Text(kOtherDevicesCaption), panel), otherRow, 0, 1, 3);
    auto* otherWatts = new QLabel(QString::fromUtf8("15瓦"), panel);
    otherWatts->setObjectName("powerOtherWatts");
    grid->addWidget(otherWatts, otherRow, 3);
    // The model column takes the spare width.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    m_powerLine = new QLabel(panel);
    m_powerLine->setObjectName("powerLine");
    m_powerTotal = new QLabel(panel);
    m_powerTotal->setObjectName("powerTotal");
    m_powerTotal->setFont(bold);
    auto* totalRow = new QHBoxLayout();
    totalRow->addWidget(m_powerLine);
    totalRow->addWidget(m_powerTotal);
    totalRow->addStretch();
    layout->addLayout(totalRow);
    layout->addStretch();
    return panel;
}

void TFrameHardware::ShowPowerEstimate() {
    for (std::size_t i = 0; i < m_powerRows.size(); ++i) {
        const auto row = static_cast<PowerRow>(i);
        const PowerChooser& chooser = m_estimate->Chooser(row);
        PowerRowWidgets& widgets = m_powerRows[i];
        {
            // Blocked so refilling and selecting does not call SelectVendor or SelectModel back.
            const QSignalBlocker vendorsBlocked(widgets.vendors);
            const QSignalBlocker modelsBlocked(widgets.models);
            widgets.vendors->clear();
            for (const TPowerVendor* vendor : chooser.vendors) widgets.vendors->addItem(Text(vendor->vendorName));
            widgets.vendors->setCurrentIndex(chooser.vendorIndex);
            widgets.models->clear();
            for (const TPowerItem* item : chooser.models) widgets.models->addItem(Text(item->displayName));
            widgets.models->setCurrentIndex(chooser.modelIndex);
        }
        widgets.watts->setText(Text(chooser.label));
        // A desktop's display row is hidden; the other devices' row moves up into its place.
        const bool shown = row != PowerRow::Display || m_estimate->DisplayShown();
        widgets.caption->setVisible(shown);
        widgets.vendors->setVisible(shown);
        widgets.models->setVisible(shown);
        widgets.watts->setVisible(shown);
    }
    m_powerHeadline->setText(Text(m_estimate->Headline()));
    m_powerLine->setText(Text(m_estimate->Line()));
    m_powerTotal->setText(Text(m_estimate->TotalText()));
    // The total is shown only when the estimate has one; the line beside it is always set.
    m_powerTotal->setVisible(m_estimate->Total().has_value());
}

void TFrameHardware::OnItemClicked(QTreeWidgetItem* item, int column) {
    // Only value cells marked by ShowRows, and only with a search callback, start searches.
    if (column != 1 || !item->data(1, Qt::UserRole).toBool() || !m_context.search) return;
    // The terms are worked out again from the shown texts, and each term starts its own search.
    for (const std::string& term : SummarySearchTerms(item->text(0).toStdString(), item->text(1).toStdString())) {
        m_context.search(term);
    }
}

namespace {

// The strip's small pictures: "drv_icon_allok" (a tick), "drv_icon_installable" (an arrow into a
// tray) and "drv_information" (an "i"); nothing while scanning or after a find.
QPixmap DriverStripPicture(DriverStripState state) {
    // Starts transparent; the scanning and found states keep it blank.
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    if (state == DriverStripState::Scanning || state == DriverStripState::Found) return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // All fine, network failure and the invitation each get their own circle colour; the mark on
    // it is drawn in white with a 2-pixel pen.
    const QColor colour = state == DriverStripState::AllFine         ? QColor(0x3C, 0x9A, 0x3C)
                          : state == DriverStripState::NetworkFailed ? QColor(0xE0, 0x8A, 0x1E)
                                                                     : QColor(0x2F, 0x6D, 0xB5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 2));
    if (state == DriverStripState::AllFine) {
        painter.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
    } else if (state == DriverStripState::NetworkFailed) {
        painter.drawLine(QPointF(8, 4), QPointF(8, 10));
        painter.drawPolyline(QPolygonF({QPointF(5, 7.5), QPointF(8, 10.5), QPointF(11, 7.5)}));
    } else {
        painter.drawPoint(QPointF(8, 4.5));
        painter.drawLine(QPointF(8, 7), QPointF(8, 12));
    }
    return picture;
}

}  // namespace

void TFrameHardware::ShowDriverStrip(DriverStripState state, int count) {
    // Kept for the link's click handler, which passes it to driverStripLink.
    m_driverStrip = state;
    QString text;
    QString link;
    switch (state) {
        case DriverStripState::Scanning:
            text = QString::fromUtf8("正在扫描是否存在需要安装驱动的硬件");
            link = QString::fromUtf8("重新扫描");
            break;
        case DriverStripState::Found:
            // count is used only here: 3 reads "发现有 3个 需要安装或升级驱动的硬件".
            text = QString::fromUtf8("发现有") + QString::fromUtf8(" %1个 ").arg(count) +
                   QString::fromUtf8("需要安装或升级驱动的硬件");
            link = QString::fromUtf8("查看详情");
            break;
        case DriverStripState::NetworkFailed:
            text = QString::fromUtf8("因为网络故障无法获取驱动更新信息 ");
            link = QString::fromUtf8("重新扫描");
            break;
        case DriverStripState::AllFine:
            // This state sets no link text, so the link button is hidden below.
            text = QString::fromUtf8("扫描完毕，没有发现需要安装的驱动！");
            break;
        case DriverStripState::Invitation:
            text = QString::fromUtf8("安装驱动程序可以让您的电脑工作正常");
            link = QString::fromUtf8("立即检测");
            break;
    }
    m_driverText->setText(text);
    m_driverLink->setText(link);
    m_driverLink->setVisible(!link.isEmpty());
    m_driverPicture->setPixmap(DriverStripPicture(state));
}

}  // namespace tessel
