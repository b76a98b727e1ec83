#pragma once

#include <QDialog>

// The about dialog: the program's icon, name and revision, and the credits page.
class UIDialogInfo : public QDialog
{
    Q_OBJECT

public:
    explicit UIDialogInfo(QWidget* parent);
    ~UIDialogInfo() override;

private:
    class Impl;
    Impl* impl;
};
