#pragma once
// The log panel of the temperature and power pages: a tree with the bold root "官方日志" and one
// line per entry of the tips data file's page section. An entry with a web link opens it on a
// click; the line under the pointer is underlined.
#include <functional>
#include <string>
#include <vector>

#include <QTreeWidget>

namespace tessel {

struct LogPanelLine {
    std::string label;
    std::string value;
    /// An http or https address opens on a click; anything else is only shown.
    std::string link;
};

class TLogPanel : public QTreeWidget {
    Q_OBJECT
public:
    /// `openUrl` opens a link in the browser. `withValues`: a line reads "label：text"; otherwise
    /// (a narrow panel) only the label, with the text as its tooltip.
    TLogPanel(std::function<void(const std::string& url)> openUrl, bool withValues, QWidget* parent = nullptr);

    /// Replaces the lines: the root "官方日志" and the entries under it, expanded.
    void ShowLines(const std::vector<LogPanelLine>& lines);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Underline(QTreeWidgetItem* item);

    std::function<void(const std::string& url)> m_openUrl;
    bool m_withValues;
    QTreeWidgetItem* m_underlined = nullptr;
};

}  // namespace tessel
