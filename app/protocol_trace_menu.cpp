/*
 * Records the bytes crossing the display link into a bounded ring while "Record protocol trace" is
 * checked, and writes them to a text file on "Save protocol trace…". The constructor hooks a port
 * filter and an open-note callback into the form's comm object; both run on the port's threads and
 * add to the ring only while its atomic switch is on, while the menu actions toggle and save on
 * the UI thread. The ring sits behind a shared pointer, and each callback holds its own copy.
 * Times are milliseconds since recording began.
 */
#include "app/protocol_trace_menu.h"

#include "app/form3.h"
#include "app/left_panel.h"
#include "protocol/frame_trace.h"
#include "protocol/trace_file.h"
#include "serial/net_address.h"
#include "serial/observed_port.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include <atomic>
#include <chrono>

namespace {

// Frames kept: a connect and some minutes of commands, or the last blocks of a transfer; at most a
// few megabytes even while flash blocks of a kilobyte each go by.
constexpr size_t kTraceCapacity = 4096;

// A steady clock is used because only differences from startMs are recorded, and these must not
// jump when the wall clock is changed.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The ring, its switch and its clock, fed by the port's reader and writer threads.
struct ProtocolTraceRing {
    FrameTrace trace{kTraceCapacity};
    std::atomic<bool> on{false};
    // Every entry subtracts this value: recording started at 5000 and a frame at 5250 gives 250.
    std::atomic<int64_t> startMs{0};
};

ProtocolTraceMenu::ProtocolTraceMenu(TForm3& form) : QObject(&form), form_(form), ring_(std::make_shared<ProtocolTraceRing>())
{
    // The observer runs for every frame but returns at once while the switch is off, so nothing is
    // kept between recordings.
    TnrPortFilter observe = ObservingPortFilter([ring = ring_](bool sent, const void* data, size_t size) {
        if (!ring->on.load())
            return;
        ring->trace.record(sent ? TraceDirection::ToDisplay : TraceDirection::FromDisplay,
                           std::span(static_cast<const uint8_t*>(data), size),
                           static_cast<uint64_t>(nowMs() - ring->startMs.load()));
    });
    // Each opening of a Bluetooth link notes once that its line speed is the module's own (the
    // filter runs on the thread that opens, as each opening begins).
    form_.comm().SetPortFilter([ring = ring_, observe, &comm = form_.comm()](nrplatform::PortPtr port) {
        const std::string path = comm.DevicePath();
        if (ring->on.load() && LooksLikeRfcommAddress(path))
            ring->trace.note("Bluetooth link " + path + ": the line speed (" + std::to_string(comm.BaudRate())
                                 + " baud) is the module's own setting; nothing is set on the link",
                             static_cast<uint64_t>(nowMs() - ring->startMs.load()));
        // Every opened port is handed to observe, recording or not, so switching recording on
        // mid-connection still catches that link's frames.
        return observe(std::move(port));
    });

    form_.comm().SetOpenNote([ring = ring_](const std::string& text) {
        if (ring->on.load())
            ring->trace.note(text, static_cast<uint64_t>(nowMs() - ring->startMs.load()));
    });

    // This dereferences the button's menu without a check; the left panel's settings file button
    // must already have one.
    QMenu& menu = *form_.Panel1->SettingsFileButton->menu();
    menu.addSeparator();
    recordAction = menu.addAction(QStringLiteral("Record protocol trace"));
    recordAction->setObjectName(QStringLiteral("RecordProtocolTrace"));
    recordAction->setCheckable(true);
    recordAction->setToolTip(QStringLiteral("Keep the last frames on the line, for support"));
    saveAction = menu.addAction(QStringLiteral("Save protocol trace…"));
    saveAction->setObjectName(QStringLiteral("SaveProtocolTrace"));
    // Saving stays disabled until recording starts, and setRecording keeps the two actions in
    // step.
    saveAction->setEnabled(false);
    // setRecording calls setChecked with the same value, which does not toggle again, and its
    // early return stops any re-entry.
    connect(recordAction, &QAction::toggled, this, [this](bool on) { setRecording(on); });
    connect(saveAction, &QAction::triggered, this, [this] { save(); });
}

void ProtocolTraceMenu::setRecording(bool on)
{
    // The early return makes repeated calls, and the call coming back from setChecked, harmless.
    if (on == recording())
        return;
    if (on) {
        // The ring is cleared and the start time set before the switch goes on, so the first frame
        // recorded is timed from the new start.
        ring_->trace.clear();
        ring_->startMs.store(nowMs());
        ring_->on.store(true);
        form_.showMessage(
            {StatusMessage::Kind::Progress, QStringLiteral("Recording the protocol trace: \"Save protocol trace…\" saves it.")});
    } else {
        // The switch goes off before the ring is cleared so that the port threads stop adding
        // first; unchecking discards the frames, so a trace must be saved before that.
        ring_->on.store(false);
        ring_->trace.clear();
        form_.showMessage({StatusMessage::Kind::Result, QStringLiteral("Protocol trace off.")});
    }
    recordAction->setChecked(on);
    saveAction->setEnabled(on);
}

bool ProtocolTraceMenu::recording() const { return ring_->on.load(); }

void ProtocolTraceMenu::save()
{
    if (!recording())
        return;
    QFileDialog dialog(&form_);
    dialog.setObjectName(QStringLiteral("traceSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setDirectory(QDir::homePath());
    // The suggested name carries the current time to the second, so repeated saves do not propose
    // the same file.
    dialog.selectFile(
        QStringLiteral("korvane-trace-%1.txt").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
    // A cancelled dialog, or one that returns no file, writes nothing and shows no message.
    if (!form_.runFileDialog(dialog) || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // The entries are copied out before writing, and recording continues meanwhile; the frame
    // count in the message is that copy's size.
    const std::vector<TraceEntry> entries = ring_->trace.entries();
    // An empty string from writeTraceFile means success; any other text is shown as the error.
    const QString error = writeTraceFile(path, entries);
    form_.showMessage(error.isEmpty() ? StatusMessage{StatusMessage::Kind::Result,
                                                      QStringLiteral("Protocol trace saved to %1 (%2 frames).")
                                                          .arg(QFileInfo(path).fileName())
                                                          .arg(entries.size())}
                                      : StatusMessage{StatusMessage::Kind::Error, error});
}
