/*
 * Turns a text into a picture of a machine's screen and shows it in a scrolling window. The text
 * is printed into a fresh Monitor, a Picture is built from that at the current scale, and
 * ScreenView paints the strip Qt asks for. No pixels are cached: the view reads monitor_ and
 * scale_ again at each paint. A change of monitor therefore has to be followed by layOut(), which
 * picks the scale, resizes the view and requests a repaint.
 */
#include "ScreenPreview.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Image row y takes picture row area.top() + y, so an area with top 40 and height 10 reads rows 40
// to 49. Both callers pass an area inside the picture.
QImage pictureImage(const sumpleks::Picture& picture, const QRect& area) {
    QImage image(area.size(), QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const std::uint32_t c : sumpleks::kPicturePalette)
        colours.append(qRgb(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF));
    image.setColorTable(colours);
    for (int y = 0; y < area.height(); ++y) picture.row(area.top() + y, area.left(), area.width(), image.scanLine(y));
    return image;
}

}  // namespace

ScreenPreview::ScreenPreview(QWidget* parent)
    : QWidget(parent, Qt::Window), monitor_(std::make_unique<sumpleks::Monitor>()) {
    const std::u16string_view title = sumpleks::preview::kTitle;
    setWindowTitle(QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())));
    setObjectName(QStringLiteral("ScreenPreview"));
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAlignment(Qt::AlignCenter);
    QPalette black = scroll_->palette();
    black.setColor(QPalette::Window, Qt::black);
    scroll_->setPalette(black);
    scroll_->setBackgroundRole(QPalette::Window);
    scroll_->setAutoFillBackground(true);
    view_ = new ScreenView(*this);
    scroll_->setWidget(view_);
    // Comes after view_ is set, because a viewport resize caught by the filter runs layOut(),
    // which uses view_.
    scroll_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    // The machines, by their Russian names, in the context menu.
    machines_ = new QActionGroup(this);
    for (const sumpleks::MachineInfo& m : sumpleks::machines()) {
        QAction* action =
            machines_->addAction(QString::fromUtf8(m.russian.data(), static_cast<qsizetype>(m.russian.size())));
        action->setCheckable(true);
        action->setChecked(m.id == machine_);
        connect(action, &QAction::triggered, this, [this, id = m.id] { setMachine(id); });
    }
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // The scroll bar is always there, so that rows coming and going never cover
    // the picture's right edge; the window is sized for the 25 rows at two pixels a dot.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const sumpleks::Picture picture(*monitor_, 2);
    resize(picture.width() + scroll_->verticalScrollBar()->sizeHint().width(), picture.height());
    layOut();
}

ScreenPreview::~ScreenPreview() = default;

void ScreenPreview::showText(const QString& text) {
    text_ = text;
    monitor_ = std::make_unique<sumpleks::Monitor>(machine_);
    sumpleks::preview::printText(
        *monitor_,
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
        machine_);
    // Has to precede the scrolling, since the bar's maximum depends on the view's new height.
    layOut();
    // The screen itself, at the bottom, is what the machine shows now.
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

void ScreenPreview::setMachine(sumpleks::Machine machine) {
    machine_ = machine;
    // The enum value doubles as the index, so machines() must list the machines in enum order.
    // setChecked() emits toggled, not triggered, so setMachine() is not entered again.
    machines_->actions().at(static_cast<qsizetype>(machine))->setChecked(true);
    showText(text_);
    // A taller screen (ЮТ-88, Микро-80) gets the room to be seen whole.
    const sumpleks::Monitor blank(machine);
    const int needed = sumpleks::Picture(blank, 2).height();
    // Grows a window that is too short and keeps its width; going back to a smaller screen does
    // not shrink it.
    if (height() < needed) resize(width(), needed);
}

void ScreenPreview::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addActions(machines_->actions());
    menu.exec(event->globalPos());
}

QImage ScreenPreview::picture() const {
    const sumpleks::Picture picture(*monitor_, scale_);
    return pictureImage(picture, QRect(0, 0, picture.width(), picture.height()));
}

bool ScreenPreview::eventFilter(QObject* watched, QEvent* event) {
    // The scale follows the room the picture has, once the viewport has its new size.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) layOut();
    return QWidget::eventFilter(watched, event);
}

void ScreenPreview::layOut() {
    // The scale depends on the viewport's width, not its height. With the vertical bar always
    // shown, the size set below cannot alter that width and start a loop of resizes.
    scale_ = sumpleks::preview::scale(*monitor_, scroll_->viewport()->width());
    const sumpleks::Picture picture(*monitor_, scale_);
    view_->setFixedSize(picture.width(), picture.height());
    view_->update();
}

ScreenView::ScreenView(const ScreenPreview& preview, QWidget* parent) : QWidget(parent), preview_(preview) {
    // Qt will not clear the background, so paintEvent() must cover all of the exposed area; it
    // does because the view is fixed to the picture's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenView::paintEvent(QPaintEvent* event) {
    const sumpleks::Picture picture(preview_.monitor(), preview_.scale());
    const QRect area = event->rect().intersected(QRect(0, 0, picture.width(), picture.height()));
    if (area.isEmpty()) return;
    QPainter painter(this);
    painter.drawImage(area.topLeft(), pictureImage(picture, area));
}
