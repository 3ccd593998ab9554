// "Экран РК": a window that shows a text as the Радио-86РК will put it on its
// screen, in the machine's own dots: each line printed by the monitor and
// followed by CR LF, as the machine's programs print text; the 25 rows of the
// screen framed, with the rows that scrolled off above them. Light grey dots on
// black, each dot a square of 2 x 2 pixels, or 3 x 3 when the window is wide
// enough, with no smoothing. Esc closes it.
#pragma once

#include <QImage>
#include <QScrollArea>
#include <QWidget>
#include <memory>

#include "screen.h"

class ScreenView;

class ScreenPreview : public QWidget {
    Q_OBJECT

public:
    explicit ScreenPreview(QWidget* parent = nullptr);
    ~ScreenPreview() override;

    // Shows text (the machine's codes as the window holds them) on the screen.
    void showText(const QString& text);
    const sumpleks::Monitor& monitor() const { return *monitor_; }
    int scale() const { return scale_; }
    // The picture as the window draws it: the core's rendering of the monitor.
    QImage picture() const;
    ScreenView* view() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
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
