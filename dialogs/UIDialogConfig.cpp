/*
 * Shows the settings page that belongs to the selected list row. A map ties each row's item to its
 * page widget; a selection change sets the visibility of the pages from it and stores the row
 * number in gConfig.lastConfigRow, which the next dialog starts from.
 */
#include "dialogs/UIDialogConfig.h"

#include "lib/Bind.h"
#include "core/Config.h"
#include "ui_UIDialogConfig.h"

#include <QListWidgetItem>
#include <QMap>

class UIDialogConfig::Impl : public Ui_UIDialogConfig
{
public:
    explicit Impl(UIDialogConfig* dialog) : dialog(dialog)
    {
        setupUi(dialog);
        // The order of these calls decides the row numbers, and the remembered row is such a
        // number.
        addPage(QStringLiteral("拡張子の設定"), configSuffixEdit);
        addPage(QStringLiteral("除外フォルダーパス"), ignoreFolder);

        const float width = dialog->width();
        splitter->setSizes({static_cast<int>(0.3f * width), static_cast<int>(0.7f * width)});

        // Connected before the row is restored, so that restoring it shows the page through the
        // same handler.
        onItemSelectionChanged(listWidget, [this] { showCurrentPage(); });
        // A row outside the list selects nothing, so both pages stay as built.
        listWidget->setCurrentRow(gConfig.lastConfigRow);
    }

    void showCurrentPage()
    {
        showPage(listWidget->currentItem());
        // Remembered at once, so the row survives however the dialog is closed.
        gConfig.lastConfigRow = listWidget->currentRow();
    }

    void showPage(QListWidgetItem* current)
    {
        // A null current item matches no key and hides all the pages.
        for (auto it = pages.cbegin(); it != pages.cend(); ++it)
            it.value()->setVisible(it.key() == current);
    }

    UIDialogConfig* dialog;
    QMap<QListWidgetItem*, QWidget*> pages;

private:
    void addPage(const QString& text, QWidget* page)
    {
        auto* item = new QListWidgetItem(text, nullptr, 0);
        listWidget->addItem(item);
        pages.insert(item, page);
    }
};

UIDialogConfig::UIDialogConfig(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    impl = new Impl(this);
}

UIDialogConfig::~UIDialogConfig()
{
    delete impl;
}
