/*
 * Fills the about dialog once, while it is built: the version text, a page rendered from a
 * Markdown resource, and a label that opens Qt's own about box when clicked.
 */
#include "dialogs/UIDialogInfo.h"

#include "Version.h"
#include "lib/FileUtil.h"
#include "ui_UIDialogInfo.h"

#include <QCoreApplication>
#include <QMessageBox>

class UIDialogInfo::Impl : public Ui_UIDialogInfo
{
public:
    explicit Impl(UIDialogInfo* dialog) : dialog(dialog)
    {
        setupUi(dialog);
        // With the label as context, the connection ends when the label is destroyed.
        QObject::connect(label, &KvClickableLabel::clicked, label, [dialog] {
            QMessageBox::aboutQt(dialog, QCoreApplication::translate("UIDialogInfo", "Qtについて"));
        });
        label_rev->setText(QCoreApplication::translate("UIDialogInfo", "バージョン %1")
                               .arg(QLatin1String(RUVEX_VERSION_TEXT)));
        textBrowser->setMarkdown(readTextFile(QStringLiteral(":/res/markdown/about.md"), 1));
    }

    UIDialogInfo* dialog;
};

UIDialogInfo::UIDialogInfo(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    impl = new Impl(this);
}

UIDialogInfo::~UIDialogInfo()
{
    delete impl;
}
