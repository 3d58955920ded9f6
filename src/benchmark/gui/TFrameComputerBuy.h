#pragma once
// The buying guide page ("新机推荐"): two tab buttons over one embedded browser each, the
// desktop (or, for the "zur" channel, phone) and notebook product pages of the product web host.
// While a page loads, a line says so with a busy bar; when it fails, the warning picture, the
// failure line and "重新访问". A page's new windows open in the system browser. Without an embedded
// browser in the build the page says so and offers "在浏览器中打开".
#include <array>
#include <functional>
#include <string>

#include <QWidget>

#include "benchmark/ComputerBuy.h"
#include "benchmark/gui/ComputerBuyBrowser.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tessel {

class TFrameComputerBuy : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// "http://host:port" of the product web host.
        std::string siteBase;
        /// The vendor extension, lower-cased ("" when none).
        std::string channelCode;
        /// Opens an http or https address in the system browser.
        std::function<void(const std::string& url)> openUrl;
        /// Empty: the build's embedded browser (EmbeddedBrowserFactory()). A factory that makes
        /// nothing leaves the page without a browser.
        ComputerBuyBrowserFactory browserFactory;
    };

    explicit TFrameComputerBuy(Context context, QWidget* parent = nullptr);

    const ComputerBuyModel& Model() const { return m_model; }
    /// Selects a tab as its button does.
    void SelectTab(ComputerBuyTab tab);

private:
    void Navigate(ComputerBuyTab tab, const std::string& address);
    void OpenInSystemBrowser(const QString& address);
    void ShowState();

    Context m_context;
    ComputerBuyModel m_model;
    std::array<QPushButton*, 2> m_tabs{};
    std::array<ComputerBuyBrowser*, 2> m_browsers{};
    QStackedWidget* m_stack = nullptr;
    QWidget* m_statusRow = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_noBrowser = nullptr;
};

}  // namespace tessel
