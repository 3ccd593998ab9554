#include "TMemo.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// Longer than any word, URL or identifier; short enough to lay out at once.
constexpr qsizetype kLongRun = 4000;

// Whether the paragraph has more than kLongRun characters in a row with no
// space to break the line at (no-break spaces do not count).
bool hasLongRun(QStringView text) {
    if (text.size() <= kLongRun) return false;
    qsizetype run = 0;
    for (const QChar c : text) {
        const bool breaks = c.isSpace() && c != QChar::Nbsp && c != QChar(0x2007) && c != QChar(0x202F);
        run = breaks ? 0 : run + 1;
        if (run > kLongRun) return true;
    }
    return false;
}

// How a paragraph wraps when the area asks for mode: a paragraph with a long
// run wraps anywhere rather than at word boundaries.
QTextOption::WrapMode wrapModeFor(QStringView paragraph, QTextOption::WrapMode mode) {
    return mode == QTextOption::WrapAtWordBoundaryOrAnywhere && hasLongRun(paragraph) ? QTextOption::WrapAnywhere
                                                                                      : mode;
}

// The area's document layout. Qt lays out every paragraph with the document's
// one text option; this layout switches that option to the paragraph's own wrap
// mode (wrapModeFor) for as long as Qt lays out a paragraph with a long run.
// Qt lays a paragraph out from two places only: when its bounding rectangle is
// asked for and it has no lines yet, and at once after an edit inside it.
class ParagraphWrapLayout final : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock& block) const override {
        if (!block.isValid() || block.layout()->lineCount() > 0)
            return QPlainTextDocumentLayout::blockBoundingRect(block);
        const OwnWrapMode own(*this, block);
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

protected:
    void documentChanged(int from, int removed, int added) override {
        if (switching_) return;  // only our own short-lived change of the wrap mode
        const QTextDocument* doc = document();
        const QTextBlock first = doc->findBlock(from);
        if (first == doc->findBlock(std::max(0, from + removed + added - 1))) {
            const OwnWrapMode own(*this, first);
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
        } else {
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
        }
    }

private:
    // Gives the document the block's own wrap mode while it lives.
    class OwnWrapMode {
    public:
        OwnWrapMode(const ParagraphWrapLayout& layout, const QTextBlock& block)
            : layout_(const_cast<ParagraphWrapLayout&>(layout)), saved_(layout.document()->defaultTextOption()) {
            if (!block.isValid() || block.length() <= kLongRun) return;
            const QTextOption::WrapMode mode = wrapModeFor(block.text(), saved_.wrapMode());
            if (mode == saved_.wrapMode()) return;
            QTextOption option = saved_;
            option.setWrapMode(mode);
            set(option);
            switched_ = true;
        }
        ~OwnWrapMode() {
            if (switched_) set(saved_);
        }
        OwnWrapMode(const OwnWrapMode&) = delete;
        OwnWrapMode& operator=(const OwnWrapMode&) = delete;

    private:
        void set(const QTextOption& option) {
            // Setting the option tells the layout the whole document changed; that
            // would throw every paragraph's lines away, so it is not passed on.
            layout_.switching_ = true;
            layout_.document()->setDefaultTextOption(option);
            layout_.switching_ = false;
        }
        ParagraphWrapLayout& layout_;
        const QTextOption saved_;
        bool switched_ = false;
    };

    bool switching_ = false;
};
}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    auto* doc = new QTextDocument(this);
    auto* layout = new ParagraphWrapLayout(doc);
    layout->setPaintDevice(viewport());
    doc->setDocumentLayout(layout);
    doc->setDefaultFont(font());
    setDocument(doc);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { linesStale_ = true; });
    updateTabStop();
}

void TMemo::setText(const QString& text) { setPlainText(text); }

TMemo::Replacement::Replacement(TMemo& memo)
    : memo_(memo), cursor_(memo.document()), undo_(memo.document()->isUndoRedoEnabled()) {
    // As setText: what the area held cannot be brought back by undo.
    memo.document()->setUndoRedoEnabled(false);
    cursor_.beginEditBlock();
    cursor_.select(QTextCursor::Document);
    cursor_.removeSelectedText();
}

TMemo::Replacement::~Replacement() {
    cursor_.endEditBlock();
    QTextDocument* doc = memo_.document();
    doc->setUndoRedoEnabled(undo_);
    doc->setModified(false);
    memo_.moveCursor(QTextCursor::Start);
}

qreal TMemo::wrapWidth() const {
    // The same width the area's own layout wraps at: its text width less the
    // document margins, or no limit before the area has a width.
    const QTextDocument* doc = document();
    qreal width = layoutWidth_ > 0 ? layoutWidth_ : qreal(INT_MAX);
    width -= 2 * doc->documentMargin();
    if (doc->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        width -= QFontMetricsF(doc->defaultFont()).horizontalAdvance(QChar(0x21B5));
    return width;
}

namespace {
// Lines of each paragraph in [first, last), laid out exactly as the area lays
// them out (same font, options, wrap mode and width), appended to out.
template <typename Line>
void layOut(const std::vector<QString>& paragraphs, std::size_t first, std::size_t last, const QFont& font,
            const QTextOption& option, qreal width, std::vector<Line>& out) {
    QTextLayout layout;
    layout.setFont(font);
    QTextOption own = option;
    layout.setTextOption(own);
    for (std::size_t p = first; p < last; ++p) {
        if (const auto mode = wrapModeFor(paragraphs[p], option.wrapMode()); mode != own.wrapMode()) {
            own.setWrapMode(mode);
            layout.setTextOption(own);
        }
        layout.setText(paragraphs[p]);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out.push_back({static_cast<int>(p), line.textStart(), line.textLength()});
        }
        layout.endLayout();
    }
}
}  // namespace

const std::vector<TMemo::DisplayLine>& TMemo::displayLines() const {
    layOutInRuns({});
    return lines_;
}

void TMemo::layOutInRuns(const std::function<void(std::size_t, std::size_t)>& ready) const {
    const qreal width = wrapWidth();
    if (!linesStale_ && width == linesWidth_) {
        if (ready && !lines_.empty()) ready(0, lines_.size());
        return;
    }

    // The area itself lays out only what is in view. Laying out the rest through
    // it is one thread's work; the same layout, done here on copies of the
    // paragraphs, is shared between the processor's cores, a run of paragraphs
    // at a time. The calling thread takes the runs' lines in order as they are
    // done (lending a hand with the next run nobody has taken meanwhile), so its
    // caller can put the first lines to use while the later ones are still being
    // laid out.
    const QTextDocument* doc = document();
    paragraphs_.clear();
    paragraphs_.reserve(static_cast<std::size_t>(doc->blockCount()));
    qsizetype total = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!block.isVisible()) continue;
        paragraphs_.push_back(block.text());
        total += paragraphs_.back().size();
    }
    const QFont font = doc->defaultFont();
    const QTextOption option = doc->defaultTextOption();

    constexpr qsizetype kRun = 16 * 1024;  // characters: a few milliseconds of layout
    std::vector<std::size_t> bounds{0};
    qsizetype run = 0;
    for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
        run += paragraphs_[p].size() + 1;
        if (run >= kRun) bounds.push_back(p + 1), run = 0;
    }
    if (bounds.back() != paragraphs_.size()) bounds.push_back(paragraphs_.size());
    const std::size_t runs = bounds.size() - 1;

    std::vector<std::vector<DisplayLine>> laid(runs);
    std::vector<char> done(runs, false);  // (under mutex)
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    const auto layOutNext = [&] {
        const std::size_t r = next.fetch_add(1);
        if (r >= runs) return false;
        layOut(paragraphs_, bounds[r], bounds[r + 1], font, option, width, laid[r]);
        {
            const std::lock_guard lock(mutex);
            done[r] = true;
        }
        finished.notify_all();
        return true;
    };
    const auto isDone = [&](std::size_t r) {
        const std::lock_guard lock(mutex);
        return done[r] != 0;
    };

    lines_.clear();
    const std::size_t threads =
        total < 64 * 1024 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back([&] {
            while (layOutNext()) {
            }
        });
    for (std::size_t r = 0; r < runs; ++r) {
        while (!isDone(r)) {
            if (layOutNext()) continue;
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return done[r] != 0; });
        }
        const std::size_t from = lines_.size();
        lines_.insert(lines_.end(), laid[r].begin(), laid[r].end());
        laid[r] = {};
        if (r + 1 == runs && !lines_.empty() && lineText(lines_.back()).isEmpty()) lines_.pop_back();
        if (ready && lines_.size() > from) ready(from, lines_.size());
    }
    helpers.clear();
    linesStale_ = false;
    linesWidth_ = width;
}

QStringView TMemo::lineText(const DisplayLine& line) const {
    QStringView text = QStringView(paragraphs_[static_cast<std::size_t>(line.paragraph)]).mid(line.start, line.length);
    // A forced break inside a paragraph (U+2028) ends the line it closes.
    while (!text.isEmpty() && (text.back() == QChar::LineSeparator || text.back() == QChar::ParagraphSeparator))
        text.chop(1);
    return text;
}

int TMemo::lineCount() const { return static_cast<int>(displayLines().size()); }

QString TMemo::line(int i) const {
    const auto& lines = displayLines();
    if (i < 0 || i >= static_cast<int>(lines.size())) return {};
    return lineText(lines[static_cast<std::size_t>(i)]).toString();
}

void TMemo::clearLines() { clear(); }

void TMemo::appendLine(const QString& text) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + QLatin1Char('\n'));
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (enter && mods == Qt::NoModifier && !isReadOnly()) {
        // Qt would insert a soft break (U+2028) for Shift+Enter; here every Enter starts a new line.
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The area has just given its layout the viewport's width to wrap at.
    layoutWidth_ = viewport()->width();
}

void TMemo::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateTabStop();
}

void TMemo::updateTabStop() { setTabStopDistance(8 * QFontMetricsF(font()).averageCharWidth()); }

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasted text may carry Windows or old Mac line ends, or Unicode line and
    // paragraph separators: all of them become plain line breaks.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    textCursor().insertText(text);
    ensureCursorVisible();
}

QMimeData* TMemo::createMimeDataFromSelection() const {
    // Qt's own export turns no-break spaces into plain spaces; the selection's
    // characters go out as they are instead, its paragraph ends as line breaks
    // (which the clipboard writes the platform's way).
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

QMenu* TMemo::contextMenu() {
    QMenu* menu = createStandardContextMenu();
    if (!extraActions_.isEmpty()) {
        menu->addSeparator();
        menu->addActions(extraActions_);
    }
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = contextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
