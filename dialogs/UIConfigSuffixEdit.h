#pragma once

#include <QWidget>

// Edits the list of file-name suffixes that a listing picks up. Each add and remove changes
// the settings at once; the page keeps no copy.
class UIConfigSuffixEdit : public QWidget
{
    Q_OBJECT

public:
    explicit UIConfigSuffixEdit(QWidget* parent);
    ~UIConfigSuffixEdit() override;

private:
    class Impl;
    Impl* impl;
};
