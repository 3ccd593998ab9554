// The button on huge and hostile texts (offscreen platform): the press finishes,
// the output has one line for every displayed input line, each that line
// recoded (the output is put in a run of lines at a time, while the later runs
// are still being laid out), and it is left as a text set at once is: from its
// start, with nothing to undo.
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "Unit1.h"
#include "bridge.h"
#include "stress_texts.h"

class WindowStressTest : public QObject {
    Q_OBJECT

private slots:
    void press_data() {
        QTest::addColumn<QString>("text");
        for (auto& [name, text] : stress::cases()) QTest::newRow(name) << text;
    }

    void press() {
        QFETCH(QString, text);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Memo1->setText(text);  // as a paste does
        QTest::mouseClick(form.Button1, Qt::LeftButton);

        // Whatever the area holds of the text (the lines it displays), recoded line for line.
        QString input;
        const int lines = form.Memo1->lineCount();
        form.Memo1->forEachLine([&input](QStringView line) { input += line; });
        // (The paragraphs as they are: toPlainText() would turn no-break spaces into spaces.)
        QString expected;
        for (QTextBlock b = form.Memo1->document()->begin(); b.isValid(); b = b.next()) expected += b.text();
        QCOMPARE(input.size(), expected.size());
        QVERIFY(input == expected);

        // One output line (paragraph) per displayed input line, each ended by a line break.
        QCOMPARE(form.Memo2->blockCount(), lines + 1);
        QString output;
        for (QTextBlock b = form.Memo2->document()->begin(); b.isValid(); b = b.next()) output += b.text();
        const std::u16string recoded = sumpleks::recodeUtf16(input.toStdU16String());
        QCOMPARE(output.size(), input.size());
        QVERIFY(output == QString::fromStdU16String(recoded));
        QCOMPARE(form.Memo2->toPlainText().count(QLatin1Char('\n')), lines);
        int i = 0;
        for (QTextBlock b = form.Memo2->document()->begin(); i < lines; b = b.next(), ++i) {
            if (b.text() != QString::fromStdU16String(sumpleks::recodeUtf16(form.Memo1->line(i).toStdU16String())))
                QFAIL(qPrintable(QStringLiteral("output line %1 is not input line %1 recoded").arg(i)));
        }
        QCOMPARE(form.Memo2->textCursor().position(), 0);
        QVERIFY(!form.Memo2->document()->isUndoAvailable());
        QVERIFY(!form.Memo2->document()->isModified());
        QCOMPARE(form.Memo2->verticalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(WindowStressTest)
#include "window_stress_test.moc"
