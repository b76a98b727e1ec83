/*
 * Ties a check box to flags the caller owns. Each bind shows the stored state first and connects
 * afterwards; from then on a change is written back, the notifier told and stateChanged() emitted
 * last, so its listeners read the new value.
 */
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

void KvCheckBox::bind(bool* value, bool* partially, QObject* notifier)
{
    setTristate(true);
    // *partially wins: with both flags true the box opens in the third state.
    setCheckState(*partially ? Qt::PartiallyChecked : *value ? Qt::Checked : Qt::Unchecked);
    onStateChanged(this, [this, value, partially, notifier](int state) {
        *value = state == Qt::Checked;
        *partially = state == Qt::PartiallyChecked;
        if (auto* changed = qobject_cast<IConfigChanged*>(notifier))
            changed->configChanged();
        emit stateChanged();
    });
}

void KvCheckBox::nextCheckState()
{
    if (!isTristate()) {
        QCheckBox::nextCheckState();
        return;
    }
    // Qt's own step for a tristate box would go from unchecked to partially checked, so the order
    // is spelled out here.
    const Qt::CheckState state = checkState();
    setCheckState(state == Qt::Unchecked ? Qt::Checked
                  : state == Qt::Checked ? Qt::PartiallyChecked
                                         : Qt::Unchecked);
}
