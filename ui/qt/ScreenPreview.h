// "Экран РК": a window that shows a text as a machine of the Радио-86РК family
// will put it on its screen, in the machine's own dots: each line printed by
// its monitor and followed by the line end the machine's programs use; the
// rows of the screen framed, with the rows that left it above them. Light grey
// dots on black, each dot a square of 2 x 2 pixels, or 3 x 3 when the window
// is wide enough, with no smoothing. Its context menu chooses the machine
// (the Радио-86РК when it opens). Esc closes it.
#pragma once

#include <QActionGroup>
#include <QImage>
#include <QScrollArea>
#include <QWidget>
#include <memory>

#include "window/window.h"

class ScreenView;

class ScreenPreview : public QWidget {
    Q_OBJECT

public:
    explicit ScreenPreview(QWidget* parent = nullptr);
    ~ScreenPreview() override;

    // Shows text (the machine's codes as the window holds them) on the screen.
    void showText(const QString& text);
    sumpleks::Machine machine() const { return machine_; }
    // Shows the text again as this machine shows it.
    void setMachine(sumpleks::Machine machine);
    // The menu of machines, as the context menu shows it: one checkable action each, in the family's order.
    const QList<QAction*> machineActions() const { return machines_->actions(); }
    const sumpleks::Monitor& monitor() const { return *monitor_; }
    int scale() const { return scale_; }
    // The picture as the window draws it: the core's rendering of the monitor.
    QImage picture() const;
    ScreenView* view() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layOut();
    sumpleks::Machine machine_ = sumpleks::Machine::Rk86;
    QString text_;
    QActionGroup* machines_;
    std::unique_ptr<sumpleks::Monitor> monitor_;
    QScrollArea* scroll_;
    ScreenView* view_;
    int scale_ = 2;
};

// The picture itself, painted a strip at a time from the core's rendering.
class ScreenView : public QWidget {
    Q_OBJECT

public:
    explicit ScreenView(const ScreenPreview& preview, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ScreenPreview& preview_;
};
