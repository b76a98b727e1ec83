#include "ui/RefusalsDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

void showRefusals(QWidget* parent, const QVector<ConvertResult>& refusals)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dialog_refusals"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QDialog::tr("変換できなかったファイル"));
    dialog->resize(560, 260);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("text_refusals"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (const ConvertResult& result : refusals)
        lines << result.path + QLatin1Char('\t') + result.reason;
    text->setPlainText(lines.join(QLatin1Char('\n')));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog->show();
}
