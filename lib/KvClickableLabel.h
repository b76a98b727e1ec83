#pragma once

#include <QLabel>

// A label that looks like a link (underlined, pointing hand) and reports presses.
class KvClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit KvClickableLabel(QWidget* parent = nullptr, const QString& text = QString());

signals:
    // Any mouse button; a double click emits it a second time.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};
