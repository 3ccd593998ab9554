#include "TMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextLayout>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChanged, this, [this] { linesStale_ = true; });
    updateTabStop();
}

const std::vector<TMemo::DisplayLine>& TMemo::displayLines() const {
    QTextDocument* doc = document();
    auto* layout = doc->documentLayout();
    // The plain text layout wraps at the viewport's width; a change of it drops every paragraph's lines.
    const qreal width = viewport()->width();
    if (!linesStale_ && width == linesWidth_) return lines_;

    lines_.clear();
    textBlock_ = QTextBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!block.isVisible()) continue;
        QTextLayout* tl = block.layout();
        // Paragraphs out of view are laid out only when asked for.
        if (tl->lineCount() == 0) layout->blockBoundingRect(block);
        const int n = tl->lineCount();
        for (int i = 0; i < n; ++i) {
            const QTextLine line = tl->lineAt(i);
            lines_.push_back({block, line.textStart(), line.textLength()});
        }
    }
    if (!lines_.empty() && lineText(lines_.back()).isEmpty()) lines_.pop_back();
    linesStale_ = false;
    linesWidth_ = width;
    return lines_;
}

QStringView TMemo::lineText(const DisplayLine& line) const {
    if (textBlock_ != line.block) {
        textBlock_ = line.block;
        text_ = line.block.text();
    }
    QStringView text = QStringView(text_).mid(line.start, line.length);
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
