#include "statusbar/UIStatusBar.h"

#include "lib/FileIcons.h"
#include "ui_UIStatusBar.h"

#include <QStyle>
#include <QTimer>

UIStatusBar* UIStatusBar::instance = nullptr;

class UIStatusBar::Impl : public Ui_UIStatusBar
{
public:
    explicit Impl(UIStatusBar* q) : q(q) {}

    void show(QStyle::StandardPixmap icon, const QString& text, int msec)
    {
        label->show();
        label_status->show();
        label->setPixmap(standardPixmap(icon).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        label_status->setText(text);
        if (msec < 0) {
            hideTimer->stop();
            return;
        }
        hideTimer->setInterval(msec);
        hideTimer->start();
    }

    void timeout()
    {
        hideTimer->stop();
        label->hide();
        label_status->hide();
    }

    UIStatusBar* q;
    QTimer* hideTimer = nullptr;
};

UIStatusBar::UIStatusBar(QWidget* parent) : QFrame(parent)
{
    auto* d = new Impl(this);
    instance = this;
    d->setupUi(this);
    d->hideTimer = new QTimer(this);
    d->label->hide();
    d->label_status->hide();
    connect(d->hideTimer, &QTimer::timeout, d->hideTimer, [d] { d->timeout(); });
    impl = d;
}

UIStatusBar::~UIStatusBar()
{
    delete impl;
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
