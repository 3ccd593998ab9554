// A multi-line text area with the line behaviour the window relies on.
//
// Its lines are the lines it displays: a paragraph that word wrap breaks counts as
// several lines. lineCount() is the number of displayed lines, less one when the
// last of them is empty, so an empty area has no lines and text that ends with a
// line break does not count the empty line after it. A wrapped line keeps its
// trailing spaces, so joining the lines of a paragraph gives the paragraph back.
//
// A paragraph with a run of many thousands of characters and no space (a pasted
// hex dump, say) takes Qt minutes to lay out at word boundaries, as it looks for
// the end of the word again on every line; such a paragraph wraps anywhere
// instead, which lays it out at once. Every other paragraph keeps wrapping at
// word boundaries. The area's document layout makes that choice for each
// paragraph, and the lines reported here follow the same rule.
//
// Copying, cutting and dragging text out of the area give exactly the
// characters it holds (no-break spaces, soft hyphens and all), with its line
// breaks as the platform writes them.
//
// The area also behaves like a classic Windows edit box: Enter, Shift+Enter and
// keypad Enter all insert a line break, Tab moves the focus, and tab stops are
// about eight average characters wide.
#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <functional>
#include <vector>

class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);

    int lineCount() const;
    // Text of displayed line i (from 0), without line-break characters.
    QString line(int i) const;
    void clearLines();
    // Replaces the whole text; the way to fill the area with a long text.
    void setText(const QString& text);
    // Adds text and a line break at the end, so that it becomes the new last line.
    void appendLine(const QString& text);

    // Actions offered at the end of the area's context menu, after its standard ones.
    void setExtraActions(QList<QAction*> actions) { extraActions_ = std::move(actions); }
    // The context menu the area shows (the caller owns it).
    QMenu* contextMenu();

    // Calls f(QStringView) for every line in order: the fast way to read them all.
    // With endOfRun, calls that after each run of lines: on a long text the later
    // runs are still being laid out on the other cores meanwhile, so the caller
    // can put each run to use as it comes.
    template <typename F>
    void forEachLine(F&& f) const {
        forEachLine(f, [] {});
    }
    template <typename F, typename EndOfRun>
    void forEachLine(F&& f, EndOfRun&& endOfRun) const;

    // Replaces the whole text a piece at a time, for a caller that makes it in
    // pieces: the area ends as setText(the pieces joined) leaves it, showing
    // the text from its start, and redraws once, when this ends.
    class Replacement {
    public:
        explicit Replacement(TMemo& memo);
        ~Replacement();
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;
        void append(const QString& text) { cursor_.insertText(text); }

    private:
        TMemo& memo_;
        QTextCursor cursor_;
        const bool undo_;
    };

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    struct DisplayLine {
        int paragraph;  // index into paragraphs_
        int start;
        int length;
    };
    const std::vector<DisplayLine>& displayLines() const;
    // Works out the displayed lines if they are stale, calling ready(from, to)
    // (if given) for each run of lines_ as it is settled, in order.
    void layOutInRuns(const std::function<void(std::size_t, std::size_t)>& ready) const;
    QStringView lineText(const DisplayLine& line) const;
    qreal wrapWidth() const;
    void updateTabStop();

    // The displayed lines, worked out again when the text or the wrap width changes.
    mutable std::vector<QString> paragraphs_;
    mutable std::vector<DisplayLine> lines_;
    mutable bool linesStale_ = true;
    mutable qreal linesWidth_ = -1;
    int layoutWidth_ = 0;  // what the area wraps at; 0 until it has a size
    QList<QAction*> extraActions_;
};

template <typename F, typename EndOfRun>
void TMemo::forEachLine(F&& f, EndOfRun&& endOfRun) const {
    layOutInRuns([&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) f(lineText(lines_[i]));
        endOfRun();
    });
}
