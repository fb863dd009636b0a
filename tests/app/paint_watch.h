/*
 * Counts the paint events of one widget through an event filter installed at construction and
 * removed at destruction. Each paint raises `paints` and runs the optional callback, and the
 * filter never consumes the event, so the widget still paints as usual.
 */
#pragma once
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

// Counts the paints of one widget and runs `onPaint` at each, to note what the paint showed.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget, std::function<void()> onPaint = {}) : widget_(widget), onPaint_(std::move(onPaint))
    {
        widget->installEventFilter(this);
    }
    ~PaintWatch() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (onPaint_)
                onPaint_();
        }
        return false;
    }

private:
    // QPointer becomes null if the widget is destroyed first, so the destructor then skips
    // removing the filter.
    QPointer<QWidget> widget_;
    std::function<void()> onPaint_;
};
