/*
 * Sends problem texts to Qt's warning log, unquoted and unescaped.
 */
#include "lib/ErrorReport.h"

#include <QDebug>

void reportError(const QString& text)
{
    qWarning().noquote() << text;
}
