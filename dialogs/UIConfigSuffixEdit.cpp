#include "dialogs/UIConfigSuffixEdit.h"

#include "lib/Bind.h"
#include "core/Config.h"
#include "dialogs/EntryList.h"
#include "statusbar/UIStatusBar.h"
#include "ui_UIConfigSuffixEdit.h"

#include <QCoreApplication>
#include <QListWidgetItem>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

class UIConfigSuffixEdit::Impl : public Ui_UIConfigSuffixEdit
{
public:
    // Always shown ticked; the tick is never read or stored.
    class Item : public QListWidgetItem
    {
    public:
        explicit Item(const QString& suffix) : QListWidgetItem(nullptr, 0)
        {
            setData(Qt::DisplayRole, suffix);
            setData(Qt::CheckStateRole, Qt::Checked);
        }
    };

    explicit Impl(UIConfigSuffixEdit* page) : page(page)
    {
        setupUi(page);
        label_message->hide();
        // ASCII letters, digits and '_' only: no dot, blank, wildcard or non-ASCII letter.
        lineEdit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\w*")), page));
        for (const QString& suffix : qAsConst(gConfig.suffixes))
            listWidget->addItem(new Item(suffix));
        onClicked(button_p, [this](bool) { add(); });
        onClicked(button_m, [this](bool) { remove(); });
        onTextChanged(lineEdit, [this](const QString& text) { checkRegistered(text); });
    }

    void checkRegistered(const QString& text)
    {
        const bool registered = gConfig.suffixes.contains(text, Qt::CaseSensitive);
        label_message->setVisible(registered);
        button_p->setEnabled(!registered);
    }

    void add()
    {
        const QString text = lineEdit->text();
        if (text.isEmpty()) {
            UIStatusBar::showWarning(tr("入力文字が空です"), 10000);
            return;
        }
        gConfig.suffixes.append(text);
        listWidget->addItem(new Item(text));
        // The text stays, so the disabled add button keeps it from being added twice.
        checkRegistered(text);
    }

    void remove()
    {
        if (removeCurrentEntry(listWidget, gConfig.suffixes, tr("アイテムを選択してください")))
            checkRegistered(lineEdit->text());
    }

    UIConfigSuffixEdit* page;

private:
    static QString tr(const char* text) { return QCoreApplication::translate("UIConfigSuffixEdit", text); }
};

UIConfigSuffixEdit::UIConfigSuffixEdit(QWidget* parent) : QWidget(parent)
{
    impl = new Impl(this);
}

UIConfigSuffixEdit::~UIConfigSuffixEdit()
{
    delete impl;
}
