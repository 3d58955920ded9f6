/*
 * Shows log lines as children of one bold root item in a headerless, single-column tree without
 * selection or focus. ShowLines rebuilds the tree and stores each web link under a custom data
 * role. The click handler reads that role back to open the link. Pointer moves go through
 * Underline, which keeps the one underlined line in m_underlined.
 */
#include "ui/TLogPanel.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace tessel {
namespace {

constexpr int kLinkRole = Qt::UserRole + 1;

bool IsWebLink(const std::string& link) {
    return link.starts_with("http://") || link.starts_with("https://");
}

}  // namespace

TLogPanel::TLogPanel(std::function<void(const std::string& url)> openUrl, bool withValues, QWidget* parent)
    : QTreeWidget(parent), m_openUrl(std::move(openUrl)), m_withValues(withValues) {
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(false);
    // Tracking delivers move events with no button pressed, so hovering alone underlines a line.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIndentation(8);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const std::string link = item->data(0, kLinkRole).toString().toStdString();
        // The root, and any line without a web link, carries no link data; the resulting empty
        // string is ignored, and an empty m_openUrl is never called.
        if (IsWebLink(link) && m_openUrl) m_openUrl(link);
    });
}

void TLogPanel::ShowLines(const std::vector<LogPanelLine>& lines) {
    // Reset before clear(), which deletes the items; otherwise Underline would later touch the
    // font of a deleted item.
    m_underlined = nullptr;
    clear();
    auto* root = new QTreeWidgetItem(this, {QString::fromUtf8("官方日志")});
    QFont bold = font();
    bold.setBold(true);
    root->setFont(0, bold);
    for (const auto& line : lines) {
        // Label "Fan" with value "on" reads "Fan：on" when values are shown; with an empty value,
        // or without values, it reads only "Fan".
        const QString text =
            !m_withValues || line.value.empty()
                ? QString::fromStdString(line.label)
                : QString::fromStdString(line.label) + QString::fromUtf8("：") + QString::fromStdString(line.value);
        auto* item = new QTreeWidgetItem(root, {text});
        item->setToolTip(0, QString::fromStdString(line.value));
        if (IsWebLink(line.link)) {
            item->setData(0, kLinkRole, QString::fromStdString(line.link));
            item->setForeground(0, QColor(0x00, 0x66, 0xCC));
        }
    }
    expandAll();
}

void TLogPanel::mouseMoveEvent(QMouseEvent* event) {
    QTreeWidget::mouseMoveEvent(event);
    Underline(itemAt(event->position().toPoint()));
}

void TLogPanel::leaveEvent(QEvent* event) {
    QTreeWidget::leaveEvent(event);
    Underline(nullptr);
}

void TLogPanel::Underline(QTreeWidgetItem* item) {
    if (item == m_underlined) return;
    if (m_underlined != nullptr) {
        QFont plain = m_underlined->font(0);
        plain.setUnderline(false);
        m_underlined->setFont(0, plain);
    }
    // The root has no parent, so it is never underlined.
    m_underlined = item != nullptr && item->parent() != nullptr ? item : nullptr;
    if (m_underlined != nullptr) {
        QFont underlined = m_underlined->font(0);
        underlined.setUnderline(true);
        m_underlined->setFont(0, underlined);
    }
    // The pointing hand shows only over a child that holds link data.
    setCursor(m_underlined != nullptr && !m_underlined->data(0, kLinkRole).isNull() ? Qt::PointingHandCursor
                                                                                    : Qt::ArrowCursor);
}

}  // namespace tessel
