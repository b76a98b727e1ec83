#pragma once

#include <QPushButton>

// A push button drawn flat except while the mouse pointer is over it.
class KvFlatPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit KvFlatPushButton(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};
