/*
 * Runs the row of conversion controls: fills the boxes, binds them to the global settings and
 * reports clicks and changes as signals. The running, listing and .editorconfig setters each store
 * one flag and then call the same function, which works out from all three what is enabled and
 * which tooltip shows. Signals flow only after connectControls(), so the window can connect first.
 */
#include "ui/UICommandBar.h"

#include "core/Codes.h"
#include "core/Config.h"
#include "lib/Bind.h"
#include "ui_UICommandBar.h"

#include <QHash>
#include <QPushButton>

class UICommandBar::Impl : public Ui_UICommandBar
{
public:
    explicit Impl(UICommandBar* q) : q(q) {}

    // To be called once: a second call would connect the boxes again, and each change would emit
    // viewStateChange twice.
    void wire()
    {
        onClick(button_all, [this] { emit q->selectFileFlag(true); });
        onClick(button_uncheck, [this] { emit q->selectFileFlag(false); });
        QObject::connect(tintedButton, &QPushButton::clicked, q, [this] { emit q->selectTinted(); });
        onClick(button_convert, [this] { emit q->buttonConvert(); });
        for (KvCheckBox* box : {checkBox, checkBox_2, checkBox_BOM})
            QObject::connect(box, qOverload<>(&KvCheckBox::stateChanged), box,
                             [this] { emit q->viewStateChange(); });
        for (KvComboBox* box : {comboBox, comboBox_2})
            QObject::connect(box, qOverload<>(&KvComboBox::currentTextChanged), box,
                             [this] { emit q->viewStateChange(); });
    }

    // Derives everything from the flags, so the setters may come in any order: if .editorconfig
    // mode ends during a run, the three boxes stay off until the run ends too.
    void updateEnabled()
    {
        for (QWidget* w : std::initializer_list<QWidget*>{button_all, button_uncheck, tintedButton})
            w->setEnabled(!running);
        const QString decided = UICommandBar::tr("editorconfig に従う がオンのため、各ファイルの .editorconfig が決めます");
        for (QWidget* w : std::initializer_list<QWidget*>{comboBox, comboBox_2, checkBox_BOM}) {
            w->setEnabled(!running && !editorConfig);
            w->setToolTip(editorConfig ? decided : tips.value(w));
        }
        // The tooltip blames the listing only when no run is also holding the button off.
        button_convert->setEnabled(!running && !listing);
        button_convert->setToolTip(
            listing && !running ? UICommandBar::tr("リストアップの完了後に変換できます") : QString());
    }

    UICommandBar* q;
    bool running = false;
    bool listing = false;
    bool editorConfig = false;
    QPushButton* tintedButton = nullptr;
    // The boxes' own tooltips, shown again when .editorconfig no longer decides.
    QHash<QWidget*, QString> tips;
};

UICommandBar::UICommandBar(QWidget* parent) : QWidget(parent)
{
    auto* d = new Impl(this);
    d->setupUi(this);
    // Shown by the names of the tree's code column, stored by their keys.
    for (const QString& key : characterCodeNames())
        d->comboBox->addItem(characterCodeDisplayName(*characterCodeFromName(key)), key);
    d->comboBox_2->addItems(lineFeedCodeNames());
    d->comboBox_2->addItem(tr("変更しない"), keepLineFeedsName());
    d->comboBox_2->setToolTip(tr("改行コード (変更しない: 各ファイルの改行のまま)"));
    d->comboBox->bind(&gConfig.characterCode, nullptr);
    d->comboBox_2->bind(&gConfig.lineFeedCode, nullptr);
    d->checkBox->bind(&gConfig.ignoreFlag, nullptr);
    d->checkBox_2->bind(&gConfig.ignoreAsciiFlag, nullptr);
    // Three states need two settings: BOM for ticked or clear, keepBOM for the middle one.
    d->checkBox_BOM->bind(&gConfig.BOM, &gConfig.keepBOM, nullptr);
    d->checkBox_BOM->setToolTip(
        tr("チェック: BOMを付ける / 空: 付けない / 中間: 変更しない (各ファイルのまま)"));
    d->tintedButton = new QPushButton(tr("色付きだけ選択"), this);
    d->tintedButton->setObjectName(QStringLiteral("button_tinted"));
    d->tintedButton->setToolTip(tr("変換で変わるファイル (色付きの行) だけをチェックし、ほかのチェックを外します"));
    // Directly right of the uncheck button.
    d->horizontalLayout->insertWidget(d->horizontalLayout->indexOf(d->button_uncheck) + 1, d->tintedButton);
    d->comboBox->setToolTip(tr("変換先の文字コード"));
    // Must follow the last setToolTip on these boxes: updateEnabled() puts back what is stored
    // here, so a tooltip set later would be lost.
    for (QWidget* w : std::initializer_list<QWidget*>{d->comboBox, d->comboBox_2, d->checkBox_BOM})
        d->tips.insert(w, w->toolTip());
    // Room between the longest item (変更しない) and the arrow, whatever the style's padding.
    d->comboBox_2->setMinimumWidth(d->comboBox_2->sizeHint().width() +
                                   d->comboBox_2->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 3);
    impl = d;
}

void UICommandBar::connectControls()
{
    impl->wire();
}

UICommandBar::~UICommandBar()
{
    // Frees the pointers and flags; the widgets are children of this one and go with it.
    delete impl;
}

void UICommandBar::setRunning(bool running)
{
    impl->running = running;
    impl->updateEnabled();
}

void UICommandBar::setEditorConfigMode(bool on)
{
    impl->editorConfig = on;
    impl->updateEnabled();
}

void UICommandBar::setListing(bool listing)
{
    impl->listing = listing;
    impl->updateEnabled();
}

// From keep it takes two clicks, from clear one, from ticked none. The limit of three also ends
// the loop when the box is disabled, as click() then does nothing.
void UICommandBar::addBom()
{
    // Clicked until ticked: the box turns from clear to ticked to keep, and its binding writes
    // the setting and tells the view at each click.
    for (int i = 0; i < 3 && impl->checkBox_BOM->checkState() != Qt::Checked; ++i)
        impl->checkBox_BOM->click();
}
