#pragma once

#include <QDialog>

// The settings dialog: a list of pages on the left, the selected page on the right. The pages
// write their settings as the user edits; the dialog itself only remembers the page shown.
class UIDialogConfig : public QDialog
{
    Q_OBJECT

public:
    explicit UIDialogConfig(QWidget* parent);
    ~UIDialogConfig() override;

private:
    class Impl;
    Impl* impl;
};
