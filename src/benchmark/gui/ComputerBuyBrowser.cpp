/*
 * Supplies the buying guide page's browser. When the build has Qt WebEngine, it wraps one view and
 * one page; otherwise the factory is empty. Each window the page tries to open gets a throwaway
 * NewWindowCatcher. The catcher reports the first address it is asked to load, then deletes
 * itself. New windows therefore come out as NewWindowRequested and never as real windows.
 */
#include "benchmark/gui/ComputerBuyBrowser.h"

#if TESSEL_HAVE_WEBENGINE
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

namespace tessel {

#if TESSEL_HAVE_WEBENGINE
namespace {

// The page a new window would show: it loads nothing, hands the address it was asked for to its
// owner and goes.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(QWebEngineProfile* profile, std::function<void(const QString&)> caught, QObject* parent)
        : QWebEnginePage(profile, parent), m_caught(std::move(caught)) {}

protected:
    // Returning false loads nothing. The callback is cleared so that a second request arriving
    // before deleteLater runs is not reported again.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (m_caught) m_caught(url.toString());
        m_caught = nullptr;
        deleteLater();
        return false;
    }

private:
    std::function<void(const QString&)> m_caught;
};

class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(std::function<void(const QString&)> newWindow, QObject* parent)
        : QWebEnginePage(parent), m_newWindow(std::move(newWindow)) {}

protected:
    // The catcher is parented to this page, so it goes with the page if it is never navigated.
    QWebEnginePage* createWindow(WebWindowType) override { return new NewWindowCatcher(profile(), m_newWindow, this); }

private:
    std::function<void(const QString&)> m_newWindow;
};

class WebEngineBrowser : public ComputerBuyBrowser {
public:
    explicit WebEngineBrowser(QWidget* parent) : ComputerBuyBrowser(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(this);
        m_view->setObjectName("webComputerBuy");
        // The page is parented to the view and is destroyed with it.
        m_page = new BrowserPage([this](const QString& address) { emit NewWindowRequested(address); }, m_view);
        m_view->setPage(m_page);
        layout->addWidget(m_view);
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // Only endings are reported here; Navigate has already announced the start.
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
            // An answer with an error status is a failed navigation, not a page.
            const bool httpError =
                info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() >= 400;
            if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus || httpError) {
                emit NavigationFailed();
                return;
            }
            // The address asked for comes first and the page's own location second; the two differ
            // after a redirect.
            emit DocumentCompleted(m_requested, m_page->url().toString());
        });
    }

    void Navigate(const QString& address) override {
        m_requested = address;
        emit NavigationStarting(address);
        m_view->load(QUrl(address));
    }

private:
    QWebEngineView* m_view = nullptr;
    BrowserPage* m_page = nullptr;
    QString m_requested;
};

}  // namespace

ComputerBuyBrowserFactory EmbeddedBrowserFactory() {
    return [](QWidget* parent) -> ComputerBuyBrowser* { return new WebEngineBrowser(parent); };
}
#else
ComputerBuyBrowserFactory EmbeddedBrowserFactory() {
    // The empty factory is what the buying guide page takes as a build without a browser.
    return {};
}
#endif

}  // namespace tessel
