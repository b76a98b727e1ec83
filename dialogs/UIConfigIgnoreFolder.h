#pragma once

#include <QWidget>

// Edits the list of ignored folders: names (build, .vs) and paths are typed, folders dropped
// onto the list or chosen; entries removed with the button. Each change goes into the settings at once; the page keeps no copy.
class UIConfigIgnoreFolder : public QWidget
{
    Q_OBJECT

public:
    explicit UIConfigIgnoreFolder(QWidget* parent);
    ~UIConfigIgnoreFolder() override;

    // Takes drags and drops for the list widget.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Impl;
    Impl* impl;
};
