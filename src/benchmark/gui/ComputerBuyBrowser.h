#pragma once
// The embedded browser of the buying guide page, behind one seam: the page navigates it and hears
// how each navigation of its top-level document ends; a page's request for a new window comes out
// as an address for the system browser. Tests give the page a browser of their own.
#include <functional>

#include <QString>
#include <QWidget>

namespace tessel {

class ComputerBuyBrowser : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~ComputerBuyBrowser() override = default;

    /// Starts loading `address`; NavigationStarting comes first, then one of the endings.
    virtual void Navigate(const QString& address) = 0;

signals:
    void NavigationStarting(const QString& address);
    /// The navigation failed (no connection, an error status).
    void NavigationFailed();
    /// The top-level document completed: the address that was loaded and the location the
    /// document reports (they differ after a redirect elsewhere).
    void DocumentCompleted(const QString& completedAddress, const QString& location);
    /// The page asked for a new window on `address`.
    void NewWindowRequested(const QString& address);
};

/// Makes a browser as a child of `parent`.
using ComputerBuyBrowserFactory = std::function<ComputerBuyBrowser*(QWidget* parent)>;

/// The embedded browser of this build (Qt WebEngine); empty when the build has none.
ComputerBuyBrowserFactory EmbeddedBrowserFactory();

}  // namespace tessel
