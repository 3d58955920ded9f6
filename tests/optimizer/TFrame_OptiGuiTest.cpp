/*
 * Drives the optimizer page end to end against a temporary folder that stands in for sysctl files,
 * mountinfo and the registry store. The fixture wires a LinuxOptiSystem and an OptimizerModel to
 * those folders and shows a TFrame_Opti. Its confirmation prompt and memory-cleanup callbacks are
 * recorded instead of acted on. The single test runs detection, then a selective optimisation,
 * then a restore through the journal. It checks row statuses, tree layout, status text and the
 * files and registry values left behind. Detection must fill the tree before optimising, and
 * Finish pumps the event loop until each worker run ends.
 */
#include "optimizer/gui/TFrame_Opti.h"

#include <cstdlib>
#include <map>

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "optimizer/LinuxOptiSystem.h"
#include "platform/RegistryStore.h"
#include "support/QtTestApplication.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// Registry key under the current-user root; the WindowMetrics value below is written under a
// subkey built from it.
constexpr const char* kDesktop = R"(Control Panel\Desktop)";

// Everything is built in the constructor body, after the members. Because dir is declared first,
// store, registry and roots can already use its path.
class OptimizerPageGui : public test::QtApplicationSuite {
protected:
    OptimizerPageGui() {
        // Seeds two sysctl files, ip_default_ttl at 128 and tcp_sack at 0, each ending in a
        // newline as the kernel's own files do.
        for (const auto& [path, value] :
             std::map<std::string, std::string>{{"net/ipv4/ip_default_ttl", "128"}, {"net/ipv4/tcp_sack", "0"}}) {
            // The parent folders are created before writing, since each sysctl path is nested.
            std::filesystem::create_directories((dir.Path() / "sys" / path).parent_path());
            test::WriteFile(dir.Path() / "sys" / path, value + "\n");
        }
        // A single mountinfo line describing an ext4 root filesystem.
        test::WriteFile(dir.Path() / "mountinfo", "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n");
        roots.sysctlRoot = dir.Path() / "sys";
        roots.userManagerDropIns = dir.Path() / "config" / "systemd" / "user.conf.d";
        roots.mountInfo = dir.Path() / "mountinfo";
        roots.desktopSettings = false;  // this machine's desktop settings are never touched
        system = std::make_unique<LinuxOptiSystem>(roots);
        // Two items optimal already, one of them by a value the user set.
        store.WriteDword(platform::RegistryStore::Root::CurrentUser, kDesktop, "ForegroundLockTimeout", 0);
        store.WriteString(platform::RegistryStore::Root::CurrentUser, std::string(kDesktop) + R"(\WindowMetrics)",
                          "MinAnimate", "0");
        // The journal file sits in the store's folder; the restore step at the end reads it to
        // tell the page's own changes from the user's.
        model = std::make_unique<OptimizerModel>(OptiFacts{6, 1, "7", 4096}, registry, *system,
                                                 OptiJournalFile(dir.Path() / "registry" / "Optimizer.journal"));
        TFrame_Opti::Context context;
        context.model = model.get();
        // Each question is recorded and answered at once with the current value of answer.
        // Flipping answer therefore decides the next confirmation.
        context.ask = [this](std::string_view question, std::function<void(bool)> answered) {
            questions.emplace_back(question);
            answered(answer);
        };
        // Only counts calls, so the test can check that one optimise run triggers exactly one
        // cleanup.
        context.optimizeMemory = [this] { ++memoryCleanups; };
        page = std::make_unique<TFrame_Opti>(std::move(context));
        page->resize(780, 440);
        page->show();
    }

    // Searches top-level rows only, by exact match on column 0. It returns the first match, or
    // nullptr when no row has that title.
    QTreeWidgetItem* Row(const std::string& title) {
        const auto found = page->Tree()->findItems(QString::fromStdString(title), Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.front();
    }
    // A missing row yields "(no row)", so a failed lookup shows up as a readable comparison
    // failure rather than a null dereference.
    std::string Status(const std::string& title) {
        QTreeWidgetItem* row = Row(title);
        return row ? row->text(1).toStdString() : "(no row)";
    }
    // Returns PumpUntil's result: true once the page reports it is no longer running.
    bool Finish() {
        return PumpUntil([this] { return !page->Running(); });
    }
    // Writes a screenshot only when TESSEL_SCREENSHOT_DIR is set; otherwise it does nothing.
    void Screenshot(const char* name) {
        if (const char* folder = std::getenv("TESSEL_SCREENSHOT_DIR")) {
            page->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    test::TempDir dir;
    platform::RegistryStore store{dir.Path() / "registry"};
    StoreOptiRegistry registry{store};
    OptiSystemRoots roots;
    std::unique_ptr<LinuxOptiSystem> system;
    std::unique_ptr<OptimizerModel> model;
    std::unique_ptr<TFrame_Opti> page;
    std::vector<std::string> questions;
    bool answer = true;
    int memoryCleanups = 0;
};

// Row titles must match the item text exactly, because Row uses Qt::MatchExactly.
const std::string kForeground = "当应用程序请求用户输入或获得焦点时，立即成为当前最上层的窗体";
const std::string kEndTasks = "自动关闭无反应的程序，避免系统的“死机”隐患";
const std::string kTtl = "优化默认分组报文寿命，减少带宽损耗，提高网络有效带宽";
const std::string kSack = "优化网络快速转发机制，提高上网速度";

TEST_F(OptimizerPageGui, DetectThenOptimiseThenRestoreFromTheJournal) {
    auto* optimize = page->findChild<QPushButton*>("btnOneClickOpti");
    page->RequestDetection();
    // The worker's rows arrive through the loop: until then the page is busy and refuses more.
    EXPECT_TRUE(page->Running());
    EXPECT_FALSE(optimize->isEnabled());
    EXPECT_EQ(page->StatusText().toStdString(), "正在检测您的电脑中可以优化的项目，请稍等...");
    // Refresh and optimise clicks while detection runs are ignored: no question is asked.
    page->RefreshLabelClick();
    page->btnOneClickOptiClick();
    EXPECT_TRUE(questions.empty());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(optimize->isEnabled());

    QTreeWidget* tree = page->Tree();
    // Four group headings are top-level rows as well, so the count is 4 plus one row per model
    // item.
    ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(4 + model->Items().size()));
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "系统稳定与速度优化");
    EXPECT_TRUE(tree->topLevelItem(0)->font(0).bold());
    EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(Status(kForeground), "无需优化");
    EXPECT_EQ(Row(kForeground)->checkState(0), Qt::Checked);
    EXPECT_EQ(Status(kEndTasks), "未优化");
    EXPECT_EQ(Row(kEndTasks)->checkState(0), Qt::Unchecked);
    // Unoptimised status text uses the palette's disabled text colour and is right-aligned.
    EXPECT_EQ(Row(kEndTasks)->foreground(1).color(), page->palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(Row(kEndTasks)->textAlignment(1), static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
    // Column 2 shows the current sysctl setting read from the seeded file.
    EXPECT_EQ(Row(kSack)->text(2).toStdString(), "net.ipv4.tcp_sack = 0");
    EXPECT_EQ(Row(kForeground)->text(2).toStdString(), "仅记录");
    // Two items were made optimal in the constructor, so the open count is the item count minus 2.
    const int open = static_cast<int>(model->Items().size()) - 2;
    EXPECT_EQ(
        page->StatusText().toStdString(),
        "当前您共有 " + std::to_string(open) + " 个可优化项。请选择需要优化的项目，未选择的项目将恢复到系统默认值。");
    // A second activation of the tab does not detect again while the tree is filled.
    page->RequestDetection();
    EXPECT_FALSE(page->Running());
    Screenshot("optimizer-detected");

    page->lblSelectAllClick();
    EXPECT_EQ(Status(kEndTasks), "即将优化此项目");
    EXPECT_EQ(Status(kForeground), "无需优化");
    Row(kTtl)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Status(kTtl), "未优化");
    // Declining the question leaves the page idle and starts no run.
    answer = false;
    page->btnOneClickOptiClick();
    EXPECT_FALSE(page->Running());
    answer = true;
    page->btnOneClickOptiClick();
    EXPECT_EQ(questions.back(), "即将优化您选择的项目，未选择的项目将还原到系统默认值。确定吗？");
    EXPECT_EQ(page->StatusText().toStdString(), "正在对您的电脑进行一键优化，请稍等...");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(memoryCleanups, 1);
    EXPECT_EQ(Status(kEndTasks), "已优化");
    EXPECT_EQ(Status(kForeground), "无需优化");
    EXPECT_EQ(Status(kTtl), "未优化");
    EXPECT_EQ(Row(kSack)->text(2).toStdString(), "net.ipv4.tcp_sack = 1");
    // The TTL row was unticked, so its file keeps the seeded 128.
    EXPECT_EQ(test::ReadFile(roots.sysctlRoot / "net/ipv4/ip_default_ttl"), "128\n");
    // Only the unticked TTL row stays unoptimised, giving the count of 1.
    EXPECT_EQ(page->StatusText().toStdString(),
              "当前您共有 1 个可优化项。请选择需要优化的项目，未选择的项目将恢复到系统默认值。");
    EXPECT_TRUE(model->RebootNeeded());
    Screenshot("optimizer-optimised");

    // Unticking shows what the journal can undo: our own change goes back, the user's value stays.
    page->lblUnSelectAllClick();
    EXPECT_EQ(Status(kEndTasks), "即将还原到系统默认");
    EXPECT_EQ(Status(kForeground), "无需优化");
    Screenshot("optimizer-restore-preview");
    page->btnOneClickOptiClick();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(Status(kEndTasks), "未优化");
    EXPECT_EQ(Status(kForeground), "无需优化");
    // The page's own AutoEndTasks value is removed entirely, while the user's
    // ForegroundLockTimeout keeps its 0.
    EXPECT_FALSE(store.ReadString(platform::RegistryStore::Root::CurrentUser, kDesktop, "AutoEndTasks"));
    EXPECT_EQ(store.ReadDword(platform::RegistryStore::Root::CurrentUser, kDesktop, "ForegroundLockTimeout"), 0u);
    // tcp_sack goes back to its original 0.
    EXPECT_EQ(test::ReadFile(roots.sysctlRoot / "net/ipv4/tcp_sack"), "0\n");
    Screenshot("optimizer-restored");
}

}  // namespace
}  // namespace tessel
