/*
 * Lays out the refused paths and their reasons as tab-separated plain text in a window sized to
 * fit them. One pass over the problems builds the lines and measures the widest path and the
 * widest reason; these widths then set the tab stop and the window's width.
 */
#include "ui/RefusalsDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

void showRefusals(QWidget* parent, const QString& title, const QVector<ShownProblem>& problems)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dialog_refusals"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->resize(dialog->fontMetrics().averageCharWidth() * 100, dialog->fontMetrics().height() * 16);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("text_refusals"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    int widest = 0;
    int widestReason = 0;
    // The text box's own font, as the tab stop and the width must match what it draws.
    const QFontMetrics metrics(text->font());
    for (const ShownProblem& problem : problems) {
        const QString path = QDir::toNativeSeparators(problem.first);
        lines << path + QLatin1Char('\t') + problem.second;
        widest = qMax(widest, metrics.horizontalAdvance(path));
        widestReason = qMax(widestReason, metrics.horizontalAdvance(problem.second));
    }
    // One tab stop past the longest path: the reasons form a column that no path runs into.
    const int tabStop = widest + metrics.horizontalAdvance(QStringLiteral("MMM"));
    text->setTabStopDistance(tabStop);
    // Wide enough for the longest line, within the screen: no reason is cut off on the right.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Nine tenths of the usable width, 1728 on a screen 1920 wide.
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : 1200;
    const int wanted = tabStop + widestReason + metrics.horizontalAdvance(QStringLiteral("MMMM")) +
                       text->verticalScrollBar()->sizeHint().width() + 2 * text->frameWidth() + 24;
    // The inner qMax keeps the upper bound from falling below the lower one, as qBound requires: a
    // screen 700 wide leaves room 630, and the window gets 640.
    dialog->resize(qBound(640, wanted, qMax(640, room)), 260);
    text->setPlainText(lines.join(QLatin1Char('\n')));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // Returns at once; the text is a copy, so the caller may change its list while the window is
    // open.
    dialog->show();
}
