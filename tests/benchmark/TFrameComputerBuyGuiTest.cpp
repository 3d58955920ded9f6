// The buying guide page with a browser of the test's own: what the page shows while loading, once
// loaded and after a failure, the retry, and where new windows go.
#include "benchmark/gui/TFrameComputerBuy.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include "support/QtTestApplication.h"

namespace tessel {
namespace {

// Records each requested address in call order and emits NavigationStarting at once, inside
// Navigate. Tests finish or fail a load by emitting the browser's other signals themselves.
class FakeBrowser : public ComputerBuyBrowser {
public:
    using ComputerBuyBrowser::ComputerBuyBrowser;
    void Navigate(const QString& address) override {
        navigations.push_back(address.toStdString());
        emit NavigationStarting(address);
    }
    // A retry appends a second, equal entry rather than replacing the first.
    std::vector<std::string> navigations;
};

class TFrameComputerBuyGui : public test::QtApplicationSuite {
protected:
    // openUrl records into m_opened. The factory either makes a FakeBrowser per call, kept in
    // m_browsers in creation order, or returns nullptr when withBrowser is false, which drives the
    // frame onto its system-browser fallback.
    std::unique_ptr<TFrameComputerBuy> Make(const std::string& channel, bool withBrowser = true) {
        TFrameComputerBuy::Context context;
        context.siteBase = "http://127.0.0.1:18090";
        context.channelCode = channel;
        context.openUrl = [this](const std::string& url) { m_opened.push_back(url); };
        context.browserFactory = [this, withBrowser](QWidget* parent) -> ComputerBuyBrowser* {
            if (!withBrowser) return nullptr;
            auto* browser = new FakeBrowser(parent);
            m_browsers.push_back(browser);
            return browser;
        };
        auto frame = std::make_unique<TFrameComputerBuy>(std::move(context));
        frame->resize(760, 480);
        // isVisible is true only once the widget and its ancestors are shown; without show every
        // visibility expectation below would read false.
        frame->show();
        return frame;
    }
    template <class T>
    static T* Child(QWidget& frame, const char* name) {
        // findChild searches recursively by objectName and yields nullptr when nothing matches, so
        // callers that dereference the result rely on the name existing.
        return frame.findChild<T*>(name);
    }

    std::vector<FakeBrowser*> m_browsers;
    std::vector<std::string> m_opened;
};

TEST_F(TFrameComputerBuyGui, LoadsTheNotebookTabThenShowsItsPage) {
    auto frame = Make("");
    // The frame asks for two browsers: index 0 backs the desktop tab, index 1 the notebook tab.
    // With an empty channel only the notebook one navigates at start, to notebook.php.
    ASSERT_EQ(m_browsers.size(), 2u);
    FakeBrowser& notebook = *m_browsers[1];
    ASSERT_EQ(notebook.navigations, (std::vector<std::string>{"http://127.0.0.1:18090/online/notebook.php"}));
    EXPECT_TRUE(m_browsers[0]->navigations.empty());

    auto* desktopTab = Child<QPushButton>(*frame, "btnDesktop");
    auto* notebookTab = Child<QPushButton>(*frame, "btnNotebook");
    EXPECT_EQ(desktopTab->text(), QString::fromUtf8("台式机"));
    EXPECT_TRUE(notebookTab->isChecked());
    // While the notebook page loads, the other tab stays disabled, so the user cannot switch
    // mid-load.
    EXPECT_FALSE(desktopTab->isEnabled());
    EXPECT_EQ(Child<QLabel>(*frame, "lblStatus")->text(), QString::fromUtf8("正在联网获取最新热机信息"));
    EXPECT_TRUE(Child<QProgressBar>(*frame, "barLoading")->isVisible());
    EXPECT_FALSE(Child<QPushButton>(*frame, "btnRetry")->isVisible());

    // Completion is reported for the very address that was navigated, passed as both arguments.
    emit notebook.DocumentCompleted(QString::fromStdString(notebook.navigations[0]),
                                    QString::fromStdString(notebook.navigations[0]));
    EXPECT_TRUE(desktopTab->isEnabled());
    EXPECT_FALSE(Child<QLabel>(*frame, "lblStatus")->isVisible());
    auto* stack = frame->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->isVisible());
    // The stack shows the FakeBrowser object itself, not a copy or wrapper.
    EXPECT_EQ(stack->currentWidget(), &notebook);
    test::SaveScreenshotIfAsked(*frame, "computer-buy-loaded.png");
}

TEST_F(TFrameComputerBuyGui, AFailureOffersTheRetry) {
    auto frame = Make("");
    FakeBrowser& notebook = *m_browsers[1];
    emit notebook.NavigationFailed();
    EXPECT_EQ(Child<QLabel>(*frame, "lblStatus")->text(), QString::fromUtf8("网络故障，无法从服务器获取热机信息。"));
    EXPECT_TRUE(Child<QLabel>(*frame, "imgWarning")->isVisible());
    EXPECT_FALSE(Child<QProgressBar>(*frame, "barLoading")->isVisible());
    EXPECT_FALSE(frame->findChild<QStackedWidget*>()->isVisible());
    test::SaveScreenshotIfAsked(*frame, "computer-buy-failed.png");

    // The retry repeats the failed navigation to the same address and puts the loading text back.
    Child<QPushButton>(*frame, "btnRetry")->click();
    ASSERT_EQ(notebook.navigations.size(), 2u);
    EXPECT_EQ(notebook.navigations[1], notebook.navigations[0]);
    EXPECT_EQ(Child<QLabel>(*frame, "lblStatus")->text(), QString::fromUtf8("正在联网获取最新热机信息"));
}

TEST_F(TFrameComputerBuyGui, NewWindowsGoToTheSystemBrowserWhenTheyAreWebAddresses) {
    // The channel code "zur" changes both the desktop tab's label and the notebook address
    // (zur_note.html).
    auto frame = Make("zur");
    EXPECT_EQ(Child<QPushButton>(*frame, "btnDesktop")->text(), QString::fromUtf8("手机"));
    EXPECT_EQ(m_browsers[1]->navigations.at(0), "http://127.0.0.1:18090/online/zur_note.html");
    emit m_browsers[1]->NewWindowRequested("https://shop.example/phone/7");
    emit m_browsers[1]->NewWindowRequested("file:///etc/passwd");
    emit m_browsers[1]->NewWindowRequested("tessel:run");
    // Of the three requests only the https one reaches openUrl; the file: and tessel: addresses
    // are dropped.
    EXPECT_EQ(m_opened, (std::vector<std::string>{"https://shop.example/phone/7"}));
}

TEST_F(TFrameComputerBuyGui, WithoutABrowserThePageOffersTheSystemBrowser) {
    auto frame = Make("", false);
    auto* open = Child<QPushButton>(*frame, "btnOpenInBrowser");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    open->click();
    Child<QPushButton>(*frame, "btnDesktop")->click();
    open->click();
    // The open button follows the current tab: notebook.php before the switch, desk.php after
    // clicking the desktop tab.
    EXPECT_EQ(m_opened, (std::vector<std::string>{"http://127.0.0.1:18090/online/notebook.php",
                                                  "http://127.0.0.1:18090/online/desk.php"}));
}

}  // namespace
}  // namespace tessel
