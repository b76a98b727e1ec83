/*
 * Shows the registered suffixes and lets the user add or remove them, changing gConfig.suffixes
 * and the list widget together. Typed text is split by the same helpers twice: on each text
 * change, to disable the add button when nothing in it is new, and again when it is added. The
 * widget is filled from the settings only once, so a later change has to reach both.
 */
#include "dialogs/UIConfigSuffixEdit.h"

#include "core/Config.h"
#include "dialogs/EntryList.h"
#include "dialogs/SuffixEntry.h"
#include "lib/Bind.h"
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
        // ASCII letters, digits and '_', and what separates or starts a suffix: ';', ',', blanks
        // and dots. No wildcard, slash or non-ASCII letter.
        lineEdit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[\\w.;, ]*")), page));
        for (const QString& suffix : qAsConst(gConfig.suffixes))
            listWidget->addItem(new Item(suffix));
        onClicked(button_p, [this](bool) { add(); });
        onClicked(button_m, [this](bool) { remove(); });
        QObject::connect(lineEdit, &QLineEdit::returnPressed, page, [this] { add(); });
        onTextChanged(lineEdit, [this](const QString& text) { checkRegistered(text); });
    }

    // Every suffix typed is registered already: nothing to add.
    void checkRegistered(const QString& text)
    {
        // Text that names no suffix has nothing unregistered either, so the first test keeps it
        // from counting as registered. With only "cpp" registered, "cpp;h" still leaves "h" to add
        // and the button stays enabled.
        const bool registered =
            !suffixesOfEntry(text).isEmpty() && unregisteredSuffixes(text, gConfig.suffixes).isEmpty();
        label_message->setText(tr("登録済みです"));
        label_message->setVisible(registered);
        button_p->setEnabled(!registered);
    }

    void add()
    {
        const QString text = lineEdit->text();
        if (suffixesOfEntry(text).isEmpty()) {
            UIStatusBar::showWarning(tr("入力文字が空です"), 10000);
            return;
        }
        const QStringList fresh = unregisteredSuffixes(text, gConfig.suffixes);
        // Enter gets here even while the button is disabled; the text is then left as typed.
        if (fresh.isEmpty())
            return;
        for (const QString& suffix : fresh) {
            gConfig.suffixes.append(suffix);
            listWidget->addItem(new Item(suffix));
        }
        // Clearing changes the text, which runs checkRegistered and hides the label, so the
        // message must be set and shown afterwards.
        lineEdit->clear();
        label_message->setText(tr("追加しました: %1").arg(fresh.join(QStringLiteral(", "))));
        label_message->show();
    }

    void remove()
    {
        // The text still in the field may name the suffix just removed, so the message and the
        // button are worked out again.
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
