#pragma once
// The disk health window: the disk selector, the overall verdict of the chosen disk with its
// reasons (and "知道了" while it warns), the SMART grid and the link to the forum's guide. The
// table comes through the program's disk health worker; the window withdraws its requests when
// it closes, and an answer that still arrives for it is dropped with its message.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "hardware/SmartAcknowledgements.h"
#include "hardware/SmartHealth.h"
#include "hardware/TSmartInfoHelper.h"
#include "platform/MessageLoop.h"
#include "service/HardwareStores.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tessel {

class TDiskSmartForm : public QDialog {
    Q_OBJECT
public:
    struct Context {
        const HardwareStores* stores = nullptr;
        platform::MessageLoop* loop = nullptr;
        /// The program's disk health worker; null once it has stopped.
        std::function<TSmartInfoHelper*()> helper;
        /// Where acknowledged warnings are kept; null: they are not kept.
        SmartAcknowledgements* acknowledgements = nullptr;
        /// A drive's size in bytes (0 unknown); empty: the disk record's capacity text.
        std::function<std::uint64_t(std::int32_t driveNumber)> driveCapacity;
        /// Opens a web address.
        std::function<void(const std::string& address)> openUrl;
        /// The forum's site, before the guide's path.
        std::string forumSite;
    };

    explicit TDiskSmartForm(Context context, QWidget* parent = nullptr);
    ~TDiskSmartForm() override;

    platform::WindowHandle Handle() const { return m_handle; }
    const std::vector<SmartDisk>& Disks() const { return m_disks; }
    /// The table shown now (empty until an answer came).
    const std::vector<SmartAttribute>& Attributes() const { return m_attributes; }
    const DiskHealth& Health() const { return m_health; }

private:
    std::int64_t WndProc(platform::WindowMessage& message);
    void RequestSelected();
    void ShowTable(const SmartTableResult& result);
    void ShowVerdict();
    void Acknowledge();

    Context m_context;
    platform::WindowHandle m_handle = 0;
    std::vector<SmartDisk> m_disks;
    // The disk the grid shows (the drive of the answer), its table and its verdict.
    int m_shownDisk = -1;
    bool m_answered = false;
    std::vector<SmartAttribute> m_attributes;
    DiskHealth m_health;

    QComboBox* m_selector = nullptr;
    QLabel* m_verdict = nullptr;
    QPushButton* m_acknowledge = nullptr;
    QTableWidget* m_grid = nullptr;
};

}  // namespace tessel
