// What the transfer states see of the window: the SD page's files and folder, the status panels
// and the progress bar.
#include <QFileDialog>
#include <QProgressBar>

#include <algorithm>

#include "app/form3.h"
#include "app/sd_file_controls.h"
#include "app/sd_file_manager_page.h"
#include "app/status_renderer.h"
#include "app/widgets/k_repaint_pacer.h"
#include "app/widgets/k_status_bar.h"
#include "transfer/ansi_code_page.h"

QStringList TForm3::sdFileNames() const { return cxTabSheet4->FileListBox1->entries(); }

int TForm3::ansiCodePage() const { return systemAnsiCodePage(); }

namespace {

// The renderer's place in the window: the status bar's panels and the progress bar, each
// repainted on the window's repaint clock.
class WindowStatusView : public StatusView {
public:
    WindowStatusView(KStatusBar& bar, QProgressBar& progress, KRepaintPacer& pacer)
        : bar_(bar), progress_(progress), pacer_(pacer)
    {}
    void setPanelText(int panel, const QString& text) override
    {
        if (bar_.panelText(panel) != text)
            bar_.setPanelText(panel, text);
    }
    void setPanelToolTip(int panel, const QString& text) override { bar_.setPanelToolTip(panel, text); }
    void setProgressRange(int32_t maximum) override
    {
        // An empty range would show the bar's busy animation instead of an empty bar.
        pacer_.change([&] { progress_.setRange(0, std::max(maximum, 1)); });
    }
    void setProgressPosition(int32_t position) override
    {
        pacer_.change([&] { progress_.setValue(position); });
    }

private:
    KStatusBar& bar_;
    QProgressBar& progress_;
    KRepaintPacer& pacer_;
};

}  // namespace

std::unique_ptr<StatusView> TForm3::windowStatusView()
{
    return std::make_unique<WindowStatusView>(*StatusBar1, *ProgressBar1, *progressPacer_);
}

void TForm3::showTransferProgress(const TransferProgress& progress) { status_->showTransferProgress(progress); }

void TForm3::showTransferMessage(const StatusMessage& message) { status_->showMessage(message); }

void TForm3::showFailedFiles(const QStringList& names) { status_->showFailedFiles(names); }

void TForm3::setFileDialogRunner(std::function<bool(QFileDialog&)> runner) { fileDialogRunner_ = std::move(runner); }
