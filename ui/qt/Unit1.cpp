#include "Unit1.h"

#include <QAction>
#include <QFileDialog>
#include <QDir>
#include <QMessageBox>
#include <QSaveFile>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "ScreenPreview.h"
#include "window/window.h"

namespace {
QString qstring(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string_view utf16(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())};
}
}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/sumpleks.ico")));
    // Title, system menu, minimise and close; no maximise. The border stays sizeable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    fitLabelsToText();
    // The screen preview: F2 in either area, and at the end of Memo2's context menu.
    auto* screen = new QAction(qstring(sumpleks::preview::kTitle), this);
    screen->setShortcut(QKeySequence(Qt::Key_F2));
    screen->setShortcutContext(Qt::WindowShortcut);
    addAction(screen);
    connect(screen, &QAction::triggered, this, &TForm1::showScreen);
    auto* save = new QAction(qstring(sumpleks::window::kSaveForMachine), this);
    connect(save, &QAction::triggered, this, &TForm1::saveForMachine);
    Memo2->setExtraActions({screen, save});
    // While the preview is open it follows Memo2: after every press and every edit.
    connect(Memo2, &QPlainTextEdit::textChanged, this, [this] {
        if (!preview_ || !preview_->isVisible() || screenPending_) return;
        screenPending_ = true;
        QTimer::singleShot(0, this, &TForm1::updateScreen);
    });
    // Outer frame at its designed place; the client size is corrected once the
    // window manager's frame is known (see eventFilter).
    const QRect outer = property("outerGeometry").toRect();
    move(outer.topLeft());
    resize(outer.size());
}

void TForm1::fitLabelsToText() {
    // Labels grow to their text, as the classic auto-sized label does, so no
    // font in use here can clip them; they never shrink below their designed size.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->ensurePolished();
        const QSize hint = label->sizeHint();
        label->resize(std::max(label->width(), hint.width()), std::max(label->height(), hint.height()));
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!frameFixed_ && windowHandle()) windowHandle()->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (!frameFixed_ && watched == windowHandle() && event->type() == QEvent::Expose) {
        // Only now does the frame have its real size: make the outer size the designed one.
        const QMargins m = windowHandle()->frameMargins();
        if (!m.isNull()) {
            frameFixed_ = true;
            windowHandle()->removeEventFilter(this);
            const QRect outer = property("outerGeometry").toRect();
            resize(outer.width() - m.left() - m.right(), outer.height() - m.top() - m.bottom());
            move(outer.topLeft());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Button1Click() {
    // The output goes into Memo2 a run of lines at a time (adding it line by line
    // would be orders of magnitude slower on long texts), while Memo1's later
    // lines are still being laid out on the other cores. It replaces whatever
    // Memo2 held, so an empty input leaves it empty.
    TMemo::Replacement output(*Memo2);
    QString run;
    Memo1->forEachLine([&run](QStringView line) { sumpleks::window::appendRecodedLine(run, line, QLatin1Char('\n')); },
                       [&] {
                           output.append(run);
                           run.clear();
                       });
}

void TForm1::showScreen() {
    if (!preview_) {
        preview_ = std::make_unique<ScreenPreview>();
        preview_->setAttribute(Qt::WA_QuitOnClose, false);
        preview_->setWindowIcon(windowIcon());
        placePreview();
    }
    updateScreen();
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

void TForm1::updateScreen() {
    screenPending_ = false;
    if (preview_) preview_->showText(Memo2->toPlainText());
}

TForm1::~TForm1() = default;

void TForm1::saveForMachine() {
    // Two file types per machine, its tape file and its recording; the machine the preview shows first.
    const std::vector<sumpleks::window::SaveType> types =
        sumpleks::window::saveTypes(preview_ ? preview_->machine() : sumpleks::Machine::Rk86);
    QStringList filters;
    for (const auto& type : types) filters << qstring(type.label);
    QFileDialog dialog(this, qstring(sumpleks::window::kSaveTitle));
    dialog.setObjectName(QStringLiteral("SaveForMachine"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    const auto typeOf = [&](const QString& filter) -> const sumpleks::window::SaveType& {
        return types.at(static_cast<std::size_t>(std::max<qsizetype>(0, filters.indexOf(filter))));
    };
    const auto suffixFor = [&](const QString& filter) {
        dialog.setDefaultSuffix(qstring(typeOf(filter).extension).mid(1));
    };
    suffixFor(filters.first());
    connect(&dialog, &QFileDialog::filterSelected, &dialog, suffixFor);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const sumpleks::window::SaveType& type = typeOf(dialog.selectedNameFilter());
    const QString path = dialog.selectedFiles().first();
    // A name ending in .wav is a recording whatever the type chosen.
    const bool recording = type.recording || path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
    const QString error = writeProgramTape(path, type.machine, recording);
    if (!error.isEmpty()) QMessageBox::critical(this, dialog.windowTitle(), error);
}

QString TForm1::writeProgramTape(const QString& path, sumpleks::Machine machine, bool recording) const {
    const QString text = Memo2->toPlainText();
    const sumpleks::window::ProgramTape program = sumpleks::window::programTape(utf16(text), machine, recording);
    if (program.file.empty()) return qstring(sumpleks::window::russian(program.problem));
    // Written beside the file and put in its place at the end: nothing half-written is left.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(program.file.data()), static_cast<qint64>(program.file.size())) !=
            static_cast<qint64>(program.file.size()) ||
        !file.commit())
        return qstring(sumpleks::window::russian(
            sumpleks::window::writeFailed(utf16(QDir::toNativeSeparators(path)), utf16(file.errorString()))));
    return {};
}

void TForm1::placePreview() {
    // Beside the window rather than over it: to its right where the screen has
    // room, else below it; otherwise where the window manager puts it.
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry(), form = frameGeometry();
    const QSize size = preview_->frameGeometry().size();
    int x = 0, y = 0;
    if (sumpleks::preview::place({form.x(), form.y(), form.width(), form.height()}, size.width(), size.height(),
                                 {free.x(), free.y(), free.width(), free.height()}, x, y))
        preview_->move(x, y);
}
