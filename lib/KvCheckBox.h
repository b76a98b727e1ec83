#pragma once

#include <QCheckBox>

// A check box that can be bound to a stored flag.
class KvCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit KvCheckBox(QWidget* parent = nullptr);

    // Shows *value, then keeps it equal to the check state (partially checked counts as checked).
    // After each write-back the notifier, when it is an IConfigChanged, is told, then
    // stateChanged() is emitted. *value must outlive the box.
    void bind(bool* value, QObject* notifier);
    // The same with a third, partially checked state, which writes *partially true and *value
    // false; the notifier and stateChanged() as above. A click goes from unchecked to checked,
    // then to the third state, as a two-state box's first click checks it.
    void bind(bool* value, bool* partially, QObject* notifier);

protected:
    void nextCheckState() override;

signals:
    // Emitted only by bound boxes, after the value was written; separate from stateChanged(int).
    void stateChanged();
};
