/*
 * Keeps a caller's string in step with a combo box, storing the item's data rather than its
 * visible text where it has any.
 */
#include "lib/KvComboBox.h"

#include "lib/Bind.h"
#include "lib/IConfigChanged.h"

KvComboBox::KvComboBox(QWidget* parent) : QComboBox(parent) {}

void KvComboBox::bind(QString* value, QObject* notifier)
{
    // Set before connecting, so showing the stored value writes nothing back.
    const int keyed = findData(*value);
    // A match on item data goes first; only without one is the value taken as visible text.
    if (keyed >= 0)
        setCurrentIndex(keyed);
    else
        setCurrentText(*value);
    onCurrentTextChanged(this, [this, value, notifier](const QString& text) {
        const QVariant key = currentData();
        *value = key.isValid() ? key.toString() : text;
        if (auto* changed = qobject_cast<IConfigChanged*>(notifier))
            changed->configChanged();
        emit currentTextChanged();
    });
}
