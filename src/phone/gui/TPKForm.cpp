/*
 * Builds a fixed-size borderless dialog and runs a phone-against-computer comparison through a
 * chain of posted calls. ShowStep decides which widgets are visible for each step. A click posts
 * PhonePresent or PhoneAbsent. PhonePresent starts a phone worker, and its answer returns through
 * OnPhonePrepared to PhoneReady, which moves to step 3 and may start the computer benchmark and a
 * phone benchmark run. TryShowResult fills the result panel once m_comparison reports the result
 * due. A 200 ms timer reaps released workers, polls the phone watch, enforces the phone time limit
 * and retries the result. Every worker callback checks the generation it captured against
 * m_generation before touching the form.
 */
#include "phone/gui/TPKForm.h"

#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "phone/TComputerBenchThread.h"
#include "phone/TPhoneInstallAPK.h"
#include "ui/DialogParts.h"
#include "ui/QtText.h"

namespace tessel {
namespace {

// The period of CheckTimers, so a phone timeout or a plugged or pulled phone is noticed up to 200
// ms late.
constexpr std::chrono::milliseconds kCheckInterval{200};
const char* const kDeepText = "#234374";

}  // namespace

// m_comparison takes the context's clock or DefaultClock, the same choice PhonePresent and
// CheckTimers make, so all elapsed times are read from one clock.
TPKForm::TPKForm(Context context, QWidget* parent)
    : QDialog(parent),
      m_context(std::move(context)),
      m_comparison(m_context.clock != nullptr ? *m_context.clock : DefaultClock()) {
    // A phone context without a clock inherits the form's, so the phone side measures time on the
    // same clock.
    if (m_context.phone.clock == nullptr) m_context.phone.clock = m_context.clock;
    setObjectName("TPKForm");
    setWindowTitle(QString::fromUtf8("Who 怕 Who"));
    // Borderless like the program's other pop-ups: its own caption and cross, dragged by its body.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    DragWindowBy(this);
    setFixedSize(600, 400);
    setStyleSheet("QDialog#TPKForm{background:#F4F8FC;border:1px solid #9DB7D6}");

    auto* caption = new QLabel(QString::fromUtf8("Who 怕 Who"), this);
    QFont titleFont = caption->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    caption->setFont(titleFont);
    caption->setStyleSheet(QString("color:%1").arg(kDeepText));
    caption->setGeometry(20, 10, 300, 30);
    auto* close = new QPushButton(QString::fromUtf8("×"), this);
    close->setObjectName("btnSysClose");
    close->setGeometry(560, 8, 30, 26);
    // Rejecting emits finished, which the connection at the end of the constructor turns into
    // StopWorkers.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_description = new QLabel(Text("日新月异的今天，想知道移动设备和电脑在性能上有多大差异吗？"), this);
    m_description->setObjectName("lblDescription");
    m_description->setWordWrap(true);
    m_description->setGeometry(20, 50, 560, 44);
    m_status = new QLabel(Text("友情提示：PK机型暂时只支持安卓"), this);
    m_status->setObjectName("LabelStatus");
    m_status->setGeometry(20, 362, 560, 24);
    m_status->setStyleSheet("color:#7A8696");
    // Stays plain text until ShowStep(1) turns it into a link; the linkActivated handler below can
    // only fire in that state.
    m_status->setTextInteractionFlags(Qt::NoTextInteraction);
    connect(m_status, &QLabel::linkActivated, this, [this] {
        if (m_context.openHelp) m_context.openHelp();
    });

    m_animation = new QLabel(this);
    m_animation->setObjectName("imgAnimation");
    m_animation->setGeometry(240, 130, 120, 120);
    m_animation->setAlignment(Qt::AlignCenter);

    m_pk = new QPushButton(QString::fromUtf8("Who 怕 Who"), this);
    m_pk->setObjectName("BtnPK");
    m_pk->setGeometry(230, 290, 140, 40);
    connect(m_pk, &QPushButton::clicked, this, [this] { StartComparison(false); });
    m_rePk = new QPushButton(QString::fromUtf8("重新评测"), this);
    m_rePk->setObjectName("BtnRePK");
    // Shares its place with m_pk; ShowStep shows m_pk at step 0 and m_rePk at step 4, and only a
    // phone failure or timeout shows m_rePk earlier.
    m_rePk->setGeometry(230, 310, 140, 36);
    connect(m_rePk, &QPushButton::clicked, this, [this] { StartComparison(true); });

    m_resultPanel = new QWidget(this);
    m_resultPanel->setObjectName("pnlResult");
    m_resultPanel->setGeometry(20, 100, 560, 200);
    // Every result label is a child of m_resultPanel, so ShowStep hides or shows them all through
    // the panel.
    auto makeLabel = [this](const char* name, int x, int y, int width) {
        auto* label = new QLabel(m_resultPanel);
        label->setObjectName(name);
        label->setGeometry(x, y, width, 24);
        return label;
    };
    auto* heading = [&] {
        auto* label = new QLabel(Text("CPU"), m_resultPanel);
        label->setFont(titleFont);
        label->setGeometry(0, 10, 100, 24);
        return label;
    }();
    heading->setStyleSheet(QString("color:%1").arg(kDeepText));
    makeLabel("lblPhoneSide", 120, 10, 200)->setText(Text("手机"));
    makeLabel("lblComputerSide", 340, 10, 200)->setText(Text("电脑"));
    m_phoneCpu = makeLabel("lblPhoneCpu", 120, 40, 200);
    m_computerCpu = makeLabel("lblComputerCpu", 340, 40, 200);
    // Text, colour and the "marker" property are set by TryShowResult from the processor
    // comparison.
    m_cpuMarker = makeLabel("imgCpuMarker", 0, 70, 110);
    m_cpuDetail = makeLabel("lblCpuDetail", 120, 70, 420);
    auto* screenHeading = new QLabel(Text("屏幕分辨率"), m_resultPanel);
    screenHeading->setFont(titleFont);
    screenHeading->setStyleSheet(QString("color:%1").arg(kDeepText));
    screenHeading->setGeometry(0, 110, 110, 24);
    m_phoneScreen = makeLabel("lblPhoneScreen", 120, 140, 200);
    m_computerScreen = makeLabel("lblComputerScreen", 340, 140, 200);
    m_screenDetail = makeLabel("lblScreenDetail", 120, 170, 420);

    m_timer = new QTimer(this);
    m_timer->setInterval(kCheckInterval);
    connect(m_timer, &QTimer::timeout, this, [this] { CheckTimers(); });
    // Runs from construction on; before StartComparison, CheckTimers only reaps released workers
    // and returns because m_active is false.
    m_timer->start();
    ShowStep(0);
    // Stops the workers as soon as the dialog closes rather than at destruction; the destructor's
    // second call finds nothing left to reset.
    connect(this, &QDialog::finished, this, [this] { StopWorkers(); });
}

TPKForm::~TPKForm() {
    StopWorkers();
}

// Bumping the generation first makes every answer already posted by a worker drop itself. Then the
// live and released workers are destroyed with their owners, without the Cancel or Stop that
// ReleaseWorkers sends.
void TPKForm::StopWorkers() {
    ++m_generation;
    m_active = false;
    m_phoneSideRuns = false;
    m_computerSide.reset();
    m_phoneSide.reset();
    m_releasedComputerSides.clear();
    m_releasedPhoneSides.clear();
}

// Asks each live worker to end and parks it instead of destroying it, so the form never waits for
// it; CheckTimers drops each once Finished reports true. Both callers bump m_generation first, so
// late answers are ignored.
void TPKForm::ReleaseWorkers() {
    if (m_phoneSide) {
        m_phoneSide->Cancel();
        m_releasedPhoneSides.push_back(std::move(m_phoneSide));
    }
    if (m_computerSide) {
        m_computerSide->Stop();
        m_releasedComputerSides.push_back(std::move(m_computerSide));
    }
}

// Sets m_comparison's step before anything else, so Step() already returns the new value in the
// single shot below and in later handlers. Every widget's visibility is then derived from the step
// alone.
void TPKForm::ShowStep(int step) {
    m_comparison.SetStep(step);
    const PKStepTexts texts = PKStepText(step);
    m_description->setText(Text(texts.description));
    if (step == 1) {
        m_status->setText(
            QString("<a href='help' style='color:#2F6DB5'>%1</a>").arg(Text(texts.status).toHtmlEscaped()));
        m_status->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        m_status->setCursor(Qt::PointingHandCursor);
    } else {
        m_status->setText(Text(texts.status));
        m_status->setTextInteractionFlags(Qt::NoTextInteraction);
        m_status->unsetCursor();
    }
    m_pk->setVisible(step == 0);
    m_rePk->setVisible(step == 4);
    m_resultPanel->setVisible(step == 4);
    m_animation->setVisible(step == 2 || step == 3);
    // The picture is set even on steps where the label is hidden.
    m_animation->setPixmap(QPixmap(step == 3 ? ":/skin/benching3.png" : ":/skin/benching0.png"));
    if (step == 3) {
        // The opening picture of the comparison gives way to the running one after three seconds.
        QTimer::singleShot(3000, this, [this] {
            // Checked when the shot fires: if the form has left step 3 meanwhile, the picture
            // stays. With this as the context object, the shot never fires after the form is gone.
            if (m_comparison.Step() == 3) m_animation->setPixmap(QPixmap(":/skin/benching6.png"));
        });
    }
}

// m_rerun is read later by PhoneReady to force a fresh computer benchmark. The one sample of the
// phone watch becomes m_phoneKnown, the baseline against which CheckTimers detects a change.
void TPKForm::StartComparison(bool rerun) {
    m_active = true;
    m_rerun = rerun;
    if (m_context.usagePing) m_context.usagePing(rerun ? "p_repk" : "p_pk");
    // A missing phonePresent callback counts as no phone.
    const bool present = m_context.phonePresent && m_context.phonePresent();
    m_phoneKnown = present;
    // As a posted message: the click returns before the phone side starts.
    QMetaObject::invokeMethod(
        this, [this, present] { present ? PhonePresent() : PhoneAbsent(); }, Qt::QueuedConnection);
}

// Does nothing before a start. While a phone worker is still preparing, a repeated report only
// redraws step 2 and does not restart the worker or the time limit that m_phoneSince opens.
void TPKForm::PhonePresent() {
    if (!m_active) return;
    ShowStep(2);
    if (m_phoneSideRuns) return;
    m_phoneSideRuns = true;
    m_phoneSince = (m_context.clock != nullptr ? *m_context.clock : DefaultClock()).Now();
    StartPhoneSide(false);
}

void TPKForm::StartPhoneSide(bool bench) {
    // A worker of an earlier phone is set aside, not waited for; its answer carries an old
    // generation and is dropped.
    const unsigned generation = m_generation;
    if (m_phoneSide) m_releasedPhoneSides.push_back(std::move(m_phoneSide));
    m_phoneSide = std::make_unique<TPhoneInstallAPK>(m_context.phone, bench,
                                                     [this, generation](const PhonePreparationResult& result) {
                                                         QMetaObject::invokeMethod(
                                                             this,
                                                             [this, generation, result] {
                                                                 if (generation == m_generation)
                                                                     OnPhonePrepared(result);
                                                             },
                                                             Qt::QueuedConnection);
                                                     });
}

// Bumps the generation so pending phone and computer answers are discarded, then shows the plug-in
// step and lets the workers go.
void TPKForm::PhoneAbsent() {
    if (!m_active) return;
    ++m_generation;
    m_phoneSideRuns = false;
    m_comparison.PhoneAbsent();
    ShowStep(1);
    ReleaseWorkers();
}

// One callback serves both phone runs; step 3 marks the benchmark run, since PhoneReady switches
// to step 3 before starting it.
void TPKForm::OnPhonePrepared(const PhonePreparationResult& result) {
    m_phoneSideRuns = false;
    if (m_comparison.Step() == 3) {
        // The benchmark run of the phone side has ended.
        if (result.ready && result.processorScore > 0) m_phoneScore = result.processorScore;
        if (result.screenWidth > 0) {
            m_phoneWidth = result.screenWidth;
            m_phoneHeight = result.screenHeight;
        }
        m_comparison.SetPhoneDone();
        TryShowResult();
        return;
    }
    // The form stays at step 2 with the rerun button. m_phoneSideRuns is already false, so
    // CheckTimers does not also report a timeout.
    if (!result.ready) {
        m_status->setText(Text("手机连接失败，请确认已打开【USB调试】模式后重新评测"));
        m_rePk->show();
        return;
    }
    m_phoneScore = result.processorScore;
    m_phoneWidth = result.screenWidth;
    m_phoneHeight = result.screenHeight;
    PhoneReady();
}

void TPKForm::PhoneReady() {
    // True only when preparation delivered a positive processor score.
    const bool phoneKnown = m_phoneScore > 0;
    // A rerun measures both sides anew. Otherwise a stored computer score skips the computer
    // benchmark, and a known phone score skips the phone one. For example, a first run with a
    // stored 1500 and a phone score of 0 skips the computer bench and runs the phone bench.
    if (m_rerun) {
        m_comparison.PhoneReady(false, false);
        StartComputerBench();
    } else {
        m_computerScore = m_context.storedComputerScore ? m_context.storedComputerScore() : 0;
        m_comparison.PhoneReady(phoneKnown, m_computerScore > 0);
        if (m_computerScore <= 0) StartComputerBench();
    }
    // Worker answers arrive as posted calls, so they find step 3 already set; only the
    // missing-library path marks the computer done synchronously.
    ShowStep(3);
    if (m_rerun || !phoneKnown) {
        m_phoneSideRuns = true;
        StartPhoneSide(true);
    }
}

void TPKForm::StartComputerBench() {
    // A missing openNBench callback is treated like a missing library.
    std::unique_ptr<NBenchLibrary> library = m_context.openNBench ? m_context.openNBench() : nullptr;
    if (!library) {
        // Without the library the stored score stands (0 leaves the sentence empty).
        m_computerScore = m_context.storedComputerScore ? m_context.storedComputerScore() : 0;
        m_comparison.SetComputerDone();
        return;
    }
    const unsigned generation = m_generation;
    // A computer worker already running from an earlier start is stopped and parked rather than
    // destroyed here.
    if (m_computerSide) {
        m_computerSide->Stop();
        m_releasedComputerSides.push_back(std::move(m_computerSide));
    }
    m_computerSide = std::make_unique<TComputerBenchThread>(
        std::move(library), m_context.threadCount, [this, generation](long long score) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, score] {
                    if (generation != m_generation) return;
                    m_computerScore = score;
                    // Only a positive score is stored, so a failed run never overwrites the kept
                    // score.
                    if (score > 0 && m_context.storeComputerScore)
                        m_context.storeComputerScore(static_cast<int>(score));
                    m_comparison.SetComputerDone();
                    TryShowResult();
                },
                Qt::QueuedConnection);
        });
}

// Reaping runs even when inactive, so parked workers are released as soon as they finish whatever
// the form's state.
void TPKForm::CheckTimers() {
    std::erase_if(m_releasedPhoneSides, [](const auto& worker) { return worker->Finished(); });
    std::erase_if(m_releasedComputerSides, [](const auto& worker) { return worker->Finished(); });
    if (!m_active) return;
    // The phone watch: a phone plugged in or pulled out while the comparison is on.
    const bool known = m_context.phonePresent && m_context.phonePresent();
    if (known != m_phoneKnown) {
        m_phoneKnown = known;
        // A plugged or pulled phone during the comparison takes the same path as the click's
        // posted call.
        known ? PhonePresent() : PhoneAbsent();
    }
    if (m_comparison.Step() == 2 && m_phoneSideRuns) {
        Clock& clock = m_context.clock != nullptr ? *m_context.clock : DefaultClock();
        // For example, with the default 5-minute limit, a phone side that started preparing 5
        // minutes ago at step 2 is given up on this tick.
        if (clock.Now() - m_phoneSince >= m_context.phoneLimit) {
            // The phone side never answered: the form says so rather than waiting for ever.
            ++m_generation;
            m_phoneSideRuns = false;
            ReleaseWorkers();
            m_status->setText(Text("手机连接超时，请确认已打开【USB调试】模式后重新评测"));
            m_rePk->show();
        }
    }
    // Polled so that a result which becomes due only through time passing is shown within one
    // tick.
    if (m_comparison.Step() == 3) TryShowResult();
}

void TPKForm::TryShowResult() {
    // Leaving step 3 through ShowStep(4) makes every later call return here, so the panel is
    // filled once per run.
    if (m_comparison.Step() != 3 || !m_comparison.ResultDue()) return;
    // A phone score still at -1 is shown as 0.
    m_phoneCpu->setText(Text(std::to_string(std::max<std::int64_t>(m_phoneScore, 0)) + "分"));
    m_computerCpu->setText(Text(std::to_string(m_computerScore) + "分"));
    m_phoneScreen->setText(Text(std::to_string(m_phoneWidth) + "x" + std::to_string(m_phoneHeight)));
    m_computerScreen->setText(
        Text(std::to_string(m_context.screenWidth) + "x" + std::to_string(m_context.screenHeight)));
    const ProcessorComparison cpu = CompareProcessors(m_phoneScore, m_computerScore);
    m_cpuDetail->setText(Text(cpu.text));
    // When neither behind nor ahead, the marker text is empty but the orange style is still set.
    m_cpuMarker->setText(cpu.behind ? Text("▼ 落后") : cpu.ahead ? Text("▲ 领先") : QString());
    m_cpuMarker->setStyleSheet(cpu.ahead ? "color:#3CA55C" : "color:#E08A10");
    m_cpuMarker->setProperty("marker", cpu.behind ? "behind" : cpu.ahead ? "ahead" : "");
    m_screenDetail->setText(
        Text(CompareScreenAreas(m_phoneWidth, m_phoneHeight, m_context.screenWidth, m_context.screenHeight)));
    // Cleared so the next plain start uses the stored computer score again.
    m_rerun = false;
    ShowStep(4);
}

}  // namespace tessel
