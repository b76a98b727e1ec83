#include "ui/RefusalsDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPlainTextEdit>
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
    const QFontMetrics metrics(text->font());
    for (const ShownProblem& problem : problems) {
        lines << problem.first + QLatin1Char('\t') + problem.second;
        widest = qMax(widest, metrics.horizontalAdvance(problem.first));
    }
    // One tab stop past the longest path: the reasons form a column that no path runs into.
    text->setTabStopDistance(widest + metrics.horizontalAdvance(QStringLiteral("MMM")));
    text->setPlainText(lines.join(QLatin1Char('\n')));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog->show();
}
