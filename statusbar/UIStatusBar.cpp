/*
 * Shows short messages with an optional follow-up button, a lasting count, and the progress of a
 * long job. Message posts are static and return at once when no bar exists; otherwise they go
 * through the instance to one routine that fills the icon and text labels and sets the shared hide
 * timer. An offer is added to a message already posted, so it has to be made after it: posting a
 * message hides the offer button. Progress is reported on the object itself and leaves the message
 * and its timer alone. Clicks go back to the program as signals.
 */
#include "statusbar/UIStatusBar.h"

#include "lib/FileIcons.h"
#include "ui_UIStatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

UIStatusBar* UIStatusBar::instance = nullptr;

class UIStatusBar::Impl : public Ui_UIStatusBar
{
public:
    explicit Impl(UIStatusBar* q) : q(q) {}

    // Replaces whatever message is up. Tooltip, cursor and clickable are set on every call, so a
    // plain message after a detailed warning does not inherit its hint or its reaction to clicks.
    void show(QStyle::StandardPixmap icon, const QString& text, int msec, const QString& hint = {})
    {
        offerButton->hide();
        label->show();
        label_status->show();
        label->setPixmap(standardPixmap(icon).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        label_status->setText(text);
        clickable = !hint.isEmpty();
        for (QLabel* part : {label, label_status}) {
            part->setToolTip(hint);
            if (clickable)
                part->setCursor(Qt::PointingHandCursor);
            else
                part->unsetCursor();
        }
        // A timer still running from the message before would hide this one, so it is stopped:
        // 5000 followed by -1 leaves the second message standing.
        if (msec < 0) {
            hideTimer->stop();
            return;
        }
        // Starting a running timer restarts it, so each message gets its full time however little
        // the previous one had left.
        hideTimer->setInterval(msec);
        hideTimer->start();
    }

    // The timer repeats by default, hence the stop. Tooltip and cursor stay on the hidden labels
    // until the next message sets them again.
    void timeout()
    {
        hideTimer->stop();
        label->hide();
        label_status->hide();
        offerButton->hide();
        clickable = false;
    }

    UIStatusBar* q;
    QTimer* hideTimer = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* progressText = nullptr;
    QToolButton* cancelButton = nullptr;
    QToolButton* offerButton = nullptr;
    QLabel* counts = nullptr;
    // The message shown is a detailed warning.
    bool clickable = false;
};

UIStatusBar::UIStatusBar(QWidget* parent) : QFrame(parent)
{
    // The widgets are reached through the local pointer here, as impl is assigned only at the end
    // of the constructor.
    auto* d = new Impl(this);
    instance = this;
    d->setupUi(this);
    d->hideTimer = new QTimer(this);
    d->hideTimer->setObjectName(QStringLiteral("hideTimer"));
    d->label->hide();
    d->label_status->hide();
    d->label->installEventFilter(this);
    d->label_status->installEventFilter(this);
    connect(d->hideTimer, &QTimer::timeout, d->hideTimer, [d] { d->timeout(); });

    d->progressBar = new QProgressBar(this);
    d->progressBar->setObjectName(QStringLiteral("progressBar"));
    d->progressBar->setFormat(QStringLiteral("%v / %m"));
    // The count beside the bar, not on it: a style's filled part may cover its own text.
    d->progressBar->setTextVisible(false);
    d->progressBar->setMaximumSize(220, 16);
    d->progressBar->hide();
    d->progressText = new QLabel(this);
    d->progressText->setObjectName(QStringLiteral("label_progress"));
    d->progressText->hide();
    d->cancelButton = new QToolButton(this);
    d->cancelButton->setObjectName(QStringLiteral("button_cancel"));
    d->cancelButton->setText(tr("中止"));
    d->cancelButton->setToolTip(tr("中止します (処理中のファイルは最後まで処理します)"));
    d->cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    d->cancelButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    d->cancelButton->setAutoRaise(true);
    d->cancelButton->setMaximumHeight(20);
    d->cancelButton->hide();
    d->offerButton = new QToolButton(this);
    d->offerButton->setObjectName(QStringLiteral("button_offer"));
    d->offerButton->setAutoRaise(true);
    d->offerButton->setMaximumHeight(20);
    d->offerButton->setCursor(Qt::PointingHandCursor);
    // Read as a link in the message's line.
    d->offerButton->setStyleSheet(QStringLiteral("QToolButton { color: palette(link); text-decoration: underline; }"));
    d->offerButton->hide();
    // Right after the message's text, before the stretch that keeps the progress at the right.
    d->horizontalLayout->insertWidget(d->horizontalLayout->indexOf(d->label_status) + 1, d->offerButton);
    connect(d->offerButton, &QToolButton::clicked, this, &UIStatusBar::offerClicked);
    d->counts = new QLabel(this);
    d->counts->setObjectName(QStringLiteral("label_counts"));
    d->counts->hide();
    d->horizontalLayout->addWidget(d->counts);
    // The counts and the progress are two things, and the last of them needs air at the
    // window's edge, as the message has at the other.
    const int gap = qMax(d->horizontalLayout->spacing(), 6);
    d->progressText->setContentsMargins(gap, 0, 0, 0);
    d->horizontalLayout->setContentsMargins(0, 0, gap, 0);
    d->horizontalLayout->addWidget(d->progressText);
    d->horizontalLayout->addWidget(d->progressBar);
    d->horizontalLayout->addWidget(d->cancelButton);
    connect(d->cancelButton, &QToolButton::clicked, this, &UIStatusBar::cancelClicked);
    impl = d;
}

UIStatusBar::~UIStatusBar()
{
    // This frees only the struct; the timer and widgets it points to are children of the bar,
    // which Qt deletes with it.
    delete impl;
    // If a newer bar has taken over the instance, destroying the older one must not clear it.
    if (instance == this)
        instance = nullptr;
}

void UIStatusBar::showMessage(QString text, int msec)
{
    // A post after the window is gone (e.g. a late queued notice) has nowhere to go.
    if (!instance)
        return;
    instance->impl->show(QStyle::SP_MessageBoxInformation, text, msec);
}

void UIStatusBar::showWarning(QString text, int msec)
{
    if (!instance)
        return;
    instance->impl->show(QStyle::SP_MessageBoxWarning, text, msec);
}

// The hint is what makes the warning clickable; with an empty one this acts as showWarning.
void UIStatusBar::showDetailedWarning(QString text, int msec, const QString& hint)
{
    if (!instance)
        return;
    instance->impl->show(QStyle::SP_MessageBoxWarning, text, msec, hint);
}

void UIStatusBar::showOffer(const QString& text, const QString& hint)
{
    if (!instance)
        return;
    // The message's labels are not touched, only its countdown is stopped, so that message and
    // button stay up together.
    Impl* d = instance->impl;
    d->hideTimer->stop();
    d->offerButton->setText(text);
    d->offerButton->setToolTip(hint);
    d->offerButton->show();
}

void UIStatusBar::showCounts(const QString& text)
{
    if (!instance)
        return;
    instance->impl->counts->setText(text);
    instance->impl->counts->setVisible(!text.isEmpty());
}

void UIStatusBar::showProgress(int done, int total)
{
    // A maximum of 0 would turn the bar into Qt's busy indicator, so a total of 0 is shown as "0 /
    // 1". The maximum goes first because setValue ignores a value out of range: 50 of 200 would be
    // dropped while the maximum was still 10.
    impl->progressBar->setMaximum(qMax(total, 1));
    impl->progressBar->setValue(done);
    impl->progressBar->show();
    // The bar formats its text even though it does not draw it, so 3 of 12 reads "3 / 12" in the
    // label.
    impl->progressText->setText(impl->progressBar->text());
    impl->progressText->show();
    impl->cancelButton->setEnabled(true);
    impl->cancelButton->show();
}

void UIStatusBar::hideProgress()
{
    impl->progressBar->hide();
    impl->progressText->hide();
    impl->cancelButton->hide();
}

bool UIStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first because the filter is installed before impl is set, and an event
    // arriving in between must not read it. The event is then passed on, not swallowed.
    if (event->type() == QEvent::MouseButtonRelease && impl->clickable)
        emit warningClicked();
    return QFrame::eventFilter(watched, event);
}
