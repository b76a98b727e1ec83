#pragma once

#include <QComboBox>

// A combo box that can be bound to a stored text.
class KvComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit KvComboBox(QWidget* parent = nullptr);

    // Shows *value (an unmatched text leaves the current item as it is), then keeps *value
    // equal to the current text, or to the current item's data when the items carry data (a
    // stored key shown under another name). After each write-back the notifier, when it is an
    // IConfigChanged, is told, then currentTextChanged() is emitted. *value must outlive the box.
    virtual void bind(QString* value, QObject* notifier);

signals:
    // Emitted only by bound boxes, after the value was written; separate from
    // currentTextChanged(const QString&).
    void currentTextChanged();
};
