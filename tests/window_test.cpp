// The main window on real widgets (Qt's offscreen platform).
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QWindow>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <QProcess>
#include <QTemporaryDir>

#include "ScreenPreview.h"
#include "Unit1.h"
#include "Unit1_form.h"
#include "bridge.h"

namespace {
// Shows a fresh window and waits until it is on screen at its real size.
std::unique_ptr<TForm1> openWindow() {
    auto form = std::make_unique<TForm1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
    QCoreApplication::processEvents();
    return form;
}

// The lines the area's own layout shows, for comparison with what TMemo reports.
QStringList shownLines(QPlainTextEdit* memo) {
    QStringList out;
    auto* layout = memo->document()->documentLayout();
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);  // lays the paragraph out if it is not yet
        const QTextLayout* tl = block.layout();
        for (int i = 0; i < tl->lineCount(); ++i) {
            QString text = block.text().mid(tl->lineAt(i).textStart(), tl->lineAt(i).textLength());
            if (text.endsWith(QChar::LineSeparator)) text.chop(1);
            out << text;
        }
    }
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

QStringList lines(const TMemo* memo) {
    QStringList out;
    for (int i = 0; i < memo->lineCount(); ++i) out << memo->line(i);
    return out;
}
}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void layoutTextsFontsAndFlags();
    void formTableIsTheQtForm();
    void keysInTheTextAreas();
    void lineRules_data();
    void lineRules();
    void wrappedLinesKeepEverything();
    void linesAreTheOnesShown();
    void longRunsWrapAnywhereOnlyInTheirParagraph();
    void copyKeepsEveryCharacter();
    void enterOnTheButtonPressesIt();
    void press_data();
    void press();
    void pressLeavesTheInputAlone();
    void screenPreviewFollowsMemo2();
    void screenPreviewIsTheCoresPictureAndTheCommandLines();
    void screenPreviewChoosesTheMachine();
    void memo2SavesAProgramTapeForTheMachine();
};

void WindowTest::layoutTextsFontsAndFlags() {
    auto form = openWindow();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Сумплекс by Ulvorin"));
    QTRY_COMPARE(form->frameGeometry(), QRect(347, 102, 354, 286));

    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(form->minimumSize() != form->maximumSize());  // border still resizable
    QVERIFY(form->autoFillBackground());
    QCOMPARE(form->backgroundRole(), QPalette::Button);
    QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    const QIcon icon = form->windowIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));

    struct Expect {
        QWidget* widget;
        QRect geometry;
        QString text;
    };
    const Expect expected[] = {
        {form->Label3, {85, 7, 180, 22}, QStringLiteral("Сумплекс")},
        {form->Label1, {52, 39, 78, 13}, QStringLiteral("Обычный текст")},
        {form->Label2, {221, 39, 65, 13}, QStringLiteral("Текст на .РК")},
        {form->Memo1, {20, 59, 150, 143}, QString()},
        {form->Memo2, {176, 59, 150, 143}, QString()},
        {form->Button1, {117, 215, 100, 20}, QStringLiteral("Перекодировать")},
    };
    for (const Expect& e : expected) {
        const QString name = e.widget->objectName();
        if (auto* label = qobject_cast<QLabel*>(e.widget)) {
            QCOMPARE(label->text(), e.text);
            // At its place, at least its designed size, and wide enough for its text.
            QCOMPARE(label->pos(), e.geometry.topLeft());
            QVERIFY2(label->width() >= e.geometry.width() && label->height() >= e.geometry.height(), qPrintable(name));
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name + " is clipped"));
        } else {
            QCOMPARE(e.widget->geometry(), e.geometry);
        }
        if (auto* memo = qobject_cast<TMemo*>(e.widget)) {
            QCOMPARE(memo->toPlainText(), QString());
            QVERIFY(!memo->isReadOnly());
            QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
            QVERIFY(memo->tabChangesFocus());
            QCOMPARE(memo->maximumBlockCount(), 0);
            const qreal eight = 8 * QFontMetricsF(memo->font()).averageCharWidth();
            QVERIFY(qAbs(memo->tabStopDistance() - eight) < 1);
        }
        if (e.widget == form->Label3) {
            QCOMPARE(e.widget->font().family(), QStringLiteral("Arial"));
            QCOMPARE(e.widget->font().pixelSize(), 19);
            QCOMPARE(e.widget->palette().color(QPalette::WindowText), QColor(Qt::black));
        } else {
            QCOMPARE(e.widget->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(e.widget->font().pixelSize(), 10);
        }
    }
    QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
    QVERIFY(!form->Label3->font().bold() && !form->Label3->font().italic());

    // Tab order: Memo1, Memo2, Button1, and around again.
    form->activateWindow();
    form->Memo1->setFocus();
    QTRY_VERIFY(form->Memo1->hasFocus());
    QWidget* order[] = {form->Memo2, form->Button1, form->Memo1};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), next);
    }
    QCOMPARE(form->Memo1->toPlainText(), QString());  // Tab moved the focus, it typed nothing

    // Resizing moves nothing.
    form->resize(600, 500);
    QCOMPARE(form->Button1->geometry(), QRect(117, 215, 100, 20));
    QCOMPARE(form->Memo2->geometry(), QRect(176, 59, 150, 143));
}

// The Windows window is laid out from a table made of the same form file; it
// must say what the Qt window, loaded from that file, has.
void WindowTest::formTableIsTheQtForm() {
    auto form = openWindow();
    QVERIFY(form);
    const auto text = [](const wchar_t* s) { return QString::fromWCharArray(s); };
    QCOMPARE(text(form::kCaption), form->windowTitle());
    const form::Rect& outer = form::kOuter;
    QCOMPARE(QRect(outer.left, outer.top, outer.width, outer.height), form->property("outerGeometry").toRect());
    QCOMPARE(text(form::kFont.family), form->font().family());
    QCOMPARE(form::kFont.height, form->font().pixelSize());

    QStringList names;
    for (const form::Item& item : form::kItems) {
        auto* widget = form->findChild<QWidget*>(text(item.name));
        QVERIFY2(widget, qPrintable(text(item.name)));
        names << widget->objectName();
        // Labels may have grown to fit their text; the design is where they start.
        const QRect designed(item.rect.left, item.rect.top, item.rect.width, item.rect.height);
        QCOMPARE(widget->pos(), designed.topLeft());
        if (!qobject_cast<QLabel*>(widget)) QCOMPARE(widget->size(), designed.size());
        switch (item.kind) {
            case form::Kind::Memo: QVERIFY(qobject_cast<TMemo*>(widget)); break;
            case form::Kind::Label: QCOMPARE(qobject_cast<QLabel*>(widget)->text(), text(item.text)); break;
            case form::Kind::Button: QCOMPARE(qobject_cast<QPushButton*>(widget)->text(), text(item.text)); break;
        }
        QCOMPARE(text(item.font.family), widget->font().family());
        QCOMPARE(item.font.height, widget->font().pixelSize());
        QCOMPARE(item.ownFont, widget == form->Label3);
        QCOMPARE(item.font.black, widget == form->Label3);
        QCOMPARE(item.font.russian, widget == form->Label3);
        QCOMPARE(item.tabOrder >= 0, widget->focusPolicy() != Qt::NoFocus);
    }
    // Every component, in the order the window declares them.
    QCOMPARE(names, (QStringList{"Memo1", "Memo2", "Label1", "Label2", "Label3", "Button1"}));
    const auto tab = [](const form::Item& item) { return item.tabOrder; };
    QCOMPARE((QList<int>{tab(form::kItems[0]), tab(form::kItems[1]), tab(form::kItems[5])}), (QList<int>{0, 1, 2}));
}

void WindowTest::keysInTheTextAreas() {
    auto form = openWindow();
    QVERIFY(form);
    TMemo* memo = form->Memo1;
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("ab"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("c"));
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo, QStringLiteral("d"));
    QTest::keyClick(memo, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(memo, QStringLiteral("e"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("ab\nc\nd\ne"));
    QCOMPARE(memo->blockCount(), 4);

    // Pasted Windows and Mac line ends and Unicode separators become plain breaks.
    memo->clear();
    QApplication::clipboard()->setText(QStringLiteral("1\r\n2\r3\u20284\u20295"));
    memo->paste();
    QCOMPARE(lines(memo), (QStringList{"1", "2", "3", "4", "5"}));
}

void WindowTest::lineRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("one line") << "Мир" << QStringList{"Мир"};
    QTest::newRow("one break at the end") << "Мир\n" << QStringList{"Мир"};
    QTest::newRow("two breaks at the end") << "Мир\n\n" << QStringList{"Мир", ""};
    QTest::newRow("only a break") << "\n" << QStringList{""};
    QTest::newRow("blank line inside") << "а\n\nб" << QStringList{"а", "", "б"};
    QTest::newRow("soft break inside a paragraph") << "а\u2028б" << QStringList{"а", "б"};
}

void WindowTest::lineRules() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    auto form = openWindow();
    QVERIFY(form);
    form->Memo1->setPlainText(text);
    QCOMPARE(lines(form->Memo1), expected);
    QCOMPARE(form->Memo1->line(-1), QString());
    QCOMPARE(form->Memo1->line(expected.size()), QString());

    // Append puts each line after the last one; clear empties the area.
    form->Memo2->clearLines();
    for (const QString& l : expected) form->Memo2->appendLine(l);
    QCOMPARE(lines(form->Memo2), expected);
    form->Memo2->clearLines();
    QCOMPARE(form->Memo2->lineCount(), 0);
}

void WindowTest::wrappedLinesKeepEverything() {
    auto form = openWindow();
    QVERIFY(form);
    TMemo* memo = form->Memo1;
    // Words with runs of spaces, a word far wider than the area, and a tab.
    const QString paragraph = QStringLiteral(
        "Съешь же ещё этих    мягких французских булок,\tда выпей чаю. "
        "Сверхдлинноесловокотороенепомещаетсявстрокуникакимобразом и снова слова            конец");
    memo->setPlainText(paragraph + "\nвторая");
    const QStringList got = lines(memo);
    QVERIFY2(got.size() > 5, qPrintable(got.join('|')));
    QCOMPARE(got.last(), QStringLiteral("вторая"));
    QCOMPARE(QStringList(got.mid(0, got.size() - 1)).join(QString()), paragraph);
    const QFontMetricsF fm(memo->font());
    for (const QString& l : got) {
        if (!l.contains('\t')) QVERIFY2(fm.horizontalAdvance(l.trimmed()) <= 140, qPrintable(l));
    }

    // A new width gives new lines.
    memo->resize(300, memo->height());
    QTRY_VERIFY(memo->lineCount() < got.size());
    QCOMPARE(QStringList(lines(memo).mid(0, memo->lineCount() - 1)).join(QString()), paragraph);
}

void WindowTest::linesAreTheOnesShown() {
    auto form = openWindow();
    QVERIFY(form);
    // Enough text to be laid out on several threads, with what wraps unusually:
    // tabs, a word wider than the area, hyphens, soft breaks, mixed scripts, no-break spaces.
    const QString pieces[] = {
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. "),
        QStringLiteral("\tтаб\tуляция\t"),
        QStringLiteral("Сверхдлинноесловобезпробеловнеумещающеесявстроку "),
        QStringLiteral("кто-то где-нибудь, 86-РК "),
        QStringLiteral("строка\u2028перенос "),
        QStringLiteral("日本語のテキスト ä ö 😀 עברית "),
        QStringLiteral("no\u00A0break\u00A0spaces here "),
        QStringLiteral("\n"),
        QStringLiteral("      "),
    };
    QString text;
    for (int i = 0; text.size() < 200000; ++i) text += pieces[(i * 7) % std::size(pieces)];
    for (TMemo* memo : {form->Memo1, form->Memo2}) {
        memo->setPlainText(text);
        const QStringList expected = shownLines(memo);
        QVERIFY(expected.size() > 5000);
        QCOMPARE(lines(memo), expected);
    }
}

void WindowTest::longRunsWrapAnywhereOnlyInTheirParagraph() {
    auto form = openWindow();
    QVERIFY(form);
    TMemo* memo = form->Memo1;
    // A pasted run of 20,000 characters without a space would take Qt a long
    // time at word boundaries: its paragraph wraps anywhere. The paragraphs
    // around it keep wrapping at word boundaries.
    const QString words = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ").repeated(4);
    const QString run = QString(20000, QChar(u'ж'));
    QApplication::clipboard()->setText(words + "\n" + QStringLiteral("слово ") + run + QStringLiteral(" конец\n") +
                                       words);
    memo->paste();
    QCOMPARE(memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringList got = lines(memo);
    QCOMPARE(got, shownLines(memo));
    QVERIFY(got.size() > 500);

    const QStringList wordLines = QString(words).split(QLatin1Char(' '));
    for (const QString& l : got) {
        if (l.contains(u'ж')) continue;
        // Every line of the other paragraphs is whole words.
        for (const QString& word : l.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(wordLines.contains(word), qPrintable(l));
    }
    // The run's paragraph is cut mid-run: its inner lines are pieces of the run, all alike.
    const auto inRun = [&](const QString& l) { return !l.isEmpty() && l.count(u'ж') == l.size(); };
    const qsizetype firstPiece = std::find_if(got.begin(), got.end(), inRun) - got.begin();
    QVERIFY(firstPiece + 1 < got.size());
    QVERIFY(got.count(got[firstPiece + 1]) > 100);

    // Typing into the run's paragraph keeps it quick and the same rule holds.
    QTextCursor cursor(memo->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    memo->setTextCursor(cursor);
    QTest::keyClicks(memo, QStringLiteral("abc"));
    QCOMPARE(lines(memo), shownLines(memo));
}

void WindowTest::copyKeepsEveryCharacter() {
    auto form = openWindow();
    QVERIFY(form);
    // No-break space, soft hyphen, 0x98 of Windows-1251 and characters with no
    // Windows-1251 form come out of both areas exactly as they are.
    const QString input = QStringLiteral("а\u00A0б\u00AD\u0098 т.\u00A0е. 日😀\nвторая");
    QApplication::clipboard()->setText(input);
    form->Memo1->paste();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->Memo2->toPlainText().size(), input.size() + 1);

    form->Memo2->selectAll();
    form->Memo2->copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\u00A0b\u00AD\u0098 t.\u00A0e. 日😀\nwtoraq\n"));

    form->Memo1->selectAll();
    form->Memo1->cut();
    QCOMPARE(QApplication::clipboard()->text(), input);
    QCOMPARE(form->Memo1->toPlainText(), QString());
}

void WindowTest::enterOnTheButtonPressesIt() {
    auto form = openWindow();
    QVERIFY(form);
    form->activateWindow();
    QSignalSpy pressed(form->Button1, &QPushButton::clicked);
    // In the text areas Enter starts a new line and presses nothing.
    form->Memo1->setFocus();
    QTest::keyClicks(form->Memo1, QStringLiteral("Mir"));
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTest::keyClick(form->Memo2, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("Mir\n"));

    // Enter and keypad Enter on the focused button press it.
    form->Button1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form->Button1->hasFocus());
    QTest::keyClick(form->Button1, Qt::Key_Return);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("MIR\n"));
    form->Memo2->clear();
    QTest::keyClick(form->Button1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("MIR\n"));
}

void WindowTest::press_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("empty input clears earlier output") << QString() << QString();
    QTest::newRow("two lines") << "Привет\nМир"
                               << "priwet\nmir\n";
    QTest::newRow("blank line inside") << "Раз\n\nДва"
                                       << "raz\n\ndwa\n";
    QTest::newRow("one trailing break") << "Раз\n"
                                        << "raz\n";
    QTest::newRow("two trailing breaks") << "Раз\n\n"
                                         << "raz\n\n";
    QTest::newRow("only a break") << "\n"
                                  << "\n";
    QTest::newRow("characters without a Windows-1251 form") << "日ä😀 Ёж"
                                                            << "日ä😀 ev\n";
}

void WindowTest::press() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    auto form = openWindow();
    QVERIFY(form);
    form->Memo2->setPlainText(QStringLiteral("earlier output\nmore"));
    form->Memo1->setPlainText(input);
    for (int press = 0; press < 2; ++press) {  // a second press gives the same, not twice
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(form->Memo2->toPlainText(), output);
    }
}

void WindowTest::pressLeavesTheInputAlone() {
    auto form = openWindow();
    QVERIFY(form);
    // A long wrapped paragraph and enough lines to scroll.
    QString input =
        QStringLiteral("Длинный абзац, который не помещается в одну строку поля ввода и переносится. ").repeated(3);
    for (int i = 0; i < 40; ++i) input += QStringLiteral("\nстрока %1").arg(i);
    TMemo* memo1 = form->Memo1;
    memo1->setPlainText(input);
    QTextCursor cursor = memo1->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(120, QTextCursor::KeepAnchor);
    memo1->setTextCursor(cursor);
    memo1->verticalScrollBar()->setValue(7);
    const int scroll = memo1->verticalScrollBar()->value();
    const int firstVisible = memo1->cursorForPosition(QPoint(2, 2)).blockNumber();

    QTest::mouseClick(form->Button1, Qt::LeftButton);

    QCOMPARE(memo1->toPlainText(), input);
    QCOMPARE(memo1->textCursor().anchor(), 5);
    QCOMPARE(memo1->textCursor().position(), 120);
    QCOMPARE(memo1->verticalScrollBar()->value(), scroll);
    QCOMPARE(memo1->cursorForPosition(QPoint(2, 2)).blockNumber(), firstVisible);

    // The wrapped paragraph became several output lines that join back to its recoding.
    const QStringList in = lines(memo1);
    const QStringList out = lines(form->Memo2);
    QCOMPARE(out.size(), in.size());
    QVERIFY(in.size() > 41);
    for (int i = 0; i < in.size(); ++i) {
        const std::u16string recoded = sumpleks::recodeUtf16(in[i].toStdU16String());
        QCOMPARE(out[i], QString::fromStdU16String(recoded));
    }
    QVERIFY(form->Memo2->toPlainText().endsWith('\n'));
}

namespace {
// The characters a row of the preview's screen holds, trailing blanks dropped.
QString screenRow(const ScreenPreview& preview, int row) {
    const sumpleks::Monitor& m = preview.monitor();
    const auto& codes = m.rowAt(m.historyRows() + static_cast<std::size_t>(row));
    QString text;
    for (const std::uint8_t c : codes) text += QChar(static_cast<char16_t>(sumpleks::screenCharacter(c, m.machine())));
    while (text.endsWith(' ')) text.chop(1);
    return text;
}

QImage grabbed(ScreenPreview& preview) {
    return preview.view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
}  // namespace

void WindowTest::screenPreviewFollowsMemo2() {
    auto form = openWindow();
    QVERIFY(form);
    const auto childrenBefore = form->findChildren<QWidget*>().size();
    form->Memo1->setPlainText(QStringLiteral("Привет, мир!\nЦена: 5$"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    // F2 in the input area opens it, showing Memo2's text as the machine prints it.
    QTest::keyClick(form->Memo1, Qt::Key_F2);
    ScreenPreview* preview = form->screenPreview();
    QVERIFY(preview);
    QTRY_VERIFY(preview->isVisible());
    QCOMPARE(preview->windowTitle(), QStringLiteral("Экран РК"));
    QCOMPARE(screenRow(*preview, 0), QStringLiteral("ПРИВЕТ, МИР!"));
    QCOMPARE(screenRow(*preview, 1), QStringLiteral("ЦЕНА: 5¤"));
    QCOMPARE(preview->monitor().row(), 2);  // each line followed by CR LF
    // The form is as designed: the preview is a window of its own, not one of its parts.
    QCOMPARE(form->findChildren<QWidget*>().size(), childrenBefore);
    QVERIFY(!preview->parentWidget());

    // It follows Memo2: after a press and after an edit.
    form->Memo1->setPlainText(QStringLiteral("Второй текст"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(screenRow(*preview, 0), QStringLiteral("ВТОРОЙ ТЕКСТ"));
    form->Memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->Memo2, QStringLiteral("{}"));
    QTRY_COMPARE(screenRow(*preview, 1), QStringLiteral("ШЩ"));

    // Esc closes it; F2 in Memo2 and Memo2's context menu open it again.
    QTest::keyClick(preview, Qt::Key_Escape);
    QTRY_VERIFY(!preview->isVisible());
    form->activateWindow();
    QTRY_VERIFY(form->isActiveWindow());
    QTest::keyClick(form->Memo2, Qt::Key_F2);
    QTRY_VERIFY(preview->isVisible());
    preview->close();
    std::unique_ptr<QMenu> menu(form->Memo2->contextMenu());
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Экран РК")) item = a;
    QVERIFY(item);
    QCOMPARE(item->shortcut(), QKeySequence(Qt::Key_F2));
    item->trigger();
    QTRY_VERIFY(preview->isVisible());
}

void WindowTest::screenPreviewIsTheCoresPictureAndTheCommandLines() {
    auto form = openWindow();
    QVERIFY(form);
    QString text;
    for (int i = 0; i < 40; ++i) text += QStringLiteral("Строка %1 {$}\n").arg(i);
    form->Memo1->setPlainText(text);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->Memo2->lineCount(), 40);  // no line wrapped: the same lines as the text's
    form->showScreen();
    ScreenPreview* preview = form->screenPreview();
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QVERIFY(preview->monitor().historyRows() > 0);  // scrolled: the rows above are kept

    // What the window paints is the core's picture, dot for dot, at 2 and at 3 pixels a dot.
    for (const int scale : {2, 3}) {
        preview->resize(scale == 3 ? 1300 : 800, 600);
        QTRY_COMPARE(preview->scale(), scale);
        const QImage core = preview->picture().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(core.width(), (2 * sumpleks::Picture::kMargin + 384) * scale);
        QCOMPARE(grabbed(*preview), core);
    }

    // sumpleks-cli --format png of the same text is the same picture (read by Qt's PNG reader).
    preview->resize(800, 600);
    QTRY_COMPARE(preview->scale(), 2);
    QTemporaryDir dir;
    QProcess cli;
    cli.start(QStringLiteral(SUMPLEKS_CLI), {"-q", "--format", "png", "-o", dir.filePath("screen.png")});
    QVERIFY(cli.waitForStarted());
    cli.write(form->Memo1->toPlainText().toUtf8());
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    const QImage png(dir.filePath("screen.png"));
    QVERIFY(!png.isNull());
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32), preview->picture().convertToFormat(QImage::Format_RGB32));
}

namespace {
// The item of a menu with this text, or nullptr.
QAction* menuItem(const QList<QAction*>& actions, const QString& text) {
    for (QAction* a : actions)
        if (a->text() == text) return a;
    return nullptr;
}

// Runs what once the modal dialog it opens is up: with it, or with nullptr when none came.
template <typename Dialog>
void whenModal(std::function<void(Dialog*)> what) {
    QTimer::singleShot(0, [what] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Dialog*>(QApplication::activeModalWidget()), 5000);
        what(qobject_cast<Dialog*>(QApplication::activeModalWidget()));
    });
}
}  // namespace

void WindowTest::screenPreviewChoosesTheMachine() {
    auto form = openWindow();
    QVERIFY(form);
    form->Memo1->setPlainText(QStringLiteral("Цена: 5$\nИтог"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->showScreen();
    ScreenPreview* preview = form->screenPreview();
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    // The family by its Russian names, the Радио-86РК checked.
    QStringList names;
    for (QAction* a : preview->machineActions()) names << a->text();
    QCOMPARE(names, QStringList(
                        {"Радио-86РК", "Микроша", "Микро-80", "ЮТ-88", "Апогей БК-01", "Партнёр 01.01", "Специалист"}));
    QVERIFY(preview->machineActions().first()->isChecked());
    QCOMPARE(preview->monitor().screenRows(), 25);
    QCOMPARE(preview->monitor().row(), 2);
    // The ЮТ-88: 28 rows, "$" as itself, lines ended by LF alone; the preview grows to show them.
    menuItem(preview->machineActions(), QStringLiteral("ЮТ-88"))->trigger();
    QCOMPARE(preview->machine(), sumpleks::Machine::Ut88);
    QCOMPARE(preview->monitor().screenRows(), 28);
    QCOMPARE(screenRow(*preview, 0), QStringLiteral("ЦЕНА: 5$"));
    QCOMPARE(preview->monitor().row(), 2);
    QCOMPARE(preview->monitor().column(), 0);
    QTRY_VERIFY(preview->height() >= sumpleks::Picture(preview->monitor(), 2).height());
    QCOMPARE(grabbed(*preview), preview->picture().convertToFormat(QImage::Format_RGB32));
    // The Микро-80's 32 rows; and it keeps following Memo2.
    menuItem(preview->machineActions(), QStringLiteral("Микро-80"))->trigger();
    QCOMPARE(preview->monitor().screenRows(), 32);
    form->Memo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->Memo2, QStringLiteral("x"));
    QTRY_COMPARE(screenRow(*preview, 2), QStringLiteral("Ь"));  // (Memo2 holds the codes: x is 78h)
    QCOMPARE(preview->machine(), sumpleks::Machine::Micro80);
}

void WindowTest::memo2SavesAProgramTapeForTheMachine() {
    auto form = openWindow();
    QVERIFY(form);
    form->Memo1->setPlainText(QStringLiteral("Привет\nмир"));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->showScreen();
    form->screenPreview()->setMachine(sumpleks::Machine::Mikrosha);
    QTemporaryDir dir;
    std::unique_ptr<QMenu> menu(form->Memo2->contextMenu());
    QAction* save = menuItem(menu->actions(), QStringLiteral("Сохранить для РК…"));
    QVERIFY(save);
    // The save dialog: a tape file and a recording per machine, the preview's first; a name without
    // extension gets the type's.
    QStringList filters;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        QVERIFY(dialog);
        filters = dialog->nameFilters();
        dialog->selectFile(dir.filePath("privet"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    save->trigger();
    QCOMPARE(filters.size(), 14);
    QCOMPARE(filters.mid(0, 2), QStringList({"Микроша (*.rkm)", "Микроша, запись (*.wav)"}));
    QVERIFY(filters.contains(QStringLiteral("Радио-86РК (*.rk)")));
    QVERIFY(filters.contains(QStringLiteral("Специалист, запись (*.wav)")));
    QVERIFY(QFileInfo::exists(dir.filePath("privet.rkm")));
    // The file is what sumpleks-cli writes for the same text, and it reads back.
    QProcess cli;
    cli.start(QStringLiteral(SUMPLEKS_CLI), {"--decode", dir.filePath("privet.rkm")});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), QStringLiteral("ПРИВЕТ\nМИР\n"));
    // What sumpleks-cli writes to name for the same text.
    const auto fromCli = [&](const QString& name) {
        QProcess run;
        run.start(QStringLiteral(SUMPLEKS_CLI),
                  {"-q", "--format", "program", "--machine", "mikrosha", "-o", dir.filePath(name)});
        run.write("Привет\nмир\n");
        run.closeWriteChannel();
        run.waitForFinished();
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto saved = [&](const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not written)");
    };
    QCOMPARE(saved("privet.rkm"), fromCli("cli.rkm"));

    // The recording: what sumpleks-cli writes as -o FILE.wav for the same text.
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->selectNameFilter(QStringLiteral("Микроша, запись (*.wav)"));
        dialog->selectFile(dir.filePath("privet.wav"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    save->trigger();
    QCOMPARE(saved("privet.wav"), fromCli("cli.wav"));
    QVERIFY(QFile::remove(dir.filePath("privet.wav")) && QFile::remove(dir.filePath("cli.wav")));

    // What the message box says when Memo2 is saved as file under the type filter.
    const auto refused = [&](const QString& filter, const QString& file) {
        QString shown;
        whenModal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->selectNameFilter(filter);
            dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept");
            whenModal<QMessageBox>([&](QMessageBox* box) {
                shown = box->text();
                box->accept();
            });
        });
        save->trigger();
        return shown;
    };
    // A text too long for the machine's memory: the message box says so in Russian, and nothing is written.
    form->Memo2->setPlainText(QString(40000, QLatin1Char('x')));
    const QString tooLong = refused(QStringLiteral("Радио-86РК (*.rk)"), dir.filePath("long.rk"));
    QCOMPARE(tooLong,
             QStringLiteral("В тексте 40002 байта; программа по адресу 0000h на «Радио-86РК» вмещает не больше "
                            "30179 (байт программы: 29, свободная память до 75FFh)"));
    QVERIFY(!QFileInfo::exists(dir.filePath("long.rk")));
    // A folder that cannot be written: the message box says so, and nothing half-written is left.
    form->Memo2->setPlainText(QStringLiteral("x"));
    const QString shown = refused(QStringLiteral("Радио-86РК (*.rk)"), dir.filePath("missing/folder/x.rk"));
    QVERIFY2(shown.startsWith(QStringLiteral("Не удалось записать")), qPrintable(shown));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"cli.rkm", "privet.rkm"}));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
