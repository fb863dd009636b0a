#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/widgets/k_repaint_clock.h"

// Holds back the repaints of a widget whose value changes far more often than anyone can see,
// such as the progress bar while many small files go out. The value changes at once, and a
// repaint of the window, or a picture of it, shows it as it is; but the widget's own repaint,
// which a progress bar does at once on every visible step, comes at most once per tick of the
// clock, which the window's other paced widgets may share.
class KRepaintPacer : public QObject {
public:
    KRepaintPacer(QWidget* widget, int intervalMs, QObject* parent = nullptr);
    KRepaintPacer(QWidget* widget, KRepaintClock* clock, QObject* parent = nullptr);
    // Runs `apply`, which changes the widget. After a quiet interval the widget repaints as it
    // would; else it is left marked for repainting until the clock's next tick.
    void change(const std::function<void()>& apply);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();

    QPointer<QWidget> widget_;
    std::unique_ptr<KRepaintClock> ownClock_;
    QPointer<KRepaintClock> clock_;
    bool holding_ = false;
};
