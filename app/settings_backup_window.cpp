/*
 * Backs up, compares or restores the display's settings through a JSON file. Each action first
 * checks with ready() that the protocol loop is free and connected, then asks for a file with
 * chooseFile and hands the path to job_. The job reports back through settingsProgress,
 * settingsComparison and settingsFinished, which end in the form's message panel or in the
 * comparison presenter. TForm3's part wires the three actions to buttons on the Config page and to
 * a menu from the left panel, each run through guarded. path_ keeps the last chosen file, so the
 * next dialog opens in its folder.
 */
#include "app/settings_backup_window.h"
#include "app/settings_comparison_dialog.h"

#include "app/form3.h"
#include "app/config_page.h"
#include "app/left_panel.h"
#include "app/page_helpers.h"
#include "protocol/protocol_loop.h"
#include "protocol/connect_failure.h"
#include "protocol/size_reply.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kBackUpCaption = QStringLiteral("Back up settings…");
const QString kCompareCaption = QStringLiteral("Compare with file…");
const QString kRestoreCaption = QStringLiteral("Restore settings…");

}  // namespace

// job_ gets the form's loop, this window as its listener, and the pages and memory; presenter_
// starts as a window-modal comparison over the form.
SettingsBackupWindow::SettingsBackupWindow(TForm3& form, SettingsPages& pages, SettingsMemory& memory)
    : form_(form), job_(form.loop(), *this, &pages, &memory), presenter_(windowModalComparison(&form))
{}

// Every text from this window goes out as a Result-kind status message.
void SettingsBackupWindow::message(const QString& text) { form_.showMessage({StatusMessage::Kind::Result, text}); }

bool SettingsBackupWindow::ready()
{
    // While another job runs, the refusal names that job, so the user knows what Stop would end.
    if (!form_.loop().mayStart()) {
        message(form_.loop().job().description() + QStringLiteral(": Stop ends it"));
        return false;
    }
    // A settings run starts at once and needs the display: unlike a command, it is not stored
    // for a later "Connect".
    if (form_.loop().runDepth() == 0 || !form_.loop().connected()) {
        message(notConnectedText());
        return false;
    }
    return true;
}

// With save set, any name may be given and a dated default name is offered; otherwise an existing
// file must be picked. Returns nullopt when the dialog is cancelled or yields no file, and only a
// chosen file updates path_.
std::optional<QString> SettingsBackupWindow::chooseFile(bool save)
{
    QFileDialog dialog(&form_);
    dialog.setObjectName(save ? QStringLiteral("settingsSaveDialog") : QStringLiteral("settingsOpenDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Settings files (*.json)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("json"));
    // With no earlier file the dialog opens in the home folder, otherwise in the folder of the
    // last file chosen.
    dialog.setDirectory(path_.isEmpty() ? QDir::homePath() : QFileInfo(path_).absolutePath());
    if (save)
        dialog.selectFile(QStringLiteral("korvane-settings-%1.json").arg(QDate::currentDate().toString(Qt::ISODate)));
    // runFileDialog returns false when no runner is set, which is treated the same as a cancel.
    if (!form_.runFileDialog(dialog) || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    path_ = dialog.selectedFiles().first();
    return path_;
}

void SettingsBackupWindow::backUp()
{
    if (!ready())
        return;
    // ready() is asked before the dialog, so a refused run never opens one.
    if (const std::optional<QString> path = chooseFile(true))
        job_.backUp(*path);
}

void SettingsBackupWindow::compare()
{
    if (!ready())
        return;
    if (const std::optional<QString> path = chooseFile(false))
        job_.compare(*path);
}

void SettingsBackupWindow::restore()
{
    if (!ready())
        return;
    if (const std::optional<QString> path = chooseFile(false))
        job_.restore(*path);
}

SettingsOrigin SettingsBackupWindow::settingsOrigin() const
{
    SettingsOrigin origin;
    origin.port = QString::fromStdString(form_.comm().ComName());
    // Storage sizes are filled only once a size reply has been received: disk entries 0 to 3 and
    // the SD size in megabytes.
    if (const std::optional<SizeReply>& s = form_.lastSizes())
        origin.storage = StorageSizes{{s->disks[0], s->disks[1], s->disks[2], s->disks[3]}, s->sdMegabytes()};
    return origin;
}

void SettingsBackupWindow::settingsProgress(const QString& text) { message(text); }

void SettingsBackupWindow::settingsComparison(const SettingsComparison& comparison,
                                              std::function<void(SettingsComparisonAnswer)> onRestore)
{
    // With no presenter the comparison is dropped, and onRestore is never called.
    if (presenter_)
        presenter_(comparison, std::move(onRestore));
}

void SettingsBackupWindow::settingsFinished(const SettingsJobEnd& end) { message(end.message); }

// ---------------------------------------------------------------- the window's controls

bool TForm3::runFileDialog(QFileDialog& dialog) { return fileDialogRunner_ && fileDialogRunner_(dialog); }

// settingsBackup_ is created in buildSettingsBackupControls, so that must have run before a
// presenter is set.
void TForm3::setComparisonPresenter(ComparisonPresenter presenter)
{
    settingsBackup_->setComparisonPresenter(std::move(presenter));
}

void TForm3::buildSettingsBackupControls()
{
    // The form passes itself twice, once as the TForm3 and once as the SettingsPages.
    settingsBackup_ = std::make_unique<SettingsBackupWindow>(*this, *this, settingsMemory_);
    // hook connects a click to one of the window's actions through a pointer to member, inside
    // guarded, so every button and menu entry runs under the same guard.
    const auto hook = [this](QAbstractButton* b, void (SettingsBackupWindow::*what)()) {
        connect(b, &QAbstractButton::clicked, this,
                [this, what] { guarded([this, what] { (settingsBackup_.get()->*what)(); }); });
    };

    // On the "Config" page, below the record's groups and "Erase Config".
    TabSheet1->addSettingsFileRow(&settingsBackup_->sequence());
    hook(TabSheet1->BackupSettingsButton, &SettingsBackupWindow::backUp);
    hook(TabSheet1->CompareSettingsButton, &SettingsBackupWindow::compare);
    hook(TabSheet1->RestoreSettingsButton, &SettingsBackupWindow::restore);

    // From every page: a menu button under "Exit".
    QToolButton* menuButton = Panel1->addSettingsFileButton();
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("SettingsFileMenu"));
    // Each menu entry pairs a pointer to a file-scope caption with the action it runs.
    const struct {
        const QString* caption;
        void (SettingsBackupWindow::*what)();
    } items[] = {{&kBackUpCaption, &SettingsBackupWindow::backUp},
                 {&kCompareCaption, &SettingsBackupWindow::compare},
                 {&kRestoreCaption, &SettingsBackupWindow::restore}};
    for (const auto& item : items) {
        QAction* a = menu->addAction(*item.caption);
        form::markStarts(a);
        // The member pointer is copied out so the lambda captures it by value, not the loop
        // variable.
        const auto what = item.what;
        connect(a, &QAction::triggered, this, [this, what] { guarded([this, what] { (settingsBackup_.get()->*what)(); }); });
    }
    menuButton->setMenu(menu);
}
