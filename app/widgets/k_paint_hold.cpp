#include "app/widgets/k_paint_hold.h"

#include <QCoreApplication>
#include <QEvent>

KPaintHold::KPaintHold(QWidget* window, std::function<bool()> pending, QObject* parent)
    : QObject(parent), window_(window), pending_(std::move(pending))
{
    bound_.setSingleShot(true);
    bound_.setInterval(kMaxHoldMs);
    connect(&bound_, &QTimer::timeout, this, [this] {
        spent_ = true;  // the pass is late: the window paints as usual until one has run
        letGo();
    });
    if (window_)
        window_->installEventFilter(this);
}

KPaintHold::~KPaintHold()
{
    if (window_)
        window_->removeEventFilter(this);
}

bool KPaintHold::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest && watched == window_ && (held_ || (!spent_ && pending_()))) {
        if (!held_) {
            held_ = true;
            bound_.start();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void KPaintHold::release()
{
    spent_ = false;
    letGo();
}

void KPaintHold::letGo()
{
    if (!held_)
        return;
    held_ = false;
    bound_.stop();
    // The held area is still marked dirty: a new request paints it.
    if (window_)
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
