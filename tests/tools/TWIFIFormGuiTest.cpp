/*
 * Exercises the hotspot window TWIFIForm on top of a TWiFiHelper loaded from the built Wi-Fi
 * library, which works on a simulated laptop described by a JSON file. Each test copies the
 * fixture into its own temp folder. SetState edits the copy's text and refreshes the helper, so
 * the next window sees the changed machine. Pressing the share button runs a worker, and Click
 * pumps events until the form is no longer busy, so its status is final when it is read. The usage
 * pings the window sends are collected so that tests can check which events it reported.
 */
#include "tools/gui/TWIFIForm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// The hotspot window over the Wi-Fi library's simulated laptop.
class TWIFIFormGui : public test::QtApplicationSuite {
protected:
    void SetUp() override {
        // copy_file fails if the target exists, which is why each test's fresh TempDir is what
        // makes this work.
        std::filesystem::copy_file(test::Fixture("wifi/laptop.json"), m_state);
        m_helper = TWiFiHelper::FromLibrary(TESSEL_PROGRAM_BUILD_DIR, m_state);
        // The helper must hold the machine's state before any window is built, because a new
        // window reads the running hotspot from it, as the second window in
        // StartsAndStopsTheHotspot shows.
        ASSERT_TRUE(m_helper->Refresh());
    }

    TWIFIForm::Context Context() {
        TWIFIForm::Context context;
        // The form gets a pointer it does not own. The helper is a fixture member and so outlives
        // every form a test creates.
        context.helper = m_helper.get();
        context.usagePing = [this](const std::string& event) { m_pings.push_back(event); };
        return context;
    }

    void SetState(const std::string& from, const std::string& to) {
        std::string text = test::ReadFile(m_state);
        // Only the first match in the raw JSON text is replaced, so `from` must be text that
        // occurs in the state file.
        text.replace(text.find(from), from.size(), to);
        test::WriteFile(m_state, text);
        ASSERT_TRUE(m_helper->Refresh());
    }

    static void Click(TWIFIForm& form) {
        form.ShareButton()->click();
        // The share work finishes on a worker. PumpUntil processes events until Busy clears, and
        // the test fails if the worker never ends.
        ASSERT_TRUE(PumpUntil([&] { return !form.Busy(); })) << "the worker did not finish";
    }

    static void Type(QWidget* field, QString text) {
        for (const QChar character : text) {
            // Each character goes in as its own key press with key code 0 and the character as
            // text, so the field's key filter sees it as typed input. setText skips that filter.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(field, &press);
        }
    }

    static void Save(QWidget* widget, const char* name) {
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            widget->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    test::TempDir m_dir;
    // m_dir is declared first, so it already exists when this initialiser runs: members are built
    // in declaration order.
    std::filesystem::path m_state = m_dir / "wifi.json";
    std::unique_ptr<TWiFiHelper> m_helper;
    std::vector<std::string> m_pings;
};

TEST_F(TWIFIFormGui, OpensWithAProposedNameAndKeyAndTheWiredConnection) {
    TWIFIForm form(Context());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("TesselWiFi设置"));
    const QString name = form.NameField()->text();
    ASSERT_TRUE(name.startsWith("tessel-")) << name.toStdString();
    // mid(7) skips "tessel-", and the number must fall below 200, which matches
    // ProposedNetworkName drawing from 0 to 199.
    EXPECT_LT(name.mid(7).toInt(), 200);
    EXPECT_EQ(form.KeyField()->text().size(), 12);
    // The proposed 12-character key is at least 8 long, so the tick shows.
    EXPECT_TRUE(form.KeyTick()->isVisibleTo(&form));
    EXPECT_EQ(form.ShareButton()->text(), QString::fromUtf8("一键共享"));
    // The hidden list offers the wired connection only, and it is the one shared.
    EXPECT_FALSE(form.Connections()->isVisibleTo(&form));
    ASSERT_EQ(form.Connections()->count(), 1);
    EXPECT_EQ(form.Connections()->currentText(), QString::fromUtf8("有线连接 1"));
}

TEST_F(TWIFIFormGui, TheKeyFieldSwallowsWhatIsNotALetterOrDigit) {
    TWIFIForm form(Context());
    form.KeyField()->clear();
    Type(form.KeyField(), QString::fromUtf8("ab!c 1-2_密3"));
    // The filter dropped '!', ' ', '-', '_' and the Chinese character, leaving six characters, too
    // few for the tick. Two more make eight, and the tick appears.
    EXPECT_EQ(form.KeyField()->text(), "abc123");
    EXPECT_FALSE(form.KeyTick()->isVisibleTo(&form));
    Type(form.KeyField(), "45");
    EXPECT_TRUE(form.KeyTick()->isVisibleTo(&form));
}

TEST_F(TWIFIFormGui, AShortKeyStartsNothing) {
    TWIFIForm form(Context());
    form.KeyField()->setText("abc1234");
    form.ShareButton()->click();
    EXPECT_FALSE(form.Busy());
    // The refusal comes before any worker starts: nothing is busy, no ping goes out, and the
    // button stays enabled.
    EXPECT_EQ(form.Status()->text(), QString::fromUtf8("请您设置WiFi密码，密码长度至少为8位"));
    EXPECT_TRUE(form.ShareButton()->isEnabled());
    EXPECT_TRUE(m_pings.empty());
    // A pasted key the field's filter never saw is checked all the same.
    form.KeyField()->setText(QString(64, 'k'));
    form.ShareButton()->click();
    EXPECT_EQ(form.Status()->text(), QString::fromUtf8("WiFi密码只能是8到63位字母、数字或英文符号"));
}

TEST_F(TWIFIFormGui, StartsAndStopsTheHotspot) {
    TWIFIForm form(Context());
    form.NameField()->setText(QString::fromUtf8("tessel-88"));
    // The blanks around the key are trimmed before it reaches the helper.
    form.KeyField()->setText("  abcd1234  ");
    Click(form);
    // "p_wifio" is pinged on a successful start, and "p_wific" on the later stop.
    EXPECT_EQ(m_pings, std::vector<std::string>{"p_wifio"});
    EXPECT_EQ(form.Status()->text(), QString::fromUtf8("WiFi网络已经创建"));
    EXPECT_EQ(form.ShareButton()->text(), QString::fromUtf8("关闭共享"));
    EXPECT_TRUE(form.ShareButton()->isEnabled());
    EXPECT_TRUE(form.CloseButton()->isEnabled());
    ASSERT_TRUE(m_helper->Refresh());
    EXPECT_TRUE(m_helper->IsRunning());
    EXPECT_EQ(m_helper->NetworkName(), "tessel-88");
    EXPECT_EQ(m_helper->NetworkKey(), "abcd1234");  // trimmed
    Save(&form, "wifi_running");

    // Opened again, the window shows the running hotspot with its name and key.
    {
        TWIFIForm again(Context());
        EXPECT_EQ(again.NameField()->text(), "tessel-88");
        EXPECT_EQ(again.KeyField()->text(), "abcd1234");
        EXPECT_EQ(again.ShareButton()->text(), QString::fromUtf8("关闭共享"));
        EXPECT_EQ(again.Status()->text(), QString::fromUtf8("WiFi网络已经创建"));
    }

    Click(form);
    EXPECT_EQ(m_pings, (std::vector<std::string>{"p_wifio", "p_wific"}));
    EXPECT_EQ(form.Status()->text(), QString::fromUtf8("WiFi网络已关闭"));
    EXPECT_EQ(form.ShareButton()->text(), QString::fromUtf8("一键共享"));
    ASSERT_TRUE(m_helper->Refresh());
    EXPECT_FALSE(m_helper->IsRunning());
}

TEST_F(TWIFIFormGui, FailuresSayWhy) {
    // With the radio off, the start fails with the text for kNoHostingRadioCode, and the button
    // goes back to starting a share.
    SetState("\"radioOn\": true", "\"radioOn\": false");
    {
        TWIFIForm form(Context());
        Click(form);
        EXPECT_EQ(form.Status()->text(), QString::fromUtf8("创建失败， 请打开笔记本上的无线开关"));
        EXPECT_EQ(form.ShareButton()->text(), QString::fromUtf8("一键共享"));
        Save(&form, "wifi_radio_off");
    }
    SetState("\"radioOn\": false", "\"radioOn\": true");
    SetState("\"startFails\": false", "\"startFails\": true");
    TWIFIForm form(Context());
    Click(form);
    EXPECT_EQ(form.Status()->text(), QString::fromUtf8("WiFi网络创建失败，请检查网络是否正确连接"));
    EXPECT_TRUE(form.CloseButton()->isEnabled());
}

TEST_F(TWIFIFormGui, WithoutAWiredConnectionThereIsNothingToShare) {
    // The status of the connection entry just before the one whose guid begins "0a9b" goes from 2
    // to 0. The connection filter drops a connection that is not connected, so the list is empty.
    SetState("\"status\": 2, \"media\": 3},\n    {\"guid\": \"0a9b",
             "\"status\": 0, \"media\": 3},\n    {\"guid\": \"0a9b");
    TWIFIForm form(Context());
    EXPECT_EQ(form.Connections()->count(), 0);
    // Without a connection the click is refused at once, with no worker and the no-connection
    // text.
    form.ShareButton()->click();
    EXPECT_FALSE(form.Busy());
    EXPECT_EQ(form.Status()->text(), QString::fromUtf8("当前没有可用的网络连接"));
}

}  // namespace
}  // namespace tessel
