#pragma once

#include <QFrame>
#include <QString>

// One message at a time, an icon and a text that vanish after a given time, and at the right
// the progress of a long job with its cancel button. Reached by the class-wide operations, so
// any GUI-thread code can post without holding a pointer.
class UIStatusBar : public QFrame
{
    Q_OBJECT

public:
    explicit UIStatusBar(QWidget* parent = nullptr);
    ~UIStatusBar() override;

    // The last bar constructed, null again once it is destroyed; the program builds one.
    static UIStatusBar* instance;

    // A negative msec keeps the message until the next one replaces it.
    static void showMessage(QString text, int msec);
    static void showWarning(QString text, int msec);
    // A warning that has more to tell: clicking it emits warningClicked; the hint is its tooltip.
    static void showDetailedWarning(QString text, int msec, const QString& hint);
    // A button after the message that does what it offers (emits offerClicked); the message then
    // stays until the next one, which takes the button away.
    static void showOffer(const QString& text, const QString& hint);

    // A lasting line at the right: how many files are listed, ticked and tinted. Empty hides it.
    static void showCounts(const QString& text);

    // "done / total" with a bar and a cancel button, until hideProgress.
    void showProgress(int done, int total);
    void hideProgress();

signals:
    void cancelClicked();
    void warningClicked();
    void offerClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Impl;
    Impl* impl;
};
