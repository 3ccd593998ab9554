/*
 * Turns a text into the bytes the machine would print, feeds them to a fresh monitor and paints
 * the resulting dots. Data runs from showText through machineBytes into the monitor; layOut then
 * picks the scale and sizes the view, whose paint events read that monitor and scale back through
 * the preview. Any change of monitor or window width must be followed by layOut, or view size and
 * picture disagree.
 */
#include "ScreenPreview.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "bridge.h"

namespace {

// Renders just the given area, one palette index per byte, so a small repaint does not build the
// whole picture. The area must lie inside the picture; both callers see to that.
QImage pictureImage(const sumpleks::Picture& picture, const QRect& area) {
    QImage image(area.size(), QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const std::uint32_t c : sumpleks::kPicturePalette) colours.append(qRgb(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF));
    image.setColorTable(colours);
    for (int y = 0; y < area.height(); ++y)
        picture.row(area.top() + y, area.left(), area.width(), image.scanLine(y));
    return image;
}

}  // namespace

ScreenPreview::ScreenPreview(QWidget* parent)
    : QWidget(parent, Qt::Window), monitor_(std::make_unique<sumpleks::Monitor>()) {
    setWindowTitle(QStringLiteral("Экран РК"));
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // Sized for the 25 rows at two pixels a dot.
    const sumpleks::Picture picture(*monitor_, 2);
    // Comes before layOut, which chooses the scale from the window's current width.
    resize(picture.width(), picture.height());
    layOut();
}

ScreenPreview::~ScreenPreview() = default;

std::string ScreenPreview::machineBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()) + 64);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    bool lineOpen = false;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c == u'\n' || c == 0x2029) {
            bytes += "\r\n";
            lineOpen = false;
            continue;
        }
        // A surrogate pair is joined into one code point, so a character outside the code page
        // yields one '?' and not two: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
        const int b = sumpleks::toCp1251(c);
        bytes += static_cast<char>(b >= 0 ? b : '?');
        lineOpen = true;
    }
    if (lineOpen) bytes += "\r\n";  // (text that ends with a line break gets no empty line after it)
    return bytes;
}

void ScreenPreview::showText(const QString& text) {
    // A new monitor drops the rows of the text shown before.
    monitor_ = std::make_unique<sumpleks::Monitor>();
    const std::string bytes = machineBytes(text);
    monitor_->print(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    layOut();
    // The screen itself, at the bottom, is what the machine shows now.
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

QImage ScreenPreview::picture() const {
    const sumpleks::Picture picture(*monitor_, scale_);
    return pictureImage(picture, QRect(0, 0, picture.width(), picture.height()));
}

void ScreenPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void ScreenPreview::layOut() {
    // Three pixels a dot when the whole width fits so, two otherwise.
    scale_ = width() >= sumpleks::Picture(*monitor_, 3).width() ? 3 : 2;
    const sumpleks::Picture picture(*monitor_, scale_);
    view_->setFixedSize(picture.width(), picture.height());
    // Needed when new text leaves the size unchanged, since no resize would then cause a repaint.
    view_->update();
}

ScreenView::ScreenView(const ScreenPreview& preview, QWidget* parent) : QWidget(parent), preview_(preview) {
    // Qt will not clear the background, so paintEvent has to fill all it is asked for; the fixed
    // size set by layOut makes the picture cover the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenView::paintEvent(QPaintEvent* event) {
    const sumpleks::Picture picture(preview_.monitor(), preview_.scale());
    const QRect area = event->rect().intersected(QRect(0, 0, picture.width(), picture.height()));
    if (area.isEmpty()) return;
    QPainter painter(this);
    painter.drawImage(area.topLeft(), pictureImage(picture, area));
}
