#include "app/widgets/k_repaint_pacer.h"

#include <QCoreApplication>
#include <QEvent>

KRepaintPacer::KRepaintPacer(QWidget* widget, int intervalMs, QObject* parent)
    : QObject(parent), widget_(widget), ownClock_(std::make_unique<KRepaintClock>(intervalMs)), clock_(ownClock_.get())
{}

KRepaintPacer::KRepaintPacer(QWidget* widget, KRepaintClock* clock, QObject* parent)
    : QObject(parent), widget_(widget), clock_(clock)
{}

void KRepaintPacer::change(const std::function<void()>& apply)
{
    if (!widget_ || !clock_ || clock_->showNow()) {
        apply();  // the first change after a quiet spell shows at once
        return;
    }
    // A widget that repaints itself at once marks its area dirty and then asks its window to
    // paint everything dirty now. That request is held back; the area stays marked, and the
    // next repaint of the window, at the latest the tick, paints it.
    QWidget* window = widget_->window();
    window->installEventFilter(this);
    holding_ = true;
    apply();
    holding_ = false;
    window->removeEventFilter(this);
    clock_->atTick(this, [this] { release(); });
}

bool KRepaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (holding_ && event->type() == QEvent::UpdateRequest)
        return true;
    return QObject::eventFilter(watched, event);
}

void KRepaintPacer::release()
{
    if (!widget_)
        return;
    widget_->update();
    // The held area may already count as dirty, so that update() asks for no repaint of its own.
    QCoreApplication::postEvent(widget_->window(), new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
