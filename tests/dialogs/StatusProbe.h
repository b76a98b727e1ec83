#pragma once

#include "statusbar/UIStatusBar.h"

#include <QLabel>
#include <QTimer>

// The status bar the pages post to, with what it currently shows.
struct StatusProbe
{
    UIStatusBar bar;

    QString text() const
    {
        const auto* label = bar.findChild<QLabel*>(QStringLiteral("label_status"));
        return label && !label->isHidden() ? label->text() : QString();
    }

    int msec() const
    {
        const auto* timer = bar.findChild<QTimer*>();
        return timer && timer->isActive() ? timer->interval() : -1;
    }
};
