#pragma once
// The optimizer page ("电脑优化"): a tree of the catalogue's categories and items with their check
// boxes, statuses and Linux settings, the status line, "选择全部" / "取消全选", "刷新" and
// "立即优化". Detection and the pass run on the page's worker thread; the rows are rendered when
// the worker hands its result back, so the GUI thread never waits and never runs a nested loop.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QWidget>

#include "optimizer/OptimizerModel.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessel {

class TFrame_Opti : public QWidget {
    Q_OBJECT
public:
    struct Context {
        /// The catalogue, detection and pass (required); it outlives the page.
        OptimizerModel* model = nullptr;
        /// Asks a question without blocking; `answered` runs later with true for "确定".
        std::function<void(std::string_view question, std::function<void(bool yes)> answered)> ask;
        /// The main window's memory clean-up, run after each pass.
        std::function<void()> optimizeMemory;
        /// Hands the settings that need the superuser to the privileged helper after the user
        /// agreed; runs on the page's worker and answers an empty text or the reason it failed.
        std::function<std::string(const std::vector<OptiPrivilegedWrite>& writes)> applyPrivileged;
    };

    explicit TFrame_Opti(Context context, QWidget* parent = nullptr);
    ~TFrame_Opti() override;

    /// Runs detection when the tree is empty (the main window asks each time the tab is activated).
    void RequestDetection();
    /// "刷新": empties the tree and detects again.
    void RefreshLabelClick();
    void lblSelectAllClick();
    void lblUnSelectAllClick();
    /// "立即优化": asks, then runs the pass.
    void btnOneClickOptiClick();

    /// Detection or a pass is running on the worker.
    bool Running() const { return m_running; }
    /// The status line as plain text.
    QString StatusText() const;
    QTreeWidget* Tree() const { return m_tree; }

signals:
    /// Detection or a pass has finished and its rows are shown.
    void RowsShown();

private:
    void StartWork(std::function<void()> work);
    void ShowRows(const std::vector<OptiRow>& rows);
    void ShowCount(const std::vector<OptiRow>& rows);
    void SetButtonsEnabled(bool enabled);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void SetAllTicked(bool ticked);
    void RunPass();
    void ApplyPrivileged(std::vector<OptiPrivilegedWrite> writes);
    std::vector<OptiRow> Rows() const;

    Context m_context;
    QLabel* m_status = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_optimize = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_selectAll = nullptr;
    QLabel* m_unselectAll = nullptr;
    bool m_running = false;
    bool m_rendering = false;
    // Last: joined first when the page goes, before anything the worker's result would touch.
    std::jthread m_worker;
};

}  // namespace tessel
