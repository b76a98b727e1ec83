#pragma once

#include <QFrame>
#include <QString>

// One message at a time, an icon and a text that vanish after a given time. Reached by
// the class-wide operations, so any GUI-thread code can post without holding a pointer.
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

private:
    class Impl;
    Impl* impl;
};
