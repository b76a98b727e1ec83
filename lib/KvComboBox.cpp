#include "lib/KvComboBox.h"

#include "lib/Bind.h"
#include "lib/IConfigChanged.h"

KvComboBox::KvComboBox(QWidget* parent) : QComboBox(parent) {}

void KvComboBox::bind(QString* value, QObject* notifier)
{
    // Set before connecting, so showing the stored value writes nothing back.
    setCurrentText(*value);
    onCurrentTextChanged(this, [this, value, notifier](const QString& text) {
        *value = text;
        if (auto* changed = qobject_cast<IConfigChanged*>(notifier))
            changed->configChanged();
        emit currentTextChanged();
    });
}
