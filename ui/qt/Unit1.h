// The main window: the text to recode on the left, the machine's text on the
// right, and the button between them.
#pragma once

#include <QWidget>
#include <memory>

#include "decodesym.h"
#include "machines.h"
#include "ui_Unit1.h"

class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // Recodes one Windows-1251 character; the window keeps no state for it.
    static sumpleks::Character decodesym(sumpleks::Character c) { return sumpleks::decodesym(c); }

public slots:
    // Recodes every line of Memo1 into Memo2, one output line per displayed input line.
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // "Экран РК" (F2 in either area, or Memo2's context menu): Memo2's text on the machine's screen.
    void showScreen();
    class ScreenPreview* screenPreview() const {
        return preview_.get();
    }
    // "Сохранить для РК…" (Memo2's context menu): Memo2's text as a program tape,
    // for the machine chosen in the preview or another, named in the system's save dialog.
    void saveForMachine();
    // Writes the program tape of Memo2's text to path, whole or not at all; the
    // message to show when it cannot.
    QString writeProgramTape(const QString& path, sumpleks::Machine machine, bool recording = false) const;
    ~TForm1() override;

private:
    void fitLabelsToText();
    void updateScreen();
    void placePreview();
    // A window of its own, not a part of the form; it never keeps the program running.
    std::unique_ptr<class ScreenPreview> preview_;
    bool screenPending_ = false;
    bool frameFixed_ = false;
};
