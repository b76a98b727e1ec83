#include "lib/KvCheckBox.h"

#include "lib/Bind.h"
#include "lib/IConfigChanged.h"

KvCheckBox::KvCheckBox(QWidget* parent) : QCheckBox(parent) {}

void KvCheckBox::bind(bool* value, QObject* notifier)
{
    // Set before connecting, so showing the stored value writes nothing back.
    setChecked(*value);
    onStateChanged(this, [this, value, notifier](int state) {
        *value = state != Qt::Unchecked;
        if (auto* changed = qobject_cast<IConfigChanged*>(notifier))
            changed->configChanged();
        emit stateChanged();
    });
}
