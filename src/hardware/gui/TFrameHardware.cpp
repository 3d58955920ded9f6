#include "hardware/gui/TFrameHardware.h"

#include <map>

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/WindowsColour.h"

namespace tessel {
namespace {

// The value column's colour.
constexpr std::uint32_t kValueColour = 6178622;
constexpr std::string_view kPlaceholder = "正在检测...";

// Opens the vendor's address of a clicked logo.
class LogoClick : public QObject {
public:
    LogoClick(QObject* parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) m_onClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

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
    m_powerTable = TPowerCaculator::FromLibrary(m_context.programFolder);
    m_estimate = std::make_unique<TPowerEstimate>(m_powerTable);
    m_powerPanel = CreatePowerPanel();
    m_powerPanel->hide();
    centre->addWidget(m_powerPanel, 1);

    auto* features = new QHBoxLayout();
    features->addWidget(new QLabel(QString::fromUtf8("功能："), this));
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
    dateRow->addWidget(m_rescan);
    centre->addLayout(dateRow);
    layout->addLayout(centre, 1);

    auto* right = new QVBoxLayout();
    m_machine.picture = new QLabel(this);
    m_machine.picture->setFixedSize(100, 44);
    m_machine.picture->setAlignment(Qt::AlignCenter);
    m_machine.picture->installEventFilter(new LogoClick(m_machine.picture, [this] {
        if (!m_machine.address.empty() && m_context.openUrl) m_context.openUrl(m_machine.address);
    }));
    right->addWidget(m_machine.picture);
    for (std::size_t i = 0; i < m_logos.size(); ++i) {
        LogoWidgets& logo = m_logos[i];
        logo.picture = new QLabel(this);
        logo.picture->setFixedSize(100, 44);
        logo.picture->setAlignment(Qt::AlignCenter);
        logo.caption = new QLabel(this);
        logo.caption->setAlignment(Qt::AlignCenter);
        logo.picture->installEventFilter(new LogoClick(logo.picture, [this, i] {
            if (!m_logos[i].address.empty() && m_context.openUrl) m_context.openUrl(m_logos[i].address);
        }));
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
        const int row = static_cast<int>(i) * 2;
        gauges->addWidget(gauge.caption, row, 0);
        gauges->addWidget(gauge.value, row, 1);
        gauges->addWidget(gauge.failure, row, 2);
        gauges->addWidget(gauge.bar, row + 1, 0, 1, 3);
    }
    right->addLayout(gauges);
    right->addStretch();
    auto* rightPanel = new QWidget(this);
    rightPanel->setLayout(right);
    rightPanel->setFixedWidth(150);
    layout->addWidget(rightPanel);

    connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || !m_detected) return;
        m_current = static_cast<Category>(m_categories->item(row)->data(Qt::UserRole).toInt());
        ShowCurrentCategory();
    });
    connect(m_rows, &QTreeWidget::itemClicked, this, &TFrameHardware::OnItemClicked);
    connect(m_rescan, &QPushButton::clicked, this, &TFrameHardware::RescanRequested);

    m_handle = m_context.loop->CreateWindow([this](platform::WindowMessage& message) { return WndProc(message); });
    ShowPlaceholders();
}

TFrameHardware::~TFrameHardware() {
    m_context.loop->DestroyWindow(m_handle);
}

std::int64_t TFrameHardware::WndProc(platform::WindowMessage& message) {
    if (message.message == kPageRefreshMessage) RefreshStatus();
    return 0;
}

void TFrameHardware::ShowPlaceholders() {
    m_detected = false;
    m_current = Category::Summary;
    {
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
    m_heading->setText(QString::fromUtf8("电脑概览"));
    m_headingTemperature->clear();
    CategoryView placeholders;
    for (const char* label :
         {"电脑型号", "操作系统", "", "处理器", "主板", "内存", "主硬盘", "显卡", "显示器", "光驱", "声卡", "网卡"}) {
        placeholders.rows.push_back({label, *label ? std::string(kPlaceholder) : std::string()});
    }
    ShowRows(placeholders);
    ShowLogos({});
    m_rescan->hide();
    m_dateLine->clear();
    for (auto* feature : m_features) feature->clear();
}

void TFrameHardware::ShowDetectionResults(std::chrono::year_month_day lastDetection) {
    m_lastDetection = lastDetection;
    m_detected = true;
    m_current = Category::Summary;
    {
        const QSignalBlocker blocker(m_categories);
        m_categories->clear();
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
    if (m_detected && m_current == category) ShowCurrentCategory();
}

void TFrameHardware::ShowCurrentCategory() {
    const HardwareStores& stores = *m_context.stores;
    const auto today =
        std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    m_dateLine->setText(QString::fromUtf8("最后一次检测电脑硬件配置情况是在：") +
                        Text(DetectionDateText(m_lastDetection, today)));
    m_rescan->show();
    const auto checks = FeatureChecks(stores);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        m_features[i]->setText(Text(checks[i].text));
        m_features[i]->setEnabled(checks[i].enabled);
    }
    const auto row = m_categories->currentRow();
    m_heading->setText(row >= 0 ? m_categories->item(row)->text() : QString());
    m_rows->headerItem()->setTextAlignment(1, Qt::AlignLeft);
    if (const auto temperature = CategoryTemperature(m_current, *stores.Snapshot())) {
        m_headingTemperature->setText(QString::fromUtf8("当前温度：") + Text(temperature->text));
        m_headingTemperature->setStyleSheet("color: " + FromWindowsColour(temperature->colour).name() + ";");
    } else {
        m_headingTemperature->clear();
    }
    const bool power = m_current == Category::PowerEstimate;
    m_rows->setVisible(!power);
    m_powerPanel->setVisible(power);
    if (power) {
        m_estimate->ShowPowerEstimate(PowerEstimateInputOf(stores));
        ShowPowerEstimate();
        ShowLogos({});
        return;
    }
    // The system's network facts change with the link: they are read when the page shows them.
    LocalHardwareFacts local;
    if (m_current == Category::Network) {
        local = m_context.localFacts ? m_context.localFacts()
                                     : LocalHardwareFacts{platform::ReadMachineNetworkInterfaces()};
    }
    const CategoryView view = RenderCategory(m_current, stores, RenderMode::Page, local);
    ShowRows(view);
    ShowLogos(view);
}

void TFrameHardware::ShowRows(const CategoryView& view) {
    m_rows->clear();
    const QColor valueColour = FromWindowsColour(kValueColour);
    const bool rightAligned = m_current == Category::Health && m_detected;
    for (const CategoryRow& row : view.rows) {
        auto* item = new QTreeWidgetItem(m_rows, QStringList{Text(row.label), Text(row.value)});
        item->setForeground(1, valueColour);
        if (rightAligned) item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setSizeHint(0, QSize(0, row.label.empty() ? 15 : 22));
        if (m_current == Category::Summary && m_detected && !SummarySearchTerms(row.label, row.value).empty()) {
            item->setData(1, Qt::UserRole, true);
            item->setToolTip(1, QString::fromUtf8("点击搜索"));
        }
    }
    m_rows->resizeColumnToContents(0);
    m_rows->setColumnWidth(0, std::max(m_rows->columnWidth(0) + 12, 96));
}

void TFrameHardware::ShowLogos(const CategoryView& view) {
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
    lookup.hasPicture = [this, &pictures](std::string_view key) {
        auto found = pictures.find(key);
        if (found == pictures.end()) found = pictures.emplace(std::string(key), m_vendors.Picture(key)).first;
        return !found->second.empty();
    };
    for (const LogoSlot& slot : PlaceVendorLogos(view.logos, lookup)) {
        LogoWidgets& logo = m_logos[static_cast<std::size_t>(slot.slot - 1)];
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
    const auto snapshot = m_context.stores->Snapshot();
    const SensorStatusView status = BuildSensorStatus(*snapshot);
    for (std::size_t i = 0; i < m_gauges.size(); ++i) {
        if (!status.gauges[i]) continue;
        const Gauge& gauge = *status.gauges[i];
        GaugeWidgets& widgets = m_gauges[i];
        widgets.caption->setText(Text(gauge.caption));
        widgets.bar->setMaximum(gauge.maximum);
        widgets.bar->setValue(gauge.position);
        widgets.bar->setVisible(gauge.visible);
        widgets.value->setText(Text(gauge.label));
        widgets.value->setStyleSheet("color: " + FromWindowsColour(gauge.colour).name() + ";");
        widgets.failure->setVisible(gauge.state == GaugeState::Failed);
        widgets.failure->setToolTip(Text(gauge.failureHint));
    }
    m_statusText = status.statusText;
    if (m_detected) {
        if (const auto temperature = CategoryTemperature(m_current, *snapshot)) {
            m_headingTemperature->setText(QString::fromUtf8("当前温度：") + Text(temperature->text));
            m_headingTemperature->setStyleSheet("color: " + FromWindowsColour(temperature->colour).name() + ";");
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
            m_estimate->SelectVendor(row, index);
            ShowPowerEstimate();
        });
        connect(widgets.models, &QComboBox::currentIndexChanged, this, [this, row](int index) {
            m_estimate->SelectModel(row, index);
            ShowPowerEstimate();
        });
    }
    const int otherRow = static_cast<int>(m_powerRows.size());
    grid->addWidget(new QLabel(Text(kOtherDevicesCaption), panel), otherRow, 0, 1, 3);
    auto* otherWatts = new QLabel(QString::fromUtf8("15瓦"), panel);
    otherWatts->setObjectName("powerOtherWatts");
    grid->addWidget(otherWatts, otherRow, 3);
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
    m_powerTotal->setVisible(m_estimate->Total().has_value());
}

void TFrameHardware::OnItemClicked(QTreeWidgetItem* item, int column) {
    if (column != 1 || !item->data(1, Qt::UserRole).toBool() || !m_context.search) return;
    for (const std::string& term : SummarySearchTerms(item->text(0).toStdString(), item->text(1).toStdString())) {
        m_context.search(term);
    }
}

}  // namespace tessel
